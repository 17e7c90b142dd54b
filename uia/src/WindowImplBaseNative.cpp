/*
 * Implements the framework window on a native window, with a pixel port that keeps the content
 * between paints. Invalidations collect areas and post one paint request; dispatchEvent finds the
 * window by its native id, and paint sends the paint event and shows the changed areas, with menus
 * drawn over a copy. Input for windows other than the top modal one is held back. Closing destroys
 * the native window at once, but the object is deleted only when its use count is back at zero, so
 * code that calls handlers raises the count first and asks for deletion last.
 */
#include "uia/src/WindowImplBaseNative.h"

#include "platform/cursor/Cursor.h"
#include "platform/events/EventLoop.h"
#include "uia/src/FileDrop.h"
#include "uia/src/Menu.h"
#include "uia/src/WindowBase.h"
#include "uia/src/draw/DeviceContext.h"

#include <algorithm>
#include <map>
#include <vector>

namespace QV::UIA::DETAIL
{

namespace
{
// native window id -> its platform window; main thread only.
std::map<uint32_t, WindowImplBaseNative*> s_windows;
// Marks the window layer's own posted paint requests (the post's code is the native window id).
const char s_paintMarker = 0;
// The last entry is the modal window that gets user input. The pointers are not owned;
// platformWindowDisposed removes a window from here before it can be deleted.
std::vector<WindowImplBaseNative*> s_modalStack;

bool cameToFront(const plat::InputEvent& event)
{
    using Change = plat::InputEvent::Change;
    return event.kind == plat::InputEvent::Kind::Window &&
           (event.change == Change::Shown || event.change == Change::Exposed || event.change == Change::Restored ||
            event.change == Change::FocusGained);
}

// Close counts as user input, so a blocked window cannot be closed while a modal one is open. Its
// other window events, such as a size change, still pass.
bool isUserInput(const plat::InputEvent& event)
{
    using Kind = plat::InputEvent::Kind;
    switch (event.kind)
    {
    case Kind::MouseMotion:
    case Kind::MouseButtonDown:
    case Kind::MouseButtonUp:
    case Kind::MouseWheel:
    case Kind::KeyDown:
    case Kind::KeyUp:
    case Kind::TextInput:
        return true;
    case Kind::Window:
        return event.change == plat::InputEvent::Change::Close;
    default:
        return false;
    }
}

} // namespace

WindowImplBaseNative::WindowImplBaseNative(WindowBase& window) : WindowImpl(window)
{
    window.setImpl(this);
}

WindowImplBaseNative::~WindowImplBaseNative()
{
    // The menu tracker must stop naming this window as its host before the object goes. The native
    // window still exists here only if the object was not closed through dispose or
    // windowObjectGone.
    MenuTracker::instance().forgetHost(this);
    if (m_native.exists())
    {
        s_windows.erase(m_native.getId());
        m_native.destroy();
    }
    disconnectWindowObject();
}

// Needs an existing native window, whose id is the key in the map. The whole content is marked
// invalid so the first paint covers it, but no paint is requested here.
void WindowImplBaseNative::setWindowRef()
{
    s_windows[m_native.getId()] = this;
    GP::Point size = getSize(true);
    m_port.setSize(std::max(size.x, 1), std::max(size.y, 1), false);
    m_port.clear(0xFF000000);
    m_invalid.assign(1, GP::Rect(0, 0, size.x, size.y));
}

WindowImplBaseNative* WindowImplBaseNative::fromWindowId(uint32_t id)
{
    // A closed window has no entry and gives null, which is how events that arrive late for it are
    // dropped.
    auto it = s_windows.find(id);
    return it == s_windows.end() ? nullptr : it->second;
}

bool WindowImplBaseNative::isVisible() const
{
    return m_native.isVisible();
}

DeviceContext* WindowImplBaseNative::getDC()
{
    if (!m_native.exists())
        return nullptr;
    GP::Rect draw;
    getDrawRect(draw);
    // The port follows the content's size; a resize reaches it at the latest here.
    if (draw.width() != m_port.getWidth() || draw.height() != m_port.getHeight())
        m_port.setSize(std::max(draw.width(), 1), std::max(draw.height(), 1), false);
    // One device context is made on first use and used again for later calls. The window owns it,
    // so a caller hands it back through releaseDC and does not delete it.
    if (m_pDC == nullptr)
        m_pDC = std::make_unique<DeviceContext>(0, 0);
    m_pDC->setWindow(this, draw);
    m_pDC->attachOSHandle(&m_port);
    return m_pDC.get();
}

void WindowImplBaseNative::releaseDC(DeviceContext* dc)
{
    if (dc == nullptr)
        return;
    dc->detachOSHandle();
    dc->clearWindow();
}

void WindowImplBaseNative::setTitle(const char* title)
{
    m_native.setTitle(title);
}

void WindowImplBaseNative::setMenu(const HMenuBar& menu)
{
    // The strip is added above the content or taken away: the native window changes its height by
    // the strip's so that the content keeps its size.
    const bool show = !menu.isNull();
    if (show != m_bShowsMenuBar && m_native.exists())
    {
        // The content size is read before the flag changes and getContentTop after it. With a
        // strip 20 high, content of 400 by 300 gets a native height of 320, and 300 again when the
        // menu goes.
        const GP::Point client = getSize(true);
        m_bShowsMenuBar = show;
        m_native.setContentSize(client.x, client.y + getContentTop());
    }
    m_bShowsMenuBar = show;
    if (m_bShowsMenuBar)
        MenuTracker::instance().setBarHost(this, getMenuArea());
    else
        MenuTracker::instance().forgetHost(this);
    invalidate();
}

GP::Rect WindowImplBaseNative::getMenuArea() const
{
    // The area covers the strip and the content together, with its origin at the top-left of the
    // strip, because open menus may hang down over the content.
    int x, y, w, h;
    m_native.getContentRect(x, y, w, h);
    return GP::Rect(0, 0, w, h);
}

void WindowImplBaseNative::setCursor(void* cursor)
{
    m_pCursor = cursor;
    // 0 to 22 are theme cursor numbers; larger values point at a cursor record of the cursor manager.
    auto value = reinterpret_cast<uintptr_t>(cursor);
    if (value <= plat::Cursor::kLastThemeCursor)
        plat::Cursor::setThemeCursor(static_cast<int>(value));
    else
        plat::Cursor::setCursor(static_cast<const plat::CursorRecord*>(cursor));
}

void WindowImplBaseNative::resetCursor()
{
    // A null cursor already stands for theme cursor 0, so there is nothing to reset.
    if (m_pCursor == nullptr)
        return;
    m_pCursor = nullptr;
    plat::Cursor::setThemeCursor(0);
}

void WindowImplBaseNative::updateCursor()
{
    // The chosen cursor is written back after the call, so it stays the same even if an overriding
    // setCursor stores another one.
    void* cursor = m_pCursor;
    setCursor(cursor);
    m_pCursor = cursor;
}

void WindowImplBaseNative::show(bool show)
{
    if (!m_native.exists())
        return;
    m_native.show(show);
    if (show)
        invalidate();
}

void WindowImplBaseNative::activate()
{
    m_native.raise();
}

void WindowImplBaseNative::destroy()
{
    if (!m_native.exists())
        return;
    m_native.show(false);
    dispose();
    // The object may be gone after this call, so nothing may follow it. When destroy runs inside a
    // handler the raised use count puts the deletion off until the dispatching code asks again.
    deleteObjectIfRequested(this);
}

void WindowImplBaseNative::windowObjectGone()
{
    // The pointer is cleared first: the window object is already being destroyed, so it must get
    // no further event and must not be deleted a second time from here.
    m_pWindowObject = nullptr;
    m_bDeleteWindowObject = false;
    if (m_native.exists())
        platformWindowDisposed();
    // Also set when there was no native window, since deleteObjectIfRequested deletes only
    // disposed objects.
    m_bDisposed = true;
    deleteObjectIfRequested(this);
}

void WindowImplBaseNative::dispose()
{
    if (!m_native.exists())
        return;
    // The closed event may lead to a request to delete this object; the raised count refuses it
    // while this method still runs.
    raiseUseCount();
    sendEvent(kEventWindowClosed, nullptr, false);
    platformWindowDisposed();
    lowerUseCount();
}

void WindowImplBaseNative::releaseCursors()
{
    plat::Cursor::releaseAll();
}

void WindowImplBaseNative::pushModal(WindowImplBaseNative* window)
{
    s_modalStack.push_back(window);
    // From now on dispatchEvent withholds mouse releases from the other windows, so a drag begun
    // in one of them would not end by itself.
    cancelMouseCaptures(window);
}

void WindowImplBaseNative::cancelMouseCaptures(const WindowImplBaseNative* except)
{
    // A handler may close windows: each is looked up again before its turn.
    std::vector<uint32_t> ids;
    for (const auto& [id, window] : s_windows)
        if (window != except)
            ids.push_back(id);
    for (uint32_t id : ids)
    {
        WindowImplBaseNative* window = fromWindowId(id);
        if (window == nullptr || window->m_bDisposed)
            continue;
        window->raiseUseCount();
        window->sendEvent(kEventWindowCaptureCancelled, nullptr, false);
        window->lowerUseCount();
        deleteObjectIfRequested(window);
    }
}

void WindowImplBaseNative::popModal(WindowImplBaseNative* window)
{
    // Removes the window wherever it stands in the stack, so modal windows may close in any order;
    // a window that is not in it changes nothing.
    std::erase(s_modalStack, window);
}

void WindowImplBaseNative::platformWindowDisposed()
{
    popModal(this);
    // The map entry goes before the native window is destroyed, while its id can still be read.
    // m_pWindowObject is kept, because deleteObjectIfRequested may have to delete the window
    // object.
    s_windows.erase(m_native.getId());
    disconnectWindowObject();
    m_native.destroy();
    m_pDC.reset();
    m_port.setSize(0, 0, true);
    m_bDisposed = true;
}

void WindowImplBaseNative::deleteObjectIfRequested(WindowImplBaseNative* object)
{
    // Deletion waits until the window is disposed and no callback of it runs. Callers must not
    // touch the object after this method returns.
    if (!object->m_bDisposed || object->m_iUseCount > 0)
        return;
    if (object->m_bDeleteWindowObject && object->m_pWindowObject != nullptr)
    {
        WindowBase* window = object->m_pWindowObject;
        // Cleared before the delete, so that the destructor of this object does not reach into a
        // window object that no longer exists.
        object->m_pWindowObject = nullptr;
        delete window;
    }
    delete object;
}

void WindowImplBaseNative::minimize()
{
    m_native.minimize();
}

void WindowImplBaseNative::normalSize()
{
    if (m_native.isMinimized())
        m_native.restore();
}

bool WindowImplBaseNative::isMinimized() const
{
    return m_native.isMinimized();
}

void WindowImplBaseNative::invalidate()
{
    GP::Rect all;
    getDrawRect(all);
    invalidateRect(all);
}

void WindowImplBaseNative::invalidateRect(const GP::Rect& rect)
{
    if (!m_native.exists() || rect.isEmpty())
        return;
    addInvalidArea(rect);
    requestPaint();
}

void WindowImplBaseNative::addInvalidArea(const GP::Rect& rect)
{
    // Shared edges count as inside, so an area equal to a stored one is not stored again.
    const auto inside = [](const GP::Rect& inner, const GP::Rect& outer)
    {
        return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
               inner.bottom() <= outer.bottom();
    };
    for (const GP::Rect& area : m_invalid)
        if (inside(rect, area))
            return;
    // Stored areas that the new one covers are dropped: (0, 0, 20, 20) replaces an earlier (0, 0,
    // 10, 10).
    std::erase_if(m_invalid, [&](const GP::Rect& area) { return inside(area, rect); });
    m_invalid.push_back(rect);
    if (m_invalid.size() <= kMaxInvalidAreas)
        return;
    // Past a handful of areas one rectangle around them all costs less than keeping count.
    GP::Rect bounds = m_invalid.front();
    // The bounds grow to the outermost edges: (0, 0, 10, 10) and (50, 60, 70, 80) give (0, 0, 70,
    // 80), which may include parts that were still valid.
    for (const GP::Rect& area : m_invalid)
        bounds = GP::Rect(std::min(bounds.left(), area.left()), std::min(bounds.top(), area.top()),
                          std::max(bounds.right(), area.right()), std::max(bounds.bottom(), area.bottom()));
    m_invalid.assign(1, bounds);
}

void WindowImplBaseNative::requestPaint()
{
    if (m_bPaintRequested)
        return;
    // One request at a time; a failed post is retried by the next invalidation.
    m_bPaintRequested = plat::EventLoop::post(m_native.getId(), 0, &s_paintMarker);
}

void WindowImplBaseNative::update()
{
    // Paints at once. A request posted earlier may still arrive, but then finds no invalid area
    // and does nothing.
    if (!m_invalid.empty())
        paint();
}

bool WindowImplBaseNative::getUpdateRect(GP::Rect& rect) const
{
    rect = GP::Rect(0, 0, 0, 0);
    return false;
}

void WindowImplBaseNative::paint()
{
    if (!m_native.exists())
        return;
    // Only the invalid areas are brought up to date and shown; the port keeps the rest. A port
    // that changes its size (in getDC) starts empty, and is filled and shown whole.
    std::vector<GP::Rect> areas;
    // The list is emptied before the handler runs, so areas invalidated during the paint wait for
    // the next one and are not lost.
    areas.swap(m_invalid);
    raiseUseCount();
    // getDC may resize the port, so its size is noted before the call and compared after it.
    const int portWidth = m_port.getWidth(), portHeight = m_port.getHeight();
    DeviceContext* dc = getDC();
    const bool whole = m_port.getWidth() != portWidth || m_port.getHeight() != portHeight;
    if (dc != nullptr && !whole)
        dc->setUpdateAreas(&areas);
    WindowBase::PaintEventData data(dc);
    sendEvent(kEventWindowPaint, &data, false);
    if (dc != nullptr)
    {
        dc->setUpdateAreas(nullptr);
        releaseDC(dc);
    }
    // Null asks for the whole window to be shown.
    presentPort(whole ? nullptr : &areas);
    lowerUseCount();
}

bool WindowImplBaseNative::presentPort(const std::vector<GP::Rect>* areas)
{
    if (!m_native.exists() || m_port.getPixels() == nullptr)
        return false;
    MenuTracker& tracker = MenuTracker::instance();
    const bool openMenus = tracker.getHost() == this && tracker.isTracking();
    // Turns edges in content coordinates into position and size in the native window: with top 24,
    // (10, 20, 110, 70) becomes position 10, 44 and size 100 by 50. It reads the area list, so it
    // may be called only when there is one.
    const auto changed = [&](int top)
    {
        std::vector<plat::NativeWindow::Area> shown;
        shown.reserve(areas->size());
        for (const GP::Rect& area : *areas)
            shown.push_back({area.left(), area.top() + top, area.width(), area.height()});
        return shown;
    };
    // Without a bar or open menus nothing lies over the content, and the port is shown directly
    // without a copy.
    if (!m_bShowsMenuBar && !openMenus)
    {
        if (areas == nullptr)
            return m_native.present(m_port.getPixels(), m_port.getWidth(), m_port.getHeight());
        const std::vector<plat::NativeWindow::Area> shown = changed(0);
        return m_native.present(m_port.getPixels(), m_port.getWidth(), m_port.getHeight(), &shown);
    }
    // Menus are drawn over a copy, so the port keeps the content for the next frame. Any change of
    // the menus invalidates the whole window; otherwise the bar stands and only the content's
    // invalid areas are copied and shown.
    const GP::Rect area = getMenuArea();
    const int top = getContentTop();
    // A partial update relies on the rest of the frame from the last time, so the frame must still
    // have the window's size.
    if (areas != nullptr && !openMenus && area.width() == m_frame.getWidth() && area.height() == m_frame.getHeight())
    {
        for (const GP::Rect& part : *areas)
            m_frame.copyArea(part.left(), part.top() + top, part.width(), part.height(), m_port, part.left(),
                             part.top());
        const std::vector<plat::NativeWindow::Area> shown = changed(top);
        return m_native.present(m_frame.getPixels(), m_frame.getWidth(), m_frame.getHeight(), &shown);
    }
    if (area.width() != m_frame.getWidth() || area.height() != m_frame.getHeight())
        m_frame.setSize(std::max(area.width(), 1), std::max(area.height(), 1), false);
    // The order is the stacking order: content first, then the bar, then open menus over both.
    m_frame.copyArea(0, top, m_port.getWidth(), m_port.getHeight(), m_port, 0, 0);
    if (m_bShowsMenuBar)
        tracker.drawMenuBar(m_frame);
    if (openMenus)
        tracker.drawOpenMenus(m_frame);
    return m_native.present(m_frame.getPixels(), m_frame.getWidth(), m_frame.getHeight());
}

void WindowImplBaseNative::getDrawRect(GP::Rect& rect) const
{
    GP::Point size = getSize(true);
    rect = GP::Rect(0, 0, size.x, size.y);
}

void WindowImplBaseNative::getRect(GP::Rect& rect, bool client) const
{
    int x, y, w, h;
    m_native.getContentRect(x, y, w, h);
    if (client || !m_native.exists())
    {
        // The strip belongs to the native content but not to the client rectangle. The limit keeps
        // the height from going negative: a native height of 10 under a strip of 24 gives a client
        // height of 0.
        const int top = std::min(getContentTop(), h);
        rect.setLTWH(x, y + top, w, h - top);
        return;
    }
    plat::NativeWindow::Borders b = m_native.getBorders();
    // The frame is measured from the native content, strip included, with the borders added on
    // each side.
    rect = GP::Rect(x - b.left, y - b.top, x + w + b.right, y + h + b.bottom);
}

void WindowImplBaseNative::setRect(const GP::Rect& rect, bool client)
{
    if (!m_native.exists())
        return;
    // A client rectangle is extended upwards by the strip, the reverse of getRect: with a strip of
    // 24, top 100 and bottom 400 give native content from 76 to 400.
    GP::Rect content(rect.left(), rect.top() - getContentTop(), rect.right(), rect.bottom());
    if (!client)
    {
        plat::NativeWindow::Borders b = m_native.getBorders();
        content = GP::Rect(rect.left() + b.left, rect.top() + b.top, rect.right() - b.right,
                           rect.bottom() - b.bottom);
    }
    m_native.setContentSize(content.width(), content.height());
    m_native.setContentPosition(content.left(), content.top());
    constrainToScreen();
}

GP::Point WindowImplBaseNative::getPosition(bool client) const
{
    GP::Rect rect;
    getRect(rect, client);
    return rect.lt;
}

void WindowImplBaseNative::setPosition(const GP::Point& position, bool client)
{
    if (!m_native.exists())
        return;
    // Only the position is set; unlike the base class version this does not go through setRect, so
    // the size is not set again.
    GP::Point content(position.x, position.y - getContentTop());
    if (!client)
    {
        plat::NativeWindow::Borders b = m_native.getBorders();
        content = GP::Point(position.x + b.left, position.y + b.top);
    }
    m_native.setContentPosition(content.x, content.y);
    constrainToScreen();
}

GP::Point WindowImplBaseNative::getSize(bool client) const
{
    GP::Rect rect;
    getRect(rect, client);
    return GP::Point(rect.width(), rect.height());
}

void WindowImplBaseNative::setSize(const GP::Point& size, bool client)
{
    if (!m_native.exists())
        return;
    GP::Point content(size.x, size.y + getContentTop());
    if (!client)
    {
        // An outer size already includes the strip, so only the borders are taken off. The window
        // is neither moved nor fitted to the screen here.
        plat::NativeWindow::Borders b = m_native.getBorders();
        content = GP::Point(size.x - b.left - b.right, size.y - b.top - b.bottom);
    }
    m_native.setContentSize(content.x, content.y);
}

void WindowImplBaseNative::constrainToScreen()
{
    int dx, dy, dw, dh;
    if (!plat::NativeWindow::getDisplayBounds(dx, dy, dw, dh))
        return;
    GP::Rect frame;
    getRect(frame, false);
    plat::NativeWindow::Borders b = m_native.getBorders();
    // The whole frame inside the work area where it fits; a larger one keeps its title bar on it.
    int left = std::clamp(frame.left(), dx, std::max(dx, dx + dw - frame.width()));
    // With a work area from 0 to 1000, a frame 300 high may have its top at 0 to 700. For one 1200
    // high the upper limit would be -200; std::max raises it to 0, as std::clamp needs a lower
    // limit no greater than the upper.
    int top = std::clamp(frame.top(), dy, std::max(dy, dy + dh - frame.height()));
    // Moves only when something changed. The borders are added because the native call takes the
    // position of the content and not of the frame.
    if (left != frame.left() || top != frame.top())
        m_native.setContentPosition(left + b.left, top + b.top);
}

void WindowImplBaseNative::toScreen(GP::Point& point) const
{
    GP::Point origin = getPosition(true);
    point = GP::Point(point.x + origin.x, point.y + origin.y);
}

void WindowImplBaseNative::toScreen(GP::Rect& rect) const
{
    GP::Point origin = getPosition(true);
    rect = GP::Rect(rect.left() + origin.x, rect.top() + origin.y, rect.right() + origin.x,
                    rect.bottom() + origin.y);
}

void WindowImplBaseNative::setMouseCapture() {}

bool WindowImplBaseNative::releaseMouseCapture()
{
    return false;
}

void WindowImplBaseNative::setKeyFocus()
{
    m_native.setKeyFocus();
}

bool WindowImplBaseNative::releaseKeyFocus()
{
    return true;
}

void WindowImplBaseNative::dispatchEvent(const plat::InputEvent& event)
{
    uint32_t id = 0;
    uint32_t code, value;
    const void* marker;
    bool paintRequest = false;
    if (plat::EventLoop::readPosted(event, code, value, marker))
    {
        // The marker is recognised by its address. Posts with another marker do not belong to the
        // window layer and are ignored.
        if (marker != &s_paintMarker)
            return;
        id = code;
        paintRequest = true;
    }
    else
    {
        using Kind = plat::InputEvent::Kind;
        switch (event.kind)
        {
        case Kind::DropBegin:
        case Kind::DropFile:
        case Kind::DropText:
        case Kind::DropComplete:
            dispatchDropEvent(event);
            return;
        case Kind::Window:
        case Kind::MouseMotion:
        case Kind::MouseButtonDown:
        case Kind::MouseButtonUp:
        case Kind::MouseWheel:
        case Kind::KeyDown:
        case Kind::KeyUp:
        case Kind::TextInput:
            id = event.windowId;
            break;
        default:
            return;
        }
    }
    // The window may have been closed since the event was queued, in which case there is nothing
    // to do.
    WindowImplBaseNative* window = fromWindowId(id);
    if (window == nullptr)
        return;
    // Paint requests are exempt, so windows behind a modal one keep their content up to date.
    if (!paintRequest && !s_modalStack.empty() && s_modalStack.back() != window && isUserInput(event))
        return;
    // A window the modal one blocks came to the front (its earlier showing and raising reached the
    // window system only now): the modal window goes back on top, or the user would never see it.
    if (!paintRequest && !s_modalStack.empty() && s_modalStack.back() != window && cameToFront(event))
        s_modalStack.back()->m_native.raise();
    window->raiseUseCount();
    if (paintRequest)
    {
        // Cleared before the paint, so that an invalidation made by the paint handler can post a
        // new request.
        window->m_bPaintRequested = false;
        window->update();
    }
    else
        window->handleEvent(event);
    window->lowerUseCount();
    deleteObjectIfRequested(window);
}

void WindowImplBaseNative::dispatchDropEvent(const plat::InputEvent& event)
{
    // Every drop event goes to the collector, even when the window is gone.
    static FileDrop s_fileDrop;
    WindowImplBaseNative* window = fromWindowId(event.windowId);
    WindowBase* target = window ? window->getWindowObject() : nullptr;
    GP::Point position;
    if (window)
    {
        // The pointer in content coordinates: a drop comes without a position.
        int x = 0, y = 0;
        plat::Cursor::pointerPosition(x, y);
        // Mapping the zero point gives the content's origin on the screen: with the origin at 420,
        // 180 a pointer at 500, 300 is at 80, 120 in the content.
        GP::Point origin(0, 0);
        window->toScreen(origin);
        position = GP::Point(x - origin.x, y - origin.y);
        // The drop handler may close the window, so the object is held until the collector has
        // returned.
        window->raiseUseCount();
    }
    s_fileDrop.handleDropEvent(target, event, position);
    if (window)
    {
        window->lowerUseCount();
        deleteObjectIfRequested(window);
    }
}

} // namespace QV::UIA::DETAIL
