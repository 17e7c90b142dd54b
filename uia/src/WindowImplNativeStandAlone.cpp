/*
 * Asks the framework window about its size and closing through events, and turns the answers into
 * native window calls. It also saves and restores the window's placement. Restoring works in a
 * fixed order: size, position, a check against the display, then visibility. Event handlers may
 * dispose of the window while they run, so m_bDisposed is tested again after events before the
 * window is used further.
 */
#include "uia/src/WindowImplNativeStandAlone.h"

#include "uia/src/WindowEventData.h"

namespace QV::UIA::DETAIL
{

void WindowImplNativeStandAlone::idealSize()
{
    // Resizing applies to the normal state only, so a minimised window is not even asked.
    if (isMinimized())
        return;
    IdealSizeEventData ideal;
    if (!sendEvent(kEventWindowIdealSize, &ideal, false))
        return;
    if (getSize(true) != GP::Point(ideal.m_iWidth, ideal.m_iHeight))
        setSize(GP::Point(ideal.m_iWidth, ideal.m_iHeight), true);
}

void WindowImplNativeStandAlone::getState(WindowState& state)
{
    // Without a native window the caller's state keeps the values it came with.
    if (!m_native.exists())
        return;
    // Hidden is tested before minimised, so a window that is both is saved as hidden.
    state.m_iShowState = !isVisible()    ? WindowState::eHidden
                         : isMinimized() ? WindowState::eMinimized
                                         : WindowState::eShown;
    GP::Point frame = getPosition(false);
    GP::Point size = getSize(true);
    state.m_iX = frame.x;
    state.m_iY = frame.y;
    state.m_iWidth = size.x;
    state.m_iHeight = size.y;
    uint32_t flags = m_native.getLevelFlags();
    // The utility flag wins: a window that is both utility and always on top is saved as floating.
    state.m_iLevel = (flags & plat::NativeWindow::eUtility)       ? WindowState::eLevelFloating
                     : (flags & plat::NativeWindow::eAlwaysOnTop) ? WindowState::eLevelAlwaysOnTop
                                                                  : WindowState::eLevelNormal;
    // The window system reports no stacking order within a level.
    state.m_iZOrder = 0;
}

void WindowImplNativeStandAlone::restoreState(const WindowState& state)
{
    if (!m_native.exists())
        return;
    bool applied = false;
    // The default size of 0 by 0 fails this test and leaves the current size alone.
    if (state.m_iWidth >= 1 && state.m_iHeight >= 1)
    {
        setSize(GP::Point(state.m_iWidth, state.m_iHeight), true);
        applied = true;
    }
    // c_iUnset is -10000, just below the limit. Both coordinates must be set, otherwise the window
    // is not moved.
    if (state.m_iX >= -9999 && state.m_iY >= -9999)
    {
        GP::Point frame(state.m_iX, state.m_iY);
        // Moved without the title-bar check first; the check below covers both changes.
        plat::NativeWindow::Borders b = m_native.getBorders();
        // The state holds the frame's corner but the call takes the content's. With borders of 4
        // left and 30 top, a frame at (100, 50) puts the content at (104, 80).
        m_native.setContentPosition(frame.x + b.left, frame.y + b.top);
        applied = true;
    }
    if (applied)
        constrainToScreen();
    if (state.m_iShowState == WindowState::eHidden)
    {
        show(false);
        return;
    }
    // A window to be minimised is shown first as well, then minimised below.
    if (!isVisible())
        show(true);
    if (state.m_iShowState == WindowState::eMinimized)
        minimize();
}

bool WindowImplNativeStandAlone::handleWindowEvent(const plat::InputEvent& event)
{
    if (event.change == plat::InputEvent::Change::Close)
    {
        // Starts as true, so a request that no handler answers closes the window.
        bool mayClose = true;
        sendEvent(kEventWindowCloseRequest, reinterpret_cast<EventData*>(&mayClose), false);
        // The handler may already have disposed of the window, and then it must not be destroyed
        // again. Nothing of this object is used after destroy().
        if (mayClose && !m_bDisposed)
            destroy();
        return true;
    }
    bool handled = WindowImplBaseNative::handleWindowEvent(event);
    // The limits are asked for again after every size change, once the base class has dealt with
    // the event, unless that disposed of the window.
    if (event.change == plat::InputEvent::Change::SizeChanged && !m_bDisposed)
        applySizeLimits();
    return handled;
}

void* WindowImplNativeStandAlone::getOSHandle() const
{
    return m_native.getHandle();
}

void WindowImplNativeStandAlone::applySizeLimits()
{
    SizeLimitsEventData limits;
    if (!sendEvent(kEventWindowSizeLimits, &limits, false))
        return;
    // The limits are the content's; the native window also holds the menu bar's strip.
    const int top = getContentTop();
    // A limit whose flag is missing is not passed on, so the native window keeps the one it had.
    // Only the height needs the strip added; without a menu bar top is 0.
    if (limits.m_uFlags & SizeLimitsEventData::eMinimumValid)
        m_native.setMinimumSize(limits.m_iMinWidth, limits.m_iMinHeight + top);
    if (limits.m_uFlags & SizeLimitsEventData::eMaximumValid)
        m_native.setMaximumSize(limits.m_iMaxWidth, limits.m_iMaxHeight + top);
}

} // namespace QV::UIA::DETAIL
