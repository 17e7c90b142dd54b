// A form whose controls live on a content area larger than the space it is given: its size and
// optimal size describe the content, a visible rectangle the space in its container, and the
// scrollable pane adds bars along the visible rectangle and shifts the controls by the origin.
// Visible coordinates contain the work area and the bars; content coordinates (those of the
// controls and the form's regions) are visible coordinates minus the origin.
// User-interface thread only.
#pragma once

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"

namespace QV::KGL
{

class ScrollableForm : public Form, public DETAIL::ScrollablePane
{
public:
    ScrollableForm();
    // The pane's pictures must have been released by deInit.
    ~ScrollableForm() override = default;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void resize(QV::GP::Point size) override;
    QV::GP::Point getVisibleSize() const override { return QV::GP::Point(m_visible.width(), m_visible.height()); }
    void setVisibleSize(QV::GP::Point size) override;
    void setOptimalSize(QV::GP::Point size) override;
    bool getOpaqueRegion(QV::GP::Region& region) override;
    void init() override;
    void deInit() override;
    bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void translatePointToScreen(QV::GP::Point& point) const override;
    void translatePointToWindow(QV::GP::Point& point) const override;
    void translateRectToScreen(QV::GP::Rect& rect) const override;
    void translateRectToWindow(QV::GP::Rect& rect) const override;
    Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID) override;
    // The controls keep their content positions when the form is resized.
    void onLayoutControls(QV::GP::Point) override {}

    // Pane client.
    void setMouseCapture() override;
    bool hasMouseCapture() const override { return m_bPaneCapture; }
    bool releaseMouseCapture() override;
    // The pane's repeat runs on the form's frame ticks; the period is only recorded.
    void setTimer(unsigned id, unsigned period) override;
    void deleteTimer(unsigned id) override;
    void getTotalSize(int& width, int& height) const override;
    void recalcLayout() override;
    void invalidateScrollablePane() override { invalidate(0); }
    bool setPanelItemPictureID(DETAIL::PanelItem& item, unsigned id) override;

private:
    // Runs the form's handling with the position moved into content coordinates.
    template <class Positioned> bool inContent(uint32_t id, Positioned* data);
    void unhover(QV::UIA::EventData* data);

    QV::GP::Rect m_visible{0, 0, 200, 150};
    bool m_bPaneCapture = false;
    int m_timerPeriods[2] = {-1, -1};
};

} // namespace QV::KGL
