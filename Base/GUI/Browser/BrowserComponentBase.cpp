/*
 * Gives a browser part its application, control manager and owner, none of them owned; a null
 * application also means a null control manager.
 */
#include "Base/GUI/Browser/BrowserComponentBase.h"

#include "app/api/IAppBase.h"

namespace Base::GUI::Browser
{

BrowserComponentBase::~BrowserComponentBase()
{
    m_pApp = nullptr;
    m_pControlManager = nullptr;
    m_pOwner = nullptr;
}

void BrowserComponentBase::setOwner(IAppBase* app, BrowserFormBase* owner)
{
    m_pApp = app;
    setIAppBase(app);
    m_pControlManager = app != nullptr ? app->getControlManager() : nullptr;
    m_pOwner = owner;
}

} // namespace Base::GUI::Browser
