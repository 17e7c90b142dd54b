/*
 * Passes sizing calls on to the platform window, turns the main window's events into application
 * actions and creates the two concrete window kinds. A call on a window without a platform window
 * does nothing or answers false or an empty rectangle. globalInit() and globalDeinit() share one
 * flag, and both create() methods attach a new platform window only where none exists yet.
 */
#include "uia/src/Window.h"

#include "platform/window/NativeWindow.h"
#include "uia/src/Application.h"
#include "uia/src/Menu.h"
#include "uia/src/WindowImplNative.h"

namespace QV::UIA
{

namespace
{
bool s_bInit = false;

// Holds the platform window alive while an event handler of the main window runs.
struct UseGuard
{
    // The guard keeps its own pointer, so the count is lowered on the same platform window it was
    // raised on, even if the handler changes the window's m_pImpl.
    explicit UseGuard(DETAIL::WindowImpl* impl) : m_pImpl(impl)
    {
        if (m_pImpl)
            m_pImpl->raiseUseCount();
    }
    ~UseGuard()
    {
        if (m_pImpl)
            m_pImpl->lowerUseCount();
    }
    DETAIL::WindowImpl* m_pImpl;
};
} // namespace

void Window::maximize()
{
    if (m_pImpl)
        m_pImpl->maximize();
}

void Window::minimize()
{
    if (m_pImpl)
        m_pImpl->minimize();
}

void Window::normalSize()
{
    if (m_pImpl)
        m_pImpl->normalSize();
}

void Window::idealSize()
{
    if (m_pImpl)
        m_pImpl->idealSize();
}

bool Window::isMaximized() const
{
    return m_pImpl && m_pImpl->isMaximized();
}

bool Window::isMinimized() const
{
    return m_pImpl && m_pImpl->isMinimized();
}

bool Window::isNormalSize() const
{
    return m_pImpl && m_pImpl->isNormalSize();
}

bool Window::isIdealSize() const
{
    return m_pImpl && m_pImpl->isIdealSize();
}

void Window::setNormalSizeRect(const GP::Rect& rect, bool client)
{
    if (m_pImpl)
        m_pImpl->setNormalSizeRect(rect, client);
}

void Window::getNormalSizeRect(GP::Rect& rect, bool client) const
{
    if (m_pImpl)
        m_pImpl->getNormalSizeRect(rect, client);
    else
        rect = GP::Rect(0, 0, 0, 0);
}

void Window::setFileProxy(const GP::FileName& name)
{
    if (m_pImpl)
        m_pImpl->setFileProxy(name);
}

void Window::setModified(bool modified)
{
    if (m_pImpl)
        m_pImpl->setModified(modified);
}

GP::Point Window::getMaxClientRectSize()
{
    int x, y, w, h;
    if (!plat::NativeWindow::getDisplayBounds(x, y, w, h))
        return GP::Point(0, 0);
    // A 1920 by 1080 display gives 1918 by 1036.
    return GP::Point(w - 2, h - 2 * c_iMenuBarHeight);
}

bool Window::globalInit()
{
    // A failed start leaves the flag false, so the next call tries again.
    if (!s_bInit)
        s_bInit = DETAIL::WindowImplNative::globalInit();
    return s_bInit;
}

void Window::globalDeinit()
{
    if (!s_bInit)
        return;
    DETAIL::WindowImplNative::globalDeinit();
    s_bInit = false;
}

bool MainWindow::onEvent(uint32_t id, EventData* data)
{
    // Must come first: quitting or asking the application below can run code that closes this
    // window.
    UseGuard guard(m_pImpl);
    Application* app = Application::getApplication();
    if (id == kEventWindowClosed)
    {
        if (app)
            app->quit();
        return false;
    }
    if (id == kEventWindowCloseRequest)
    {
        // Without an application, closing is allowed. With one, the handler receives the address
        // of this bool as its event data and writes false there to refuse.
        bool mayQuit = true;
        if (app)
            app->sendWndEvent(kEventAppMayQuit, reinterpret_cast<EventData*>(&mayQuit),
                              Application::WndEventExtra{this});
        *reinterpret_cast<bool*>(data) = mayQuit;
        return true;
    }
    // This range goes to the application alone and counts as unhandled when there is none.
    if (id >= 1300 && id <= 1399)
        return app && app->sendWndEvent(id, data, Application::WndEventExtra{this});
    return EventTarget::onEvent(id, data);
}

bool StandaloneWindow::create(const CreateData& data)
{
    if (m_pImpl != nullptr)
        return false;
    auto* impl = new DETAIL::WindowImplNative(*this);
    if (!impl->createWindow(data, DETAIL::WindowImplNative::Kind::eDocument, nullptr))
    {
        // The platform window is deleted only while this window still points to it; otherwise the
        // pointer is not used again.
        if (m_pImpl == impl)
            delete impl;
        return false;
    }
    // Registered only after the platform window exists, so a failed create() leaves the
    // application's main window as it was. The WindowBase destructor takes the registration back.
    if (Application* app = Application::getApplication())
        app->setMainWindow(this);
    // The main window's menus live in the application's menu bar.
    HMenu::setUseAppMenuBar(true);
    return true;
}

// Same steps as for the main window, but with the floating kind, and neither the application's
// main window nor the menu bar setting is touched.
bool PopupWindow::create(const CreateData& data)
{
    if (m_pImpl != nullptr)
        return false;
    auto* impl = new DETAIL::WindowImplNative(*this);
    if (!impl->createWindow(data, DETAIL::WindowImplNative::Kind::eFloating, nullptr))
    {
        if (m_pImpl == impl)
            delete impl;
        return false;
    }
    return true;
}

} // namespace QV::UIA
