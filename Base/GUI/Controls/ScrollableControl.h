// The base of a control whose content scrolls: the toolkit control joined with the scroll-bar
// pane over the control's own rectangle. A subclass gives the content size, draws a part of the
// content and takes mouse events in content coordinates (form point - control's top left -
// scroll origin); the bars are drawn over the content and take their own presses. No class id
// and no record of its own. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"

namespace Base::GUI::Controls
{

class ScrollableControl : public QV::KGL::Control, public QV::KGL::DETAIL::ScrollablePane
{
public:
    ScrollableControl();
    ~ScrollableControl() override;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void setPosition(const QV::GP::Rect& rect) override;
    void onInit(QV::KGL::Form* form) override;
    void onDestroy() override;
    using QV::KGL::Control::onDraw;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;

    // The event data keeps its form coordinates.
    virtual bool onMouseEvent(const QV::GP::Point& contentPoint, unsigned eventId, QV::UIA::EventData* data);
    // The picture's origin is the content's (0, 0) and it is clipped to contentRect.
    virtual void onDrawVisibleArea(QV::UIA::Picture& picture, const QV::GP::Rect& contentRect) = 0;

    // Pane client.
    void getTotalSize(int& width, int& height) const override = 0;
    void setMouseCapture() override { QV::KGL::Control::setMouseCapture(); }
    bool hasMouseCapture() const override { return QV::KGL::Control::hasMouseCapture(); }
    bool releaseMouseCapture() override;
    void setTimer(unsigned id, unsigned period) override { QV::KGL::Control::setTimer(id, period); }
    void deleteTimer(unsigned id) override { QV::KGL::Control::deleteTimer(id); }
    void invalidateScrollablePane() override { invalidate(0); }
    bool setPanelItemPictureID(QV::KGL::DETAIL::PanelItem& item, unsigned id) override
    {
        return QV::KGL::Control::setPanelItemPictureID(item, id);
    }
};

} // namespace Base::GUI::Controls
