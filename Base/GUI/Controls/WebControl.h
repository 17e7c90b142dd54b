// A control that shows a web page over its area. On this platform the page is shown by a browser
// plug-in through the program's plug-in host (the one the store's movie runs in): the plug-in for
// the address's content type is looked for in the plug-in folder, opened without a window of its
// own and painted into the control's area. Without such a plug-in the control says, as the store
// page does, that it is not available. WebControl holds what is common; WebControlPlugIn is the
// platform's part. The control class "WebControl" is registered by doRegister, which the
// start-up does not call: no form of the program places one. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/plugin/HostContext.h"
#include "uia/src/plugin/PlugInManager.h"

#include <memory>
#include <string>

namespace QV::UIA
{
class WindowBase;
}

namespace Base::GUI::Controls
{

class WebControl : public QV::KGL::Control
{
public:
    WebControl() = default;
    ~WebControl() override = default;

    static const char* getClassID() { return "WebControl"; }
    static QV::KGL::Control* createControl();
    static void doRegister();

    void setPosition(const QV::GP::Rect& rect) override;
    void onFormChanged() override;

    // Shows the page; false when nothing can show it.
    virtual bool openURL(const std::string& url) = 0;
    bool isBrowserCreated() const { return m_browserCreated; }

protected:
    virtual void createBrowser(QV::UIA::WindowBase* window) = 0;
    // A rectangle in form coordinates.
    virtual void updateBrowserSize(const QV::GP::Rect& rect) = 0;
    // Once: the browser of the window that shows the control's form.
    void initBrowser();
    QV::GP::Rect toWindow(const QV::GP::Rect& rect) const;

    bool m_browserCreated = false;
};

class WebControlPlugIn : public WebControl
{
public:
    WebControlPlugIn() = default;
    ~WebControlPlugIn() override;

    bool openURL(const std::string& url) override;
    void setVisible(bool visible) override;
    void onInit(QV::KGL::Form* form) override;
    void onDestroy() override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;

    // The font of the "not available" text.
    void setFontID(uint32_t fontID);
    // Where plug-ins are looked for; the program's plug-in folder unless set.
    void setPlugInFolder(const std::string& posixPath) { m_plugInFolder = posixPath; }
    bool isAvailable() const { return m_context != nullptr && m_context->isOpen(); }
    bool isNotAvailableShown() const { return m_bNotAvailable; }
    QV::UIA::NPH::HostContext* getContext() const { return m_context.get(); }

    // The content type a plug-in must handle for an address, by its file extension.
    static std::string contentTypeOf(const std::string& url);

protected:
    void createBrowser(QV::UIA::WindowBase* window) override;
    void updateBrowserSize(const QV::GP::Rect& rect) override;

private:
    void closeBrowser();

    std::string m_plugInFolder = QV::UIA::NPH::PlugInManager::defaultPlugInFolder();
    QV::UIA::NPH::PlugInManager m_manager;
    QV::UIA::NPH::PlugInInfo* m_plugIn = nullptr;
    std::unique_ptr<QV::UIA::NPH::HostContext> m_context;
    QV::UIA::PictureDC m_dc{QV::GP::Point(1, 1)};
    QV::KGL::DETAIL::ResourceRef<QV::KGL::Font, QV::KGL::FontManager> m_font;
    bool m_bNotAvailable = false;
};

} // namespace Base::GUI::Controls
