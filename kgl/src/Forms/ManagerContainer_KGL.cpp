/*
 * Keeps one form manager per container, given or made here, with a flag that tells whether the
 * destructor or a replacement has to delete it.
 */
#include "kgl/src/Forms/ManagerContainer_KGL.h"

#include "kgl/src/Forms/FormManager_KGL.h"

namespace QV::KGL
{

ManagerContainer::ManagerContainer(ManagerContainer* parent, FormManager* formManager, bool owns)
    : m_pParent(parent), m_pFormManager(formManager), m_bOwnsFormManager(owns)
{
    if (m_pFormManager == nullptr)
    {
        m_pFormManager = new FormManager();
        m_bOwnsFormManager = true;
    }
    if (m_pParent != nullptr)
        m_pResourceManager = m_pParent->getResourceManager();
}

ManagerContainer::~ManagerContainer()
{
    if (m_bOwnsFormManager)
        delete m_pFormManager;
}

void ManagerContainer::setFormManager(FormManager* formManager, bool owns)
{
    // Passing the manager already held only updates the ownership flag; going on would delete an
    // owned manager and then store the dangling pointer.
    if (formManager == nullptr || formManager == m_pFormManager)
    {
        if (formManager != nullptr)
            m_bOwnsFormManager = owns;
        return;
    }
    if (m_bOwnsFormManager)
        delete m_pFormManager;
    m_pFormManager = formManager;
    m_bOwnsFormManager = owns;
}

} // namespace QV::KGL
