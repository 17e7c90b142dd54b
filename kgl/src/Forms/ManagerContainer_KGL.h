// The window side of a form manager: it holds the window's form manager (making and owning one
// when none is given), the resource manager from which the window's forms take their pictures and
// fonts, and the parent window's manager container. User-interface thread only.
#pragma once

namespace QV::UIA
{
class WindowBase;
}

namespace QV::KGL
{

class FormManager;
class ResourceManager;

class ManagerContainer
{
public:
    // Without a form manager a new one is made and owned (owns is then ignored); with a parent
    // its resource manager is taken.
    ManagerContainer(ManagerContainer* parent, FormManager* formManager, bool owns);
    virtual ~ManagerContainer();
    ManagerContainer(const ManagerContainer&) = delete;
    ManagerContainer& operator=(const ManagerContainer&) = delete;

    virtual const QV::UIA::WindowBase* getWindowBase() const = 0;
    virtual QV::UIA::WindowBase* getWindowBase() = 0;
    // Deletes an owned form manager first. None is refused: painting copies from the manager's
    // picture. The caller links the new manager back with FormManager::setManagerContainer.
    virtual void setFormManager(FormManager* formManager, bool owns);
    virtual void setResourceManager(ResourceManager* manager) { m_pResourceManager = manager; }

    FormManager* getFormManager() const { return m_pFormManager; }
    ResourceManager* getResourceManager() const { return m_pResourceManager; }
    ManagerContainer* getParent() const { return m_pParent; }

private:
    ManagerContainer* m_pParent;
    FormManager* m_pFormManager;
    ResourceManager* m_pResourceManager = nullptr;
    bool m_bOwnsFormManager;
};

} // namespace QV::KGL
