/*
 * Shows a form through a visible rectangle that may be smaller than its content, with scrollbars
 * beside it. Events go to the scroll pane first; what it leaves is moved into content coordinates
 * by subtracting the scroll origin and passed to Form. Drawing, regions and coordinate translation
 * go the other way and add the origin. Size changes end in recalcLayout, which takes the content
 * size from getTotalSize. Calls qualified with Form:: bypass the versions defined here, and that
 * choice matters in many places.
 */
#include "kgl/src/Lists/ScrollableForm_KGL.h"

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Lists/Hit_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

using QV::GP::Point;
using QV::GP::Rect;

ScrollableForm::ScrollableForm() : ScrollablePane(m_visible)
{
    setSBBordersAll(0);
    setSBWorkAreaDist(0);
    setLayout(ScrollButtons);
    // The braced list needs one common pointer type, so only setters with the same signature can
    // join this loop.
    for (auto set : {&ScrollableForm::setHorzScrollbarBGDrawMode, &ScrollableForm::setVertScrollbarBGDrawMode,
                     &ScrollableForm::setBottomRightAreaDrawMode})
        (this->*set)(eDrawModeColor);
    setHorzScrollbarBGColor(0xffb0b0b0);
    setVertScrollbarBGColor(0xffb0b0b0);
    setBottomRightAreaColor(0xffb0b0b0);
}

void ScrollableForm::getTotalSize(int& width, int& height) const
{
    const Point optimal = getOptimalSize();
    width = optimal.x;
    height = optimal.y;
}

// setOptimalSize calls back into this method, and the recursion stops at its equal-size test. With
// the getTotalSize above the sizes match at once; one that gave a new size on every call would
// never settle.
void ScrollableForm::recalcLayout()
{
    ScrollablePane::recalcLayout();
    int w = 0;
    int h = 0;
    getTotalSize(w, h);
    setOptimalSize(Point(w, h));
}

bool ScrollableForm::setPanelItemPictureID(DETAIL::PanelItem& item, unsigned id)
{
    return Form::setPanelItemPictureID(item, id);
}

// A control inside the form gives up its capture first. The Form:: version is used for that
// because the one below would also clear the pane's flag and release the container's capture.
void ScrollableForm::setMouseCapture()
{
    if (getMouseCaptureControl() != nullptr)
        Form::releaseMouseCapture();
    m_bPaneCapture = true;
    if (FormContainer* container = getFormContainer())
        container->setMouseCapture(*this);
}

bool ScrollableForm::releaseMouseCapture()
{
    // Cleared before the container is called, so if the release leads to kEventCaptureLost,
    // onEvent finds the flag down and does not release again.
    m_bPaneCapture = false;
    FormContainer* container = getFormContainer();
    return container != nullptr && container->releaseMouseCapture();
}

void ScrollableForm::setTimer(unsigned id, unsigned period)
{
    // There are two slots, 0 and 1; other ids are ignored. Id 1 with period 250 stores 250 in the
    // second slot, and deleteTimer puts back -1.
    if (id < 2)
        m_timerPeriods[id] = static_cast<int>(period);
}

void ScrollableForm::deleteTimer(unsigned id)
{
    if (id < 2)
        m_timerPeriods[id] = -1;
}

void ScrollableForm::init()
{
    Form::init();
    initScrollablePane(getResourceManager());
}

// Reverses the order of init, so the pane is set up and torn down while the form is initialised.
void ScrollableForm::deInit()
{
    deInitScrollablePane(getResourceManager());
    Form::deInit();
}

void ScrollableForm::resize(Point size)
{
    if (size == getSize())
        return;
    // This lays out only if the optimal size differs, and before the form has its new size, hence
    // the second recalcLayout after Form::resize.
    setOptimalSize(size);
    Form::resize(size);
    recalcLayout();
    invalidate(0);
}

void ScrollableForm::setOptimalSize(Point size)
{
    if (size == getOptimalSize())
        return;
    Form::setOptimalSize(size);
    recalcLayout();
    invalidate(0);
}

void ScrollableForm::setVisibleSize(Point size)
{
    if (size == getVisibleSize())
        return;
    m_visible.rb.x = m_visible.left() + size.x;
    m_visible.rb.y = m_visible.top() + size.y;
    // Form::resize leaves the optimal size alone, whereas resize() here would overwrite it. A form
    // of 400x300 with the same optimal size keeps it when the view shrinks to 200x200, so the
    // content scrolls. A 500x300 form with optimal 400x300 is wider than it needs, so a 450x250
    // view cuts it to 450x250.
    if (isResizable())
    {
        const Point formSize = getSize();
        if (formSize.x < size.x || formSize.y < size.y)
            Form::resize(size);
        const Point now = getSize();
        const Point optimal = getOptimalSize();
        if (now.x > optimal.x || now.y > optimal.y)
            Form::resize(Point(std::min(size.x, now.x), std::min(size.y, now.y)));
    }
    recalcLayout();
    invalidate(0);
}

void ScrollableForm::unhover(QV::UIA::EventData* data)
{
    Form::onEvent(kEventMouseLeave, data);
}

// With an origin of (0, -50), a point at y = 20 reaches the content as 70. The origin is kept in a
// local, so the caller gets its coordinates back even if the handler scrolls. data must not be
// null.
template <class Positioned> bool ScrollableForm::inContent(uint32_t id, Positioned* data)
{
    const Point origin = getOrigin();
    data->m_iX -= origin.x;
    data->m_iY -= origin.y;
    const bool result = Form::onEvent(id, data);
    data->m_iX += origin.x;
    data->m_iY += origin.y;
    return result;
}

bool ScrollableForm::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventCaptureLost && m_bPaneCapture)
        releaseMouseCapture();
    const bool paneTook = handleScrollablePaneEvent(id, data);
    // Event 2 and a lost capture go on to the form even when the pane took them. Any other event
    // the pane takes ends here.
    if (paneTook && id != 2 && id != kEventCaptureLost)
    {
        if (id == QV::UIA::kEventMouseButton || id == QV::UIA::kEventMouseMove)
            unhover(data);
        return true;
    }
    // The cast relies on every id from 1000 to 1099 carrying MouseEventData.
    if (id >= 1000 && id <= 1099)
    {
        auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
        if (mouse == nullptr)
            return false;
        // While a control holds the capture it gets events from outside the work area too, so a
        // drag can leave the area without breaking off.
        if (DETAIL::hitRect(getWorkArea(), Point(mouse->m_iX, mouse->m_iY)) || getMouseCaptureControl() != nullptr)
            return inContent(id, mouse);
        if (id == QV::UIA::kEventMouseButton || id == QV::UIA::kEventMouseMove)
            unhover(data);
        return true;
    }
    if (id == kEventDragDropRequest)
    {
        auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
        return request != nullptr && DETAIL::hitRect(getWorkArea(), Point(request->m_iX, request->m_iY)) &&
               inContent(id, request);
    }
    if (id == kEventHintRequest)
    {
        auto* hint = static_cast<HintRequestEventData*>(data);
        return hint != nullptr && DETAIL::hitRect(getWorkArea(), Point(hint->m_iX, hint->m_iY)) &&
               inContent(id, hint);
    }
    if (id == kEventDragDrop)
        return false;
    return Form::onEvent(id, data);
}

bool ScrollableForm::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    const Point savedOrigin = picture.getOrigin();
    const bool wasClipping = picture.isClipping();
    const Rect savedClip = picture.getClipRect();
    // The picture's full area relative to its current origin: a 200x100 picture with origin (10,
    // 20) gives (-10, -20, 190, 80). It stands in for the clip when none was set.
    const Rect whole(-savedOrigin.x, -savedOrigin.y, picture.getWidth() - savedOrigin.x,
                     picture.getHeight() - savedOrigin.y);
    const Rect base = wasClipping ? savedClip : whole;
    picture.setClipRect(Rect::intersection(getWorkArea(), base));
    const Point origin = getOrigin();
    bool result = false;
    if (origin.x != 0 || origin.y != 0)
    {
        // Moving the origin moves the clip with it.
        picture.setOrigin(Point(savedOrigin.x + origin.x, savedOrigin.y + origin.y));
        QV::GP::Region content;
        region.copyTo(content);
        content.moveBy(-origin.x, -origin.y);
        result = Form::onDraw(picture, content);
        picture.setOrigin(savedOrigin);
    }
    else
    {
        result = Form::onDraw(picture, region);
    }
    // The content was clipped to the work area; the scrollbars lie outside it, so the clip is
    // widened to the visible area, still within the caller's clip. They are drawn last, on top of
    // the content.
    picture.setClipRect(Rect::intersection(Rect(0, 0, m_visible.right(), m_visible.bottom()), base));
    drawScrollablePane(picture, region);
    picture.setOrigin(savedOrigin);
    if (wasClipping)
        picture.setClipRect(savedClip);
    else
        picture.resetClipRect();
    return result;
}

bool ScrollableForm::getInvalidRegion(QV::GP::Region& region, uint32_t aspects)
{
    // When everything is invalid the region is passed on unclipped, since cutting it to the work
    // area would leave out the scrollbars.
    if (isWholeFormInvalid())
        return Form::getInvalidRegion(region, aspects);
    const bool result = Form::getInvalidRegion(region, aspects);
    const Point origin = getOrigin();
    region.moveBy(origin.x, origin.y);
    QV::GP::Region work(getWorkArea());
    QV::GP::Region::intersect(region, region, work);
    return result;
}

bool ScrollableForm::getOpaqueRegion(QV::GP::Region& region)
{
    if (!isTransparent())
    {
        region.clear();
        if (m_visible.right() > 0 && m_visible.bottom() > 0)
        {
            QV::GP::Region all(Rect(0, 0, m_visible.right(), m_visible.bottom()));
            region.expropriate(all);
        }
        return true;
    }
    if (!Form::getOpaqueRegion(region))
        return false;
    const Point origin = getOrigin();
    region.moveBy(origin.x, origin.y);
    QV::GP::Region work(getWorkArea());
    QV::GP::Region::intersect(region, region, work);
    // A transparent form can have opaque parts that are all scrolled out of view; the result is
    // then false.
    return !region.isEmpty();
}

void ScrollableForm::translatePointToScreen(Point& point) const
{
    point.x += getOrigin().x;
    point.y += getOrigin().y;
    Form::translatePointToScreen(point);
}

void ScrollableForm::translatePointToWindow(Point& point) const
{
    point.x += getOrigin().x;
    point.y += getOrigin().y;
    Form::translatePointToWindow(point);
}

void ScrollableForm::translateRectToScreen(Rect& rect) const
{
    const Point o = getOrigin();
    rect = Rect(rect.left() + o.x, rect.top() + o.y, rect.right() + o.x, rect.bottom() + o.y);
    Form::translateRectToScreen(rect);
}

void ScrollableForm::translateRectToWindow(Rect& rect) const
{
    const Point o = getOrigin();
    rect = Rect(rect.left() + o.x, rect.top() + o.y, rect.right() + o.x, rect.bottom() + o.y);
    Form::translateRectToWindow(rect);
}

// Subtracts the origin where the translate methods add it, because this point comes from outside
// and has to become a content position.
Control* ScrollableForm::getAutomationControlUnderPoint(Point point, int& automationID)
{
    const Point o = getOrigin();
    return Form::getAutomationControlUnderPoint(Point(point.x - o.x, point.y - o.y), automationID);
}

} // namespace QV::KGL
