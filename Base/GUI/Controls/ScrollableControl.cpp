/*
 * Joins a control with a scroll-bar pane and translates between form and content coordinates for
 * the subclass. Events go to the pane first and only what it leaves reaches the control or the
 * content. Drawing runs the other way round: content first, bars last. The pane is set up in
 * onInit and taken down in onDestroy, both times with the form's resource manager.
 */
#include "Base/GUI/Controls/ScrollableControl.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/PictureState.h"

namespace Base::GUI::Controls
{

namespace
{

using QV::GP::Point;
using QV::GP::Rect;

constexpr uint32_t kTrackColour = 0xffc8c8c8;


Rect offsetRect(const Rect& r, int dx, int dy)
{
    return Rect(r.left() + dx, r.top() + dy, r.right() + dx, r.bottom() + dy);
}

} // namespace

ScrollableControl::ScrollableControl() : ScrollablePane(getRect()) {}

ScrollableControl::~ScrollableControl() = default;

void ScrollableControl::onInit(QV::KGL::Form* form)
{
    // Flush with the control's edges: the work area starts at its top left and the bars sit on its
    // right and bottom edges, light grey tracks with the pane's handles.
    setSBBordersAll(0);
    setSBWorkAreaDist(0);
    setLayout(ScrollButtons);
    setScrollbarBGDrawMode(QV::KGL::eDrawModeColor);
    setScrollbarBGColor(kTrackColour);
    setBottomRightAreaDrawMode(QV::KGL::eDrawModeColor);
    setBottomRightAreaColor(kTrackColour);
    QV::KGL::Control::onInit(form);
    initScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
}

void ScrollableControl::onDestroy()
{
    QV::KGL::Form* form = getForm();
    deInitScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    QV::KGL::Control::onDestroy();
}

void ScrollableControl::setPosition(const Rect& rect)
{
    if (rect == getRect())
        return;
    QV::KGL::Control::setPosition(rect);
    // The pane's layout follows the control's rectangle, so it is worked out again once the new
    // one is stored.
    recalcLayout();
    invalidate(0);
}

bool ScrollableControl::releaseMouseCapture()
{
    QV::KGL::Control::releaseMouseCapture();
    return true;
}

bool ScrollableControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The capture is let go before the pane sees the event, which still goes on to it below.
    if (id == QV::KGL::kEventCaptureLost && hasMouseCapture())
        releaseMouseCapture();
    if (handleScrollablePaneEvent(id, data))
        return true;
    // The cast below relies on this check: only ids in the mouse range carry mouse data.
    if (id < QV::UIA::kEventMouseButton || id > 1099)
        return QV::KGL::Control::onEvent(id, data);
    const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
    if (mouse == nullptr)
        return false;
    const Point origin = getOrigin();
    // With the control's left edge at 20 and a scroll origin of -100, a mouse at x 50 is over
    // content x 130 (50 - 20 + 100).
    const Point content(mouse->m_iX - getRect().left() - origin.x, mouse->m_iY - getRect().top() - origin.y);
    return onMouseEvent(content, id, data);
}

bool ScrollableControl::onMouseEvent(const Point&, unsigned, QV::UIA::EventData*)
{
    return false;
}

bool ScrollableControl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    QV::UIA::PictureState outer(picture);
    outer.clipTo(region.getBounds());
    {
        QV::UIA::PictureState formCoordinates(picture);
        const Point origin = getOrigin();
        const int dx = getRect().left() + origin.x;
        const int dy = getRect().top() + origin.y;
        // Moving the origin carries the clip in force into content coordinates.
        formCoordinates.moveOrigin(dx, dy);
        region.forEachRect(
            [&](const Rect& rect)
            {
                // A fresh state for each rectangle drops the clip of the one before; otherwise the
                // clips would add up and later rectangles could come out empty.
                QV::UIA::PictureState perRect(picture);
                const Rect content = offsetRect(rect, -dx, -dy);
                perRect.clipTo(content);
                onDrawVisibleArea(picture, content);
            });
    }
    // The bars in form coordinates, over whatever content lies below them.
    drawScrollablePane(picture, region);
    return true;
}

} // namespace Base::GUI::Controls
