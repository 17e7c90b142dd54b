/*
 * Collects what a new window should look like in CreateData and forwards each window operation to
 * the attached platform window. The link m_pImpl is null before creation, so the forwarding
 * methods test it first: commands are then dropped and queries return a fixed fallback. Mouse
 * capture is additionally noted in one flag shared by all windows. The destructor first
 * unregisters the window from the application, then cuts the link and tells the platform window.
 */
#include "uia/src/WindowBase.h"
#include "platform/window/NativeWindow.h"

#include "uia/src/Application.h"
#include "uia/src/WindowImpl.h"

#include <cstring>

namespace QV::UIA
{

// One flag for all windows: it tells that a capture was requested, not which window holds it.
bool WindowBase::s_bMouseCaptured = false;

// The buffer must not be empty, because initBase() writes the terminating zero to its first
// element.
WindowBase::CreateData::CreateData() : m_title(16, '\0')
{
    initBase();
}

// Restores the defaults for reuse; the title is emptied but its buffer keeps the size it has grown
// to.
void WindowBase::CreateData::initBase()
{
    m_uFlags = eDefault;
    m_uStyle = 0;
    m_rect.setLTWH(0, 0, 0, 0);
    m_title[0] = '\0';
    m_uSpare = 0;
    m_pParent = nullptr;
    m_uTemplateId = 0;
}

WindowBase::CreateData& WindowBase::CreateData::setParent(WindowBase* parent)
{
    m_pParent = parent;
    // The flag is set for a null parent too, so it means that a parent was stated, not that there
    // is one.
    m_uFlags |= eParentGiven;
    return *this;
}

WindowBase::CreateData& WindowBase::CreateData::setTitle(const char* title)
{
    // Null counts as an empty title and still sets eTitleGiven.
    if (title == nullptr)
        title = "";
    // The terminating zero is counted: 15 characters fit the initial 16 bytes, while 20 grow the
    // buffer to 21.
    size_t needed = std::strlen(title) + 1;
    // Grows only: a later shorter title keeps the larger buffer.
    if (m_title.size() < needed)
        m_title.resize(needed);
    std::memcpy(m_title.data(), title, needed);
    m_uFlags |= eTitleGiven;
    return *this;
}

// Takes over position and size independently, each only when both of its values are usable, and
// leaves the rest as set before. On default data, a state at (100, 50) sized 640 by 480, with both
// coordinates above c_iUnset, gives that rectangle and the flags 0x27: eDefault, eSizeGiven,
// ePositionGiven and eContentSize.
WindowBase::CreateData& WindowBase::CreateData::setFromWindowState(const WindowState& state)
{
    if (state.m_iX > WindowState::c_iUnset && state.m_iY > WindowState::c_iUnset)
    {
        m_rect.setLTWH(state.m_iX, state.m_iY, m_rect.width(), m_rect.height());
        // A saved position is not one of the content area, unlike the saved size below, so an
        // earlier eContentPosition must go.
        m_uFlags &= ~uint32_t(eContentPosition);
        m_uFlags |= ePositionGiven;
    }
    if (state.m_iWidth > 0 && state.m_iHeight > 0)
    {
        m_rect.setLTWH(m_rect.left(), m_rect.top(), state.m_iWidth, state.m_iHeight);
        m_uFlags |= eSizeGiven | eContentSize;
    }
    // The bit is only ever added here; a state with another level does not remove it from the
    // style.
    if (state.m_iLevel == WindowState::eLevelAlwaysOnTop)
        m_uStyle |= 0x100;
    return *this;
}

WindowBase::~WindowBase()
{
    Application* app = Application::getApplication();
    // Otherwise the application would keep a pointer to a deleted window.
    if (app != nullptr && app->getMainWindow() == this)
        app->setMainWindow(nullptr);
    if (m_pImpl == nullptr)
        return;
    // This object is going: the platform window must neither deliver to it nor delete it.
    DETAIL::WindowImpl* impl = m_pImpl;
    // Cleared before the call, so anything that reaches this object during it already finds no
    // platform window.
    m_pImpl = nullptr;
    impl->windowObjectGone();
}

void WindowBase::setCursor(void* cursor)
{
    if (m_pImpl)
        m_pImpl->setCursor(cursor);
}

void WindowBase::resetCursor()
{
    if (m_pImpl)
        m_pImpl->resetCursor();
}

void WindowBase::destroy()
{
    // The platform window may delete this object (auto-delete): nothing is touched afterwards.
    if (DETAIL::WindowImpl* impl = m_pImpl)
        impl->destroy();
}

void WindowBase::setAutoDelete(bool autoDelete)
{
    // Kept here as well, so getAutoDelete() answers without a platform window; an existing one
    // learns of the change at once.
    m_bAutoDelete = autoDelete;
    if (m_pImpl)
        m_pImpl->setDeleteWindowObject(autoDelete);
}

bool WindowBase::isVisible() const
{
    return m_pImpl && m_pImpl->isVisible();
}

DeviceContext* WindowBase::getDC()
{
    return m_pImpl ? m_pImpl->getDC() : nullptr;
}

// A context from getDC() has to be returned while the platform window is still attached; later
// calls have no effect.
void WindowBase::releaseDC(DeviceContext* dc)
{
    if (m_pImpl)
        m_pImpl->releaseDC(dc);
}

void WindowBase::setTitle(const char* title)
{
    if (m_pImpl)
        m_pImpl->setTitle(title);
}

void WindowBase::show(bool show)
{
    if (m_pImpl)
        m_pImpl->show(show);
}

void WindowBase::activate()
{
    if (m_pImpl)
        m_pImpl->activate();
}

void WindowBase::invalidate()
{
    if (m_pImpl)
        m_pImpl->invalidate();
}

void WindowBase::invalidateRect(const GP::Rect& rect)
{
    if (m_pImpl)
        m_pImpl->invalidateRect(rect);
}

void WindowBase::update()
{
    if (m_pImpl)
        m_pImpl->update();
}

void WindowBase::setRect(const GP::Rect& rect, bool client)
{
    if (m_pImpl)
        m_pImpl->setRect(rect, client);
}

void WindowBase::updateSizeLimits()
{
    if (m_pImpl)
        m_pImpl->applySizeLimits();
}

GP::Point WindowBase::setFullScreen(bool on, const GP::Point& mode)
{
    return m_pImpl ? m_pImpl->setFullScreen(on, mode) : GP::Point(0, 0);
}

std::vector<GP::Rect> WindowBase::getScreenAreas()
{
    std::vector<GP::Rect> areas;
    for (const plat::NativeWindow::Area& a : plat::NativeWindow::getDisplayAreas())
        areas.emplace_back(a.x, a.y, a.x + a.w, a.y + a.h);
    // Areas come as origin and size but GP::Rect takes edges: x 1920 and width 1280 become left
    // 1920 and right 3200.
    return areas;
}

void WindowBase::setSize(const GP::Point& size, bool client)
{
    if (m_pImpl)
        m_pImpl->setSize(size, client);
}

void WindowBase::setPosition(const GP::Point& position, bool client)
{
    if (m_pImpl)
        m_pImpl->setPosition(position, client);
}

void WindowBase::getRect(GP::Rect& rect, bool client) const
{
    if (m_pImpl)
        m_pImpl->getRect(rect, client);
    else
        rect = GP::Rect(0, 0, 0, 0);
}

GP::Point WindowBase::getSize(bool client) const
{
    return m_pImpl ? m_pImpl->getSize(client) : GP::Point(0, 0);
}

GP::Point WindowBase::getPosition(bool client) const
{
    // The fallback is (-1, -1) here, not the (0, 0) that getSize() gives; isNull() tells whether a
    // platform window is attached.
    return m_pImpl ? m_pImpl->getPosition(client) : GP::Point(-1, -1);
}

void WindowBase::getState(WindowState& state)
{
    // Reset first, so without a platform window the caller gets the defaults and no leftovers.
    state = WindowState{};
    if (m_pImpl)
        m_pImpl->getState(state);
}

void WindowBase::restoreState(const WindowState& state)
{
    if (m_pImpl)
        m_pImpl->restoreState(state);
}

// Without a platform window the point stays in window coordinates, and the caller is not told.
void WindowBase::toScreen(GP::Point& point) const
{
    if (m_pImpl)
        m_pImpl->toScreen(point);
}

void WindowBase::toScreen(GP::Rect& rect) const
{
    if (m_pImpl)
        m_pImpl->toScreen(rect);
}

void WindowBase::setMouseCapture()
{
    if (m_pImpl == nullptr)
        return;
    // Set before the call, so isMouseCaptured() is already true for code that runs during it.
    s_bMouseCaptured = true;
    m_pImpl->setMouseCapture();
}

bool WindowBase::releaseMouseCapture()
{
    // A refused release leaves the shared flag alone, since the capture may belong to another
    // window.
    if (m_pImpl == nullptr || !m_pImpl->releaseMouseCapture())
        return false;
    s_bMouseCaptured = false;
    return true;
}

void WindowBase::setKeyFocus()
{
    if (m_pImpl)
        m_pImpl->setKeyFocus();
}

bool WindowBase::releaseKeyFocus()
{
    return m_pImpl && m_pImpl->releaseKeyFocus();
}

void WindowBase::acceptDropFormat(uint32_t format)
{
    if (m_pImpl)
        m_pImpl->acceptDropFormat(format);
}

bool WindowBase::getUpdateRect(GP::Rect& rect) const
{
    if (m_pImpl)
        return m_pImpl->getUpdateRect(rect);
    rect = GP::Rect(0, 0, 0, 0);
    return false;
}

void* WindowBase::getOSHandle() const
{
    return m_pImpl ? m_pImpl->getOSHandle() : nullptr;
}

} // namespace QV::UIA
