// The base of every part of the browser panel (pages, button bars, the tree): it knows the
// application, its control manager and the owning panel, and hears the panel's reloads, updates,
// settings and activation. A plain one serves as the empty page and the empty button bar.
// User-interface thread only.
#pragma once

#include "Base/GUI/Panels/TooltipFormBase.h"

class ControlManager;
class IAppBase;
class Settings;

namespace Base::GUI::Browser
{

class BrowserFormBase;

class BrowserComponentBase : public Panels::TooltipFormBase
{
public:
    BrowserComponentBase() = default;
    ~BrowserComponentBase() override;

    virtual void setOwner(IAppBase* app, BrowserFormBase* owner);
    virtual void onReloadForm() {}
    virtual void onUpdate(bool force) {}
    virtual void onWriteSettings(Settings& settings) {}
    virtual void onReadSettings(const Settings& settings) {}
    virtual void onActivate(bool active) {}

    IAppBase* getApp() const { return m_pApp; }
    BrowserFormBase* getOwner() const { return m_pOwner; }

protected:
    IAppBase* m_pApp = nullptr;
    ControlManager* m_pControlManager = nullptr;
    BrowserFormBase* m_pOwner = nullptr;
};

} // namespace Base::GUI::Browser
