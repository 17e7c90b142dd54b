/*
 * Lays out a control's draw area and scroll bars, draws them, and turns mouse and timer events
 * into a scroll offset that is zero at the start of the content and negative further on. Layout
 * comes first: calcDrawArea decides which bars are needed and clamps the offset, then drawing
 * stores the bar, handle and zoom button rectangles. The mouse code tests against those stored
 * rectangles, so a repaint has to follow an offset change before the handle's position is current
 * again. A press starts a drag, a paging run or a zoom button press, and the release ends it.
 */
#include "kgl/src/Lists/ScrollablePaneControl_KGL.h"

#include "kgl/src/Lists/Hit_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

using QV::GP::Point;
using QV::GP::Rect;
using DETAIL::hitRect;

namespace
{
// Counts the timer ticks between two paging steps and is also passed to setTimer as the period.
constexpr int kPageCountdown = 5;

// The handle's place along a track: its length and its start from the track's start.
void placeHandle(int trackLength, int drawExtent, int total, int offset, int& length, int& position)
{
    // Content without extent gets scale 1, which avoids a division by zero and lets the handle
    // fill the track.
    const double scale = total < 1 ? 1.0 : double(drawExtent) / double(total);
    length = static_cast<int>(trackLength * scale);
    // The minimum of 4 keeps the handle visible for very long content. The cap comes last and
    // stays above zero, because drawScrollBars leaves early for a draw area of 4 pixels or less.
    length = std::max(length, 4);
    length = std::min(length, drawExtent - 4);
    // The offset's share of the hidden extent is applied to the free track. A track of 75, a draw
    // extent of 79, a total of 300 and an offset of -221 give length 19 and position 56, so the
    // handle ends exactly at 75. Equal extents would divide by zero.
    position = total == drawExtent ? 0
                                   : static_cast<int>(double(-offset) / double(total - drawExtent) *
                                                      double(trackLength - length));
}

// A hit rectangle at least 16 pixels long along one axis for small handles.
Rect widenVert(Rect r)
{
    // Grows the handle about its middle: 40 to 44 becomes 34 to 50. An empty rectangle passes
    // through unchanged, so a bar that was not drawn gains no hit area.
    if (!r.isEmpty() && r.height() <= 15)
    {
        r.rb.y = (r.top() + r.bottom() + 16) / 2;
        r.lt.y = r.rb.y - 16;
    }
    return r;
}

Rect widenHorz(Rect r)
{
    if (!r.isEmpty() && r.width() <= 15)
    {
        r.rb.x = (r.left() + r.right() + 16) / 2;
        r.lt.x = r.rb.x - 16;
    }
    return r;
}
} // namespace

void ScrollablePaneControl::onInit(Form* form)
{
    // calcDrawArea asks the subclass for getTotalSize, so the subclass must be able to answer it
    // by this time.
    Control::onInit(form);
    calcDrawArea();
}

void ScrollablePaneControl::calcDrawArea()
{
    // A bar on one axis takes s pixels from the other. With bar width 12, border 3, a 200 by 100
    // rectangle at the origin and content of 180 by 300, the inner area is 194 by 94. The height
    // does not fit, then 180 exceeds 194 - 15 = 179, so both bars appear and the draw area runs
    // from (3, 3) to (182, 82).
    const int b = m_iBorder;
    const int s = m_iScrollBarWidth + b;
    const Rect& rect = getRect();
    m_drawArea = Rect(rect.left() + b, rect.top() + b, rect.right() - b, rect.bottom() - b);
    if (m_bForceHorzBar && m_bForceVertBar)
    {
        m_bHorzBarShown = m_bVertBarShown = true;
    }
    else
    {
        const int innerW = rect.width() - 2 * b;
        const int innerH = rect.height() - 2 * b;
        int tw = 0;
        int th = 0;
        getTotalSize(tw, th);
        if (innerH < th || m_bForceVertBar)
        {
            m_bVertBarShown = true;
            m_bHorzBarShown = tw > innerW - s || m_bForceHorzBar;
        }
        else
        {
            m_bVertBarShown = false;
            m_bHorzBarShown = tw > innerW || m_bForceHorzBar;
        }
        // The vertical decision was made before the horizontal bar took its s pixels. Content 85
        // high fits an inner height of 94 but not the remaining 79, so the vertical bar has to
        // follow.
        if (m_bHorzBarShown && !m_bVertBarShown)
            m_bVertBarShown = innerH - s < th;
    }
    if (m_bHorzBarShown)
        m_drawArea.rb.y -= s;
    if (m_bVertBarShown)
        m_drawArea.rb.x -= s;
    // The allowed range depends on the draw area and the content size, so the current offset is
    // clamped again.
    setScrollOffset(m_scrollOffset);
}

void ScrollablePaneControl::setScrollOffset(Point offset)
{
    int tw = 0;
    int th = 0;
    getTotalSize(tw, th);
    // The lower limit is the negative hidden extent: a draw height of 79 and a total of 300 allow
    // -221 to 0. Content that fits gives a limit of 0, which pins the offset there and keeps the
    // lower bound of clamp from exceeding the upper one.
    const int minX = std::min(m_drawArea.width() - tw, 0);
    const int minY = std::min(m_drawArea.height() - th, 0);
    m_scrollOffset.x = std::clamp(offset.x, minX, 0);
    m_scrollOffset.y = std::clamp(offset.y, minY, 0);
}

void ScrollablePaneControl::getPercentVisible(float& horz, float& vert)
{
    // As a side effect this may change which bars are shown and clamp the offset.
    calcDrawArea();
    int tw = 0;
    int th = 0;
    getTotalSize(tw, th);
    // Empty content counts as fully visible, which keeps the division away from a zero total.
    horz = tw < m_drawArea.width() || tw <= 0 ? 1.0f : float(m_drawArea.width()) / float(tw);
    vert = th < m_drawArea.height() || th <= 0 ? 1.0f : float(m_drawArea.height()) / float(th);
}

void ScrollablePaneControl::onDraw(QV::UIA::Picture& picture)
{
    drawScrollBars(picture);
}

void ScrollablePaneControl::drawScrollBar(QV::UIA::Picture& picture, const Rect& r)
{
    // A frame without its corner pixels.
    if (r.width() < 3 || r.height() < 3)
        return;
    picture.drawLineH(r.left() + 1, r.top(), r.width() - 2, m_uForegroundColor);
    picture.drawLineH(r.left() + 1, r.bottom() - 1, r.width() - 2, m_uForegroundColor);
    picture.drawLineV(r.left(), r.top() + 1, r.height() - 2, m_uForegroundColor);
    picture.drawLineV(r.right() - 1, r.top() + 1, r.height() - 2, m_uForegroundColor);
}

void ScrollablePaneControl::drawScrollHandle(QV::UIA::Picture& picture, const Rect& r)
{
    if (!r.isEmpty())
        picture.fillArea(r.left(), r.top(), r.width(), r.height(), m_uForegroundColor);
}

void ScrollablePaneControl::drawScrollBars(QV::UIA::Picture& picture)
{
    int tw = 0;
    int th = 0;
    getTotalSize(tw, th);
    // Laid out again at each drawing, so the bars match the present content size.
    calcDrawArea();
    if (m_drawArea.width() <= 4 || m_drawArea.height() <= 4)
        return;
    // Cleared so that a bar no longer shown leaves no rectangle behind for the hit tests.
    m_horzBar = m_vertBar = m_horzHandle = m_vertHandle = Rect();
    const int b = m_iBorder;
    const int w = m_iScrollBarWidth;
    if (m_bVertBarShown)
    {
        // The bar lies one border beyond the draw area, in the strip calcDrawArea cut off: a draw
        // area ending at 182 puts it at 185 to 197 with the default metrics.
        m_vertBar.lt.x = m_drawArea.right() + b;
        m_vertBar.rb.x = m_vertBar.lt.x + w;
        m_vertBar.lt.y = m_drawArea.top();
        // The two buttons overlap each other by one pixel, and the bar overlaps the first by one,
        // so neighbouring frames share a line. With w = 12 the bar stops at bottom - 22 and the
        // buttons cover bottom - 23 to bottom.
        m_vertBar.rb.y = m_bVertZoomButtons ? m_drawArea.bottom() - 2 * w + 2 : m_drawArea.bottom();
        drawScrollBar(picture, m_vertBar);
        // The inset of 2 leaves a gap of one pixel between the frame and the handle.
        const Rect track(m_vertBar.left() + 2, m_vertBar.top() + 2, m_vertBar.right() - 2, m_vertBar.bottom() - 2);
        int length = 0;
        int position = 0;
        placeHandle(track.height(), m_drawArea.height(), th, m_scrollOffset.y, length, position);
        m_vertHandle = Rect(track.left(), track.top() + position, track.right(), track.top() + position + length);
        drawScrollHandle(picture, m_vertHandle);
        if (m_bVertZoomButtons)
            drawZoomButtonsVert(picture);
    }
    if (m_bHorzBarShown)
    {
        m_horzBar.lt.x = m_drawArea.left();
        m_horzBar.rb.x = m_bHorzZoomButtons ? m_drawArea.right() - 2 * w + 2 : m_drawArea.right();
        m_horzBar.lt.y = m_drawArea.bottom() + b;
        m_horzBar.rb.y = m_horzBar.lt.y + w;
        drawScrollBar(picture, m_horzBar);
        const Rect track(m_horzBar.left() + 2, m_horzBar.top() + 2, m_horzBar.right() - 2, m_horzBar.bottom() - 2);
        int length = 0;
        int position = 0;
        placeHandle(track.width(), m_drawArea.width(), tw, m_scrollOffset.x, length, position);
        m_horzHandle = Rect(track.left() + position, track.top(), track.left() + position + length, track.bottom());
        drawScrollHandle(picture, m_horzHandle);
        if (m_bHorzZoomButtons)
            drawZoomButtonsHorz(picture);
    }
}

void ScrollablePaneControl::calcZoomButtonHorzPos()
{
    const int w = m_iScrollBarWidth;
    const int r = m_drawArea.right();
    const int top = m_drawArea.bottom() + m_iBorder;
    // Measured from the draw area, so calcDrawArea must have run. With w = 12 zoom out covers r -
    // 23 to r - 11 and zoom in r - 12 to r.
    m_zoomOutHorz = Rect(r - 2 * w + 1, top, r - w + 1, top + w);
    m_zoomInHorz = Rect(r - w, top, r, top + w);
}

void ScrollablePaneControl::calcZoomButtonVertPos()
{
    const int w = m_iScrollBarWidth;
    const int bottom = m_drawArea.bottom();
    const int left = m_drawArea.right() + m_iBorder;
    m_zoomInVert = Rect(left, bottom - 2 * w + 1, left + w, bottom - w + 1);
    m_zoomOutVert = Rect(left, bottom - w, left + w, bottom);
}

void ScrollablePaneControl::drawZoomButton(QV::UIA::Picture& picture, const Rect& r, bool pressed, bool plus)
{
    picture.drawRectangle(r.left(), r.top(), r.width(), r.height(), m_uForegroundColor);
    if (pressed)
        picture.fillArea(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2, m_uForegroundColor);
    // A pressed button is filled with the foreground colour, so its symbol switches to the
    // background colour to stay visible.
    const uint32_t symbol = pressed ? m_uBackgroundColor : m_uForegroundColor;
    const int w = r.width();
    const int h = r.height();
    picture.drawLineH(r.left() + 3, r.top() + h / 2 - 1, w - 6, symbol);
    picture.drawLineH(r.left() + 3, r.top() + h / 2, w - 6, symbol);
    if (plus)
    {
        picture.drawLineV(r.left() + w / 2 - 1, r.top() + 3, h - 6, symbol);
        picture.drawLineV(r.left() + w / 2, r.top() + 3, h - 6, symbol);
    }
}

void ScrollablePaneControl::drawZoomButtonsHorz(QV::UIA::Picture& picture)
{
    calcZoomButtonHorzPos();
    drawZoomButton(picture, m_zoomOutHorz, m_bZoomOutHorzPressed, false);
    drawZoomButton(picture, m_zoomInHorz, m_bZoomInHorzPressed, true);
}

void ScrollablePaneControl::drawZoomButtonsVert(QV::UIA::Picture& picture)
{
    calcZoomButtonVertPos();
    drawZoomButton(picture, m_zoomInVert, m_bZoomInVertPressed, true);
    drawZoomButton(picture, m_zoomOutVert, m_bZoomOutVertPressed, false);
}

bool ScrollablePaneControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base sees the event first; its result counts only where the event is not handled below.
    const bool base = Control::onEvent(id, data);
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        if (mouse == nullptr || mouse->m_uButton != QV::UIA::kMouseLeft)
            return base;
        const Point point(mouse->m_iX, mouse->m_iY);
        if (mouse->m_uAction == QV::UIA::kMouseRelease)
            return LButtonUp(point);
        // Any left button action other than a release is treated as a press.
        return LButtonDown(point, (mouse->m_uModifiers & QV::UIA::kModShift) != 0,
                           (mouse->m_uModifiers & QV::UIA::kModCommand) != 0);
    }
    case QV::UIA::kEventMouseMove:
    {
        const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
        if (mouse == nullptr)
            return base;
        return MouseMove(Point(mouse->m_iX, mouse->m_iY), (mouse->m_uModifiers & QV::UIA::kModShift) != 0);
    }
    case QV::UIA::kEventMouseWheel:
    {
        const auto* wheel = static_cast<const QV::UIA::MouseWheelEventData*>(data);
        if (wheel == nullptr)
            return base;
        // The low 16 bits are read as a signed number, so 0xFF88 becomes -120.
        return MouseWheel(static_cast<int16_t>(wheel->m_iDelta & 0xFFFF),
                          (wheel->m_uModifiers & QV::UIA::kModShift) != 0,
                          (wheel->m_uModifiers & QV::UIA::kModCommand) != 0);
    }
    case 2:
        if (m_bPaging)
        {
            onPagingTick();
            return true;
        }
        return base;
    default:
        return base;
    }
}

void ScrollablePaneControl::startPaging(Point point, Point step)
{
    m_bPaging = true;
    m_pagingStep = step;
    m_pressedPoint = point;
    // A positive step leads towards the start of the content; onPagingTick uses the sign to choose
    // the handle edge it compares.
    m_bStepPositive = step.x > 0 || step.y > 0;
    // The first step happens with the press itself; the timer supplies the later ones.
    setScrollOffset(Point(m_scrollOffset.x + step.x, m_scrollOffset.y + step.y));
    m_iCountdown = kPageCountdown;
    setTimer(0, kPageCountdown);
}

// Zoom buttons take priority, then the vertical parts, then the horizontal ones. The widened
// handle is tested before its bar, otherwise a press beside a tiny handle would page instead of
// drag. A zoom button only notes the press here; LButtonUp does the zooming.
bool ScrollablePaneControl::LButtonDown(Point point, bool shift, bool command)
{
    bool hit = false;
    if (m_bHorzZoomButtons)
    {
        m_bZoomInHorzPressed = hitRect(m_zoomInHorz, point);
        m_bZoomOutHorzPressed = hitRect(m_zoomOutHorz, point);
        hit = hit || m_bZoomInHorzPressed || m_bZoomOutHorzPressed;
    }
    if (m_bVertZoomButtons)
    {
        m_bZoomInVertPressed = hitRect(m_zoomInVert, point);
        m_bZoomOutVertPressed = hitRect(m_zoomOutVert, point);
        hit = hit || m_bZoomInVertPressed || m_bZoomOutVertPressed;
    }
    const Rect vertHit = widenVert(m_vertHandle);
    const Rect horzHit = widenHorz(m_horzHandle);
    if (!hit && hitRect(vertHit, point))
    {
        m_bVertDrag = true;
        m_iAnchorY = point.y;
        hit = true;
    }
    else if (!hit && hitRect(m_vertBar, point))
    {
        // A page is 85 percent of the draw height, so some of the old content stays in view: 79
        // pixels give 67. A press past the handle makes it negative.
        int step = static_cast<int>(m_drawArea.height() * 0.85);
        if (point.y >= vertHit.bottom())
            step = -step;
        startPaging(point, Point(0, step));
        hit = true;
    }
    else if (!hit && hitRect(horzHit, point))
    {
        m_bHorzDrag = true;
        m_iAnchorX = point.x;
        hit = true;
    }
    else if (!hit && hitRect(m_horzBar, point))
    {
        int step = static_cast<int>(m_drawArea.width() * 0.85);
        if (point.x >= horzHit.right())
            step = -step;
        startPaging(point, Point(step, 0));
        hit = true;
    }
    if (m_bHorzDrag || m_bVertDrag)
    {
        // Moves are computed from this fixed starting offset, so rounding does not add up. Command
        // is read at the press alone and decides whether the whole drag zooms.
        m_offsetAtAnchor = m_scrollOffset;
        m_bZoomDrag = command;
        m_bLastShift = shift;
    }
    if (!hit)
        return false;
    setMouseCapture();
    invalidate(0);
    return true;
}

void ScrollablePaneControl::onPagingTick()
{
    if (--m_iCountdown > 0)
        return;
    m_iCountdown = kPageCountdown;
    // Paging stops once the handle has reached the pressed point.
    bool reached = false;
    // Towards the start, the handle has arrived when its near edge is at or before the pressed
    // point; the other way, when its far edge is at or past it. The rectangles come from the last
    // drawing, so each step relies on the repaint of the one before.
    if (m_pagingStep.x != 0)
        reached = m_bStepPositive ? m_pressedPoint.x >= m_horzHandle.left() : m_pressedPoint.x <= m_horzHandle.right();
    else
        reached = m_bStepPositive ? m_pressedPoint.y >= m_vertHandle.top() : m_pressedPoint.y <= m_vertHandle.bottom();
    // The timer and m_bPaging stay on, and LButtonUp ends both.
    if (reached)
        return;
    setScrollOffset(Point(m_scrollOffset.x + m_pagingStep.x, m_scrollOffset.y + m_pagingStep.y));
    invalidate(0);
}

bool ScrollablePaneControl::MouseMove(Point point, bool shift)
{
    if (m_bHorzDrag || m_bVertDrag)
    {
        // A change of Shift moves the anchor to the present point and offset. Otherwise the new
        // factor would apply to the distance already covered and the content would jump.
        if (shift != m_bLastShift && !m_bZoomDrag)
        {
            m_offsetAtAnchor = m_scrollOffset;
            if (m_bVertDrag)
                m_iAnchorY = point.y;
            else
                m_iAnchorX = point.x;
        }
        m_bLastShift = shift;
        if (m_bZoomDrag)
        {
            const float speed = shift ? 0.05f : 1.0f;
            // The amount is the distance from the press as a share of the draw area, positive
            // upwards or to the left: 20 pixels of 200 give 0.1, or 0.005 with Shift.
            const bool zoomed =
                m_bVertDrag ? zoomRequestVert(speed * float(m_iAnchorY - point.y) / float(m_drawArea.height()))
                            : zoomRequestHorz(speed * float(m_iAnchorX - point.x) / float(m_drawArea.width()));
            if (zoomed)
                invalidate(0);
            return true;
        }
        const float factor = shift ? (m_bVertDrag ? m_fFineDragVert : m_fFineDragHorz) : 1.0f;
        int tw = 0;
        int th = 0;
        getTotalSize(tw, th);
        float visibleH = 1.0f;
        float visibleV = 1.0f;
        getPercentVisible(visibleH, visibleV);
        Point offset = m_offsetAtAnchor;
        if (m_bVertDrag)
        {
            const int maximum = std::max(th - m_drawArea.height(), 0);
            // Dividing by the visible share turns handle pixels into content pixels. Moving down
            // 10 from offset 0 with 79 of 300 visible gives -37.97, cut to -37; the default Shift
            // factor of 0.1 makes it -3.
            const int y = static_cast<int>(m_offsetAtAnchor.y + (m_iAnchorY - point.y) / visibleV * factor);
            offset.y = std::clamp(y, -maximum, 0);
        }
        else
        {
            const int maximum = std::max(tw - m_drawArea.width(), 0);
            const int x = static_cast<int>(m_offsetAtAnchor.x + (m_iAnchorX - point.x) / visibleH * factor);
            offset.x = std::clamp(x, -maximum, 0);
        }
        m_scrollOffset = offset;
        invalidate(0);
        return true;
    }
    // Without a drag nothing changes; the result tells whether the pointer is over a bar or a zoom
    // button.
    return (m_bHorzZoomButtons && (hitRect(m_zoomInHorz, point) || hitRect(m_zoomOutHorz, point))) ||
           (m_bVertZoomButtons && (hitRect(m_zoomInVert, point) || hitRect(m_zoomOutVert, point))) ||
           hitRect(m_horzBar, point) || hitRect(m_vertBar, point);
}

bool ScrollablePaneControl::LButtonUp(Point point)
{
    bool taken = false;
    if (m_bHorzDrag || m_bVertDrag)
    {
        // Runs before the flags are cleared, so a finishZoom override still finds isDragging()
        // true.
        if (m_bZoomDrag)
            finishZoom();
        m_bHorzDrag = m_bVertDrag = false;
        m_bZoomDrag = false;
        if (hasMouseCapture())
            releaseMouseCapture();
        taken = true;
    }
    else
    {
        bool zoomed = false;
        if (m_bHorzZoomButtons)
        {
            if (hitRect(m_zoomOutHorz, point))
                zoomed = zoomOutHorz();
            else if (hitRect(m_zoomInHorz, point))
                zoomed = zoomInHorz();
        }
        if (!zoomed && m_bVertZoomButtons)
        {
            if (hitRect(m_zoomOutVert, point))
                zoomed = zoomOutVert();
            else if (hitRect(m_zoomInVert, point))
                zoomed = zoomInVert();
        }
        if (zoomed)
        {
            // Zooming may have changed the content size, so the offset is clamped to the new range
            // before the repaint.
            setScrollOffset(m_scrollOffset);
            invalidate(0);
            taken = true;
        }
        if (m_bZoomInHorzPressed || m_bZoomOutHorzPressed || m_bZoomInVertPressed || m_bZoomOutVertPressed)
        {
            m_bZoomInHorzPressed = m_bZoomOutHorzPressed = m_bZoomInVertPressed = m_bZoomOutVertPressed = false;
            if (hasMouseCapture())
                releaseMouseCapture();
            // A successful zoom has already asked for a repaint; otherwise the button still has to
            // lose its pressed look.
            if (!zoomed)
                invalidate(0);
        }
    }
    if (m_bPaging)
    {
        if (hasMouseCapture())
            releaseMouseCapture();
        deleteTimer(0);
        m_bPaging = false;
    }
    return taken;
}

bool ScrollablePaneControl::MouseWheel(int delta, bool shift, bool command)
{
    const float unit = float(QV::UIA::MouseWheelEventData::getDeltaUnit());
    // Without Command, one full delta unit scrolls by getLineHeight() pixels; fractions are cut
    // towards zero.
    const int amount =
        static_cast<int>(float(delta) * float(command ? m_drawArea.width() : getLineHeight()) / unit);
    Point offset = m_scrollOffset;
    if (m_iWheelMode == 1)
    {
        if (shift)
            offset.x -= amount;
        else
            offset.y += amount;
    }
    else if (m_iWheelMode == 0)
    {
        if (shift)
            offset.y += amount;
        else
            offset.x -= amount;
    }
    // A wheel mode other than 0 or 1 leaves the offset as it was, yet the event still counts as
    // handled.
    setScrollOffset(offset);
    invalidate(0);
    return true;
}

} // namespace QV::KGL
