// A control with simple scroll bars of its own, drawn as outlines with filled handles in two
// colours: the base of the simple list and the text field, which draw their content inside the
// draw area shifted by the scroll offset. Its geometry, paging and dragging are its own; hit tests
// use the bar rectangles of the last drawing, so the bars take no press before the first one.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

#include <algorithm>

namespace QV::KGL
{

class ScrollablePaneControl : public Control
{
public:
    ScrollablePaneControl() = default;
    ~ScrollablePaneControl() override = default;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    using Control::onDraw;
    void onDraw(QV::UIA::Picture& picture) override;

    // The content size.
    virtual void getTotalSize(int& width, int& height) = 0;
    // The wheel step per notch.
    virtual int getLineHeight() const { return 1; }
    virtual bool zoomRequestHorz(float) { return false; }
    virtual bool zoomRequestVert(float) { return false; }
    virtual bool zoomInHorz() { return false; }
    virtual bool zoomOutHorz() { return false; }
    virtual bool zoomInVert() { return false; }
    virtual bool zoomOutVert() { return false; }
    virtual void finishZoom() {}

    // Subclasses call it whenever their rectangle or content size may have changed.
    void calcDrawArea();
    int getScrollBarOffset() const { return m_iScrollBarWidth + m_iBorder; }
    // Clamped per axis to [draw extent - total extent, 0]; no repaint.
    void setScrollOffset(QV::GP::Point offset);
    QV::GP::Point getScrollOffset() const { return m_scrollOffset; }
    void getPercentVisible(float& horz, float& vert);
    const QV::GP::Rect& getDrawArea() const { return m_drawArea; }
    int getBorder() const { return m_iBorder; }
    int getScrollBarWidth() const { return m_iScrollBarWidth; }
    // A slimmer pane for a small area: its bars' width and its border.
    void setBarMetrics(int barWidth, int border)
    {
        m_iScrollBarWidth = std::max(4, barWidth);
        m_iBorder = std::max(0, border);
        calcDrawArea();
    }
    bool isHorzBarShown() const { return m_bHorzBarShown; }
    bool isVertBarShown() const { return m_bVertBarShown; }
    const QV::GP::Rect& getHorzBarRect() const { return m_horzBar; }
    const QV::GP::Rect& getVertBarRect() const { return m_vertBar; }
    const QV::GP::Rect& getHorzHandleRect() const { return m_horzHandle; }
    const QV::GP::Rect& getVertHandleRect() const { return m_vertHandle; }
    bool isPaging() const { return m_bPaging; }
    bool isDragging() const { return m_bHorzDrag || m_bVertDrag; }
    uint32_t getBackgroundColor() const { return m_uBackgroundColor; }
    uint32_t getForegroundColor() const { return m_uForegroundColor; }
    void setBackgroundColor(uint32_t colour) { m_uBackgroundColor = colour; }
    void setForegroundColor(uint32_t colour) { m_uForegroundColor = colour; }

protected:
    void drawScrollBars(QV::UIA::Picture& picture);
    void drawScrollBar(QV::UIA::Picture& picture, const QV::GP::Rect& rect);
    void drawScrollHandle(QV::UIA::Picture& picture, const QV::GP::Rect& rect);
    void drawZoomButtonsHorz(QV::UIA::Picture& picture);
    void drawZoomButtonsVert(QV::UIA::Picture& picture);
    void calcZoomButtonHorzPos();
    void calcZoomButtonVertPos();

    bool LButtonDown(QV::GP::Point point, bool shift, bool command);
    bool LButtonUp(QV::GP::Point point);
    bool MouseMove(QV::GP::Point point, bool shift);
    bool MouseWheel(int delta, bool shift, bool command);
    void onPagingTick();

    int m_iScrollBarWidth = 12;
    int m_iBorder = 3;
    bool m_bForceHorzBar = false;
    bool m_bForceVertBar = false;
    bool m_bHorzZoomButtons = false;
    bool m_bVertZoomButtons = false;
    // 1 vertical (Shift: horizontal), 0 horizontal (Shift: vertical), other: the wheel does not scroll.
    int m_iWheelMode = 1;
    float m_fFineDragHorz = 0.1f;
    float m_fFineDragVert = 0.1f;

private:
    void drawZoomButton(QV::UIA::Picture& picture, const QV::GP::Rect& rect, bool pressed, bool plus);
    void startPaging(QV::GP::Point point, QV::GP::Point step);

    uint32_t m_uBackgroundColor = 0xffd0d0e0;
    uint32_t m_uForegroundColor = 0xff516861;
    bool m_bHorzBarShown = false;
    bool m_bVertBarShown = false;
    QV::GP::Rect m_drawArea;
    QV::GP::Point m_scrollOffset;
    QV::GP::Rect m_horzBar;
    QV::GP::Rect m_vertBar;
    QV::GP::Rect m_horzHandle;
    QV::GP::Rect m_vertHandle;
    QV::GP::Rect m_zoomInHorz;
    QV::GP::Rect m_zoomOutHorz;
    QV::GP::Rect m_zoomInVert;
    QV::GP::Rect m_zoomOutVert;
    bool m_bZoomInHorzPressed = false;
    bool m_bZoomOutHorzPressed = false;
    bool m_bZoomInVertPressed = false;
    bool m_bZoomOutVertPressed = false;
    bool m_bHorzDrag = false;
    bool m_bVertDrag = false;
    int m_iAnchorX = 0;
    int m_iAnchorY = 0;
    QV::GP::Point m_offsetAtAnchor;
    bool m_bZoomDrag = false;
    bool m_bLastShift = false;
    bool m_bPaging = false;
    QV::GP::Point m_pagingStep;
    bool m_bStepPositive = false;
    QV::GP::Point m_pressedPoint;
    int m_iCountdown = 0;
};

} // namespace QV::KGL
