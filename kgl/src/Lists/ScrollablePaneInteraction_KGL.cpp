// The pane under the mouse and the clock: tracks and end buttons with auto-repeat, handle drags
// (fine under Shift, zoom under Command), the wheel, and the end of it all on release or capture loss.
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Lists/Hit_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{
// Ticks before the first repetition; after that onRepeatTick acts on each tick.
constexpr int kFirstRepeatWait = 10;
} // namespace

bool ScrollablePane::handleScrollablePaneEvent(unsigned eventID, QV::UIA::EventData* data)
{
    switch (eventID)
    {
    case 2:
        onRepeatTick();
        return true;
    case QV::UIA::kEventMouseButton:
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (mouse == nullptr || mouse->m_uButton != QV::UIA::kMouseLeft)
            return false;
        if (mouse->m_uAction == QV::UIA::kMouseRelease)
            return endWorkMode();
        return startWorkMode(Point(mouse->m_iX, mouse->m_iY), mouse->m_uModifiers);
    }
    case QV::UIA::kEventMouseMove:
    {
        const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
        return mouse != nullptr && onMouseMove(Point(mouse->m_iX, mouse->m_iY), mouse->m_uModifiers);
    }
    case QV::UIA::kEventMouseWheel:
    {
        const auto* wheel = static_cast<const QV::UIA::MouseWheelEventData*>(data);
        if (wheel != nullptr)
            onMouseWheel(wheel->m_iDelta, wheel->m_uModifiers);
        // The wheel counts as handled even without data or in a mode that does not scroll.
        return true;
    }
    case kEventCaptureLost:
        endWorkMode();
        return true;
    default:
        return false;
    }
}

// Modes 1 and 2 are the horizontal and the vertical drag. Later moves are measured from the anchor
// and origin kept here. Command is read at the press alone, so letting go of it does not turn a
// zoom drag into scrolling.
void ScrollablePane::startDrag(int mode, Point point, uint32_t modifiers)
{
    m_iWorkMode = mode;
    m_dragAnchor = point;
    m_originAtAnchor = m_origin;
    setMouseCapture();
    m_bZoomDrag = (modifiers & QV::UIA::kModCommand) != 0;
    m_bLastShift = (modifiers & QV::UIA::kModShift) != 0;
}

// Modes 3 to 6 step by a column or a line, 7 to 10 by the extent of the work area. A positive step
// raises the origin and brings earlier content into view; a negative one goes further on. Mode 10
// is the default case. The first step is taken at once, the timer serves the later ones.
void ScrollablePane::startRepeat(int mode)
{
    m_iWorkMode = mode;
    const int column = getColumnWidth();
    const int line = getLineHeight();
    const int workW = m_workArea.width();
    const int workH = m_workArea.height();
    switch (mode)
    {
    case 3: m_repeatStep = Point(column, 0); break;
    case 4: m_repeatStep = Point(-column, 0); break;
    case 5: m_repeatStep = Point(0, line); break;
    case 6: m_repeatStep = Point(0, -line); break;
    case 7: m_repeatStep = Point(workW, 0); break;
    case 8: m_repeatStep = Point(-workW, 0); break;
    case 9: m_repeatStep = Point(0, workH); break;
    default: m_repeatStep = Point(0, -workH); break;
    }
    setOrigin(Point(m_origin.x + m_repeatStep.x, m_origin.y + m_repeatStep.y), false);
    setMouseCapture();
    m_iCountdown = kFirstRepeatWait;
    setTimer(0, 1);
}

// Tests the vertical parts before the horizontal ones and a handle before its track. False means
// that no part of the pane was hit.
bool ScrollablePane::startWorkMode(Point point, uint32_t modifiers)
{
    const bool buttons = m_eLayout != NoButtons;
    const bool scroll = m_eLayout == ScrollButtons;
    if (m_bVertShown && hitRect(m_rects[ePartVertScrollbarBG], point))
    {
        Rect hit = m_vertHandle;
        // A short handle is widened to 16 pixels about its middle for the hit test alone: 100 to
        // 106 becomes 95 to 111.
        if (hit.height() <= 15)
        {
            hit.rb.y = (hit.top() + hit.bottom() + 16) / 2;
            hit.lt.y = hit.rb.y - 16;
        }
        if (hitRect(hit, point))
        {
            startDrag(2, point, modifiers);
            return true;
        }
        // Paging heads for this point; onRepeatTick compares it with the handle, and mouse moves
        // do not update it.
        m_pressedPoint = point;
        startRepeat(point.y > hit.bottom() ? 10 : 9);
        return true;
    }
    if (m_bVertShown && buttons)
    {
        int mode = 0;
        // The same two rectangles scroll or zoom depending on the layout: modes 5 and 6 step by a
        // line, 13 and 14 zoom.
        if (hitRect(m_rects[ePartVertZOSDBtn], point))
            mode = scroll ? 6 : 14;
        else if (hitRect(m_rects[ePartVertZISUBtn], point))
            mode = scroll ? 5 : 13;
        if (mode != 0)
        {
            if (scroll)
                startRepeat(mode);
            else
            {
                // A zoom button only records its mode here; endWorkMode performs the zoom.
                m_iWorkMode = mode;
                setMouseCapture();
            }
            invalidateScrollablePane();
            return true;
        }
    }
    // What follows concerns the horizontal bar and the corner, which exists only with both bars.
    if (!m_bHorzShown)
        return false;
    if (hitRect(m_rects[ePartHorzScrollbarBG], point))
    {
        Rect hit = m_horzHandle;
        if (hit.width() <= 15)
        {
            hit.rb.x = (hit.left() + hit.right() + 16) / 2;
            hit.lt.x = hit.rb.x - 16;
        }
        if (hitRect(hit, point))
        {
            startDrag(1, point, modifiers);
            return true;
        }
        m_pressedPoint = point;
        startRepeat(point.x > hit.right() ? 8 : 7);
        return true;
    }
    if (buttons)
    {
        int mode = 0;
        if (hitRect(m_rects[ePartHorzZOSRBtn], point))
            mode = scroll ? 4 : 12;
        else if (hitRect(m_rects[ePartHorzZISLBtn], point))
            mode = scroll ? 3 : 11;
        if (mode != 0)
        {
            if (scroll)
                startRepeat(mode);
            else
            {
                m_iWorkMode = mode;
                setMouseCapture();
            }
            invalidateScrollablePane();
            return true;
        }
    }
    // The corner takes the press and does nothing.
    return m_bVertShown && hitRect(m_rects[ePartBottomRightArea], point);
}

void ScrollablePane::onRepeatTick()
{
    if (--m_iCountdown > 0)
        return;
    bool goOn = true;
    // A page mode continues while the pressed point lies beyond the handle, so it relies on the
    // handle rectangles following each change of origin. Line and column modes repeat until the
    // mode ends. The timer keeps running after paging has arrived; endWorkMode deletes it.
    switch (m_iWorkMode)
    {
    case 7: goOn = m_pressedPoint.x < m_horzHandle.left(); break;
    case 8: goOn = m_pressedPoint.x > m_horzHandle.right(); break;
    case 9: goOn = m_pressedPoint.y < m_vertHandle.top(); break;
    case 10: goOn = m_pressedPoint.y > m_vertHandle.bottom(); break;
    default: goOn = m_iWorkMode >= 3 && m_iWorkMode <= 6; break;
    }
    if (goOn)
        setOrigin(Point(m_origin.x + m_repeatStep.x, m_origin.y + m_repeatStep.y), false);
    m_iCountdown = 1;
}

bool ScrollablePane::onMouseMove(Point point, uint32_t modifiers)
{
    if (m_iWorkMode == 0)
        return false;
    // While a button or a track is held, moves are taken without effect.
    if (m_iWorkMode != 1 && m_iWorkMode != 2)
        return true;
    const bool vertical = m_iWorkMode == 2;
    const bool shift = (modifiers & QV::UIA::kModShift) != 0;
    // Anchoring afresh when Shift changes applies the new factor to later movement only; the
    // distance already covered would otherwise be rescaled and the content would jump.
    if (shift != m_bLastShift && !m_bZoomDrag)
    {
        if (vertical)
            m_dragAnchor.y = point.y;
        else
            m_dragAnchor.x = point.x;
        m_originAtAnchor = m_origin;
    }
    m_bLastShift = shift;
    const int moved = vertical ? m_dragAnchor.y - point.y : m_dragAnchor.x - point.x;
    const int work = vertical ? m_workArea.height() : m_workArea.width();
    if (m_bZoomDrag)
    {
        const float amount = float(moved) / float(work) * (shift ? 0.05f : 1.0f);
        if (vertical ? zoomRequestVert(amount) : zoomRequestHorz(amount))
            invalidateScrollablePane();
        return true;
    }
    int totalW = 0;
    int totalH = 0;
    getTotalSize(totalW, totalH);
    const int total = vertical ? totalH : totalW;
    const float factor = shift ? (vertical ? m_fFineDragVert : m_fFineDragHorz) : 1.0f;
    // Content that fits moves one to one with the mouse, and a total of zero never becomes a
    // divisor.
    const float scale = work > total || total <= 0 ? 1.0f : float(work) / float(total);
    const int anchorOrigin = vertical ? m_originAtAnchor.y : m_originAtAnchor.x;
    // One handle pixel stands for total / work content pixels. With a work height of 200 and a
    // total of 800, moving down 10 from origin 0 gives -40, or -4 at a fine factor of 0.1.
    const int value = static_cast<int>(float(anchorOrigin) + factor * float(moved) / scale);
    setOrigin(vertical ? Point(m_originAtAnchor.x, value) : Point(value, m_originAtAnchor.y), false);
    return true;
}

bool ScrollablePane::onMouseWheel(int delta, uint32_t modifiers)
{
    const bool shift = (modifiers & QV::UIA::kModShift) != 0;
    const bool command = (modifiers & QV::UIA::kModCommand) != 0;
    int axis = 0; // 1 vertical, 2 horizontal
    // Shift swaps the axes of modes 1 and 2; any other mode keeps axis 0 and leaves the origin
    // unchanged.
    if (m_iWheelMode == 1)
        axis = shift ? 2 : 1;
    else if (m_iWheelMode == 2)
        axis = shift ? 1 : 2;
    const float unit = float(QV::UIA::MouseWheelEventData::getDeltaUnit());
    Point origin = m_origin;
    // One full delta unit moves by a line or a column, with Command by the whole work area along
    // that axis.
    if (axis == 1)
        origin.y += static_cast<int>(float(delta) * float(command ? m_workArea.height() : getLineHeight()) / unit);
    else if (axis == 2)
        origin.x += static_cast<int>(float(delta) * float(command ? m_workArea.width() : getColumnWidth()) / unit);
    setOrigin(origin, false);
    return true;
}

bool ScrollablePane::endWorkMode()
{
    if (m_iWorkMode == 0)
        return false;
    if (hasMouseCapture())
        releaseMouseCapture();
    // Read after the capture is released: should that call lead back here through
    // kEventCaptureLost, the nested call finishes the mode and this one finds 0, so no zoom runs
    // twice.
    const int mode = m_iWorkMode;
    if (mode == 1 || mode == 2)
    {
        if (m_bZoomDrag)
        {
            finishZoom();
            m_bZoomDrag = false;
        }
    }
    else if (mode >= 3 && mode <= 10)
        deleteTimer(0);
    else if (mode == 11)
        zoomInHorz();
    else if (mode == 12)
        zoomOutHorz();
    else if (mode == 13)
        zoomInVert();
    else if (mode == 14)
        zoomOutVert();
    m_iWorkMode = 0;
    // A zoom may have changed the content size, so the handles are computed again before the
    // repaint. Drags skip this step.
    if (mode >= 3)
    {
        recalcScrollbarHandles();
        invalidateScrollablePane();
    }
    return true;
}

} // namespace QV::KGL::DETAIL
