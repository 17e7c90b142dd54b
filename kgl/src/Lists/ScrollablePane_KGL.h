// The toolkit's scroll-bar machinery, a mix-in that a control or a form inherits beside its own
// base. It turns the owner's rectangle into a work area plus up to two bars, four end buttons and a
// corner square, keeps the scroll origin, draws the parts, reads and writes its settings record
// and turns presses, drags, wheel turns and timer ticks into scrolling or zoom requests. It knows
// nothing of what is scrolled: the client answers content size, capture, timer, repaint and
// picture loading. Content point = owner point - origin. User-interface thread only.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "gp/src/Region.h"
#include "gp/src/Stream.h"
#include "kgl/src/Detail/PanelItem_KGL.h"

#include <array>
#include <cstdint>

namespace QV::UIA
{
class Picture;
struct EventData;
} // namespace QV::UIA

namespace QV::KGL
{
class ResourceManager;
class PictureManager;

namespace DETAIL
{

// Per-part accessors: five setters and four getters for each of the nine parts.
#define KGL_SCROLLABLE_PANE_PART(Name, Index)                                                                \
    void set##Name##DrawMode(eDrawMode mode) { setPartDrawMode(Index, mode); }                               \
    void set##Name##PictureID(uint32_t id) { setPartPictureID(Index, id); }                                  \
    void set##Name##Color(uint32_t colour) { setPartColor(Index, colour); }                                  \
    void set##Name##ExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)                      \
    {                                                                                                        \
        setPartExternalPicture(Index, picture, manager);                                                     \
    }                                                                                                        \
    void set##Name##PanelPropertiesFrom(const PanelItem& item) { setPartPanelPropertiesFrom(Index, item); }  \
    eDrawMode get##Name##DrawMode() const { return m_parts[Index].getDrawMode(); }                           \
    uint32_t get##Name##Color() const { return m_parts[Index].getColor(); }                                  \
    uint32_t get##Name##PictureID() const { return m_parts[Index].getPictureID(); }                          \
    QV::UIA::Picture* get##Name##Picture() const { return m_parts[Index].getPicture(); }

class ScrollablePane
{
public:
    enum eLayout : uint32_t
    {
        NoButtons = 0,
        ScrollButtons = 1,
        ZoomButtons = 2,
    };
    enum eScrollBarVisibility : uint32_t
    {
        Never = 0,
        Auto = 1,
        Always = 2,
    };
    enum eNavButtonsPosition : uint32_t
    {
        Default = 0,
        Start = 1,
        End = 2,
        BothEnds = 3,
    };
    enum ePart : int
    {
        ePartHorzScrollbarFG = 0,
        ePartHorzScrollbarBG = 1,
        ePartVertScrollbarFG = 2,
        ePartVertScrollbarBG = 3,
        ePartHorzZISLBtn = 4,
        ePartHorzZOSRBtn = 5,
        ePartVertZISUBtn = 6,
        ePartVertZOSDBtn = 7,
        ePartBottomRightArea = 8,
        eNumParts = 9,
    };

    // The rectangle bounds the pane; it is kept by reference and must outlive the pane.
    explicit ScrollablePane(const QV::GP::Rect& ownerRect);
    ScrollablePane(const ScrollablePane&) = delete;
    ScrollablePane& operator=(const ScrollablePane&) = delete;

    // The client interface.
    virtual void setOrigin(QV::GP::Point origin, bool noClamp);
    virtual void setMouseCapture() = 0;
    virtual bool hasMouseCapture() const = 0;
    virtual bool releaseMouseCapture() = 0;
    // Timer events (id 2) go to the client, which passes them to the pane.
    virtual void setTimer(unsigned id, unsigned period) = 0;
    virtual void deleteTimer(unsigned id) = 0;
    virtual void getTotalSize(int& width, int& height) const = 0;
    virtual int getLineHeight() const { return 10; }
    virtual int getColumnWidth() const { return 10; }
    // A client that overrides it calls it first.
    virtual void recalcLayout();
    virtual void recalcScrollbarHandles();
    virtual void invalidateScrollablePane() = 0;
    // Sets the id and loads the picture through the client's picture manager; true when a picture
    // was (re)loaded.
    virtual bool setPanelItemPictureID(PanelItem& item, unsigned id) = 0;
    virtual void drawScrollBar(QV::UIA::Picture& picture, bool vertical);
    virtual void drawButtons(QV::UIA::Picture& picture, bool vertical);
    virtual void drawRightBottom(QV::UIA::Picture& picture);
    virtual bool zoomRequestHorz(float) { return false; }
    virtual bool zoomRequestVert(float) { return false; }
    virtual bool zoomInHorz() { return false; }
    virtual bool zoomOutHorz() { return false; }
    virtual bool zoomInVert() { return false; }
    virtual bool zoomOutVert() { return false; }
    virtual void finishZoom() {}

    void initScrollablePane(ResourceManager* manager);
    void deInitScrollablePane(ResourceManager* manager);
    void drawScrollablePane(QV::UIA::Picture& picture, const QV::GP::Region& region);
    void getPercentVisible(float& horz, float& vert) const;
    // The record: false, having consumed only the version, for a version other than 1.
    bool read(QV::GP::Stream& stream);
    bool write(QV::GP::Stream& stream);
    void applyStaticDefaultSetup();
    static void initStatic() {}
    static void deInitStatic() {}
    // Every client offers each event here first; true when the pane took it.
    bool handleScrollablePaneEvent(unsigned eventID, QV::UIA::EventData* data);

    KGL_SCROLLABLE_PANE_PART(HorzScrollbarFG, ePartHorzScrollbarFG)
    KGL_SCROLLABLE_PANE_PART(HorzScrollbarBG, ePartHorzScrollbarBG)
    KGL_SCROLLABLE_PANE_PART(VertScrollbarFG, ePartVertScrollbarFG)
    KGL_SCROLLABLE_PANE_PART(VertScrollbarBG, ePartVertScrollbarBG)
    KGL_SCROLLABLE_PANE_PART(HorzZISLBtn, ePartHorzZISLBtn)
    KGL_SCROLLABLE_PANE_PART(HorzZOSRBtn, ePartHorzZOSRBtn)
    KGL_SCROLLABLE_PANE_PART(VertZISUBtn, ePartVertZISUBtn)
    KGL_SCROLLABLE_PANE_PART(VertZOSDBtn, ePartVertZOSDBtn)
    KGL_SCROLLABLE_PANE_PART(BottomRightArea, ePartBottomRightArea)

    void setScrollbarFGColor(uint32_t colour);
    void setScrollbarFGDrawMode(eDrawMode mode);
    void setScrollbarBGColor(uint32_t colour);
    void setScrollbarBGDrawMode(eDrawMode mode);
    void setLayout(eLayout layout);
    void setVertScrollbarVisibility(eScrollBarVisibility visibility);
    void setHorzScrollbarVisibility(eScrollBarVisibility visibility);
    void setBottomRightVisibility(eScrollBarVisibility visibility);
    void setNavButtonsPosition(eNavButtonsPosition position);
    void setSBWorkAreaDist(int distance);
    void setSBBorderLeft(int v) { setBorder(m_sbBorders[0], v); }
    void setSBBorderTop(int v) { setBorder(m_sbBorders[1], v); }
    void setSBBorderRight(int v) { setBorder(m_sbBorders[2], v); }
    void setSBBorderBottom(int v) { setBorder(m_sbBorders[3], v); }
    void setPaneBorderLeft(int v) { setBorder(m_paneBorders[0], v); }
    void setPaneBorderTop(int v) { setBorder(m_paneBorders[1], v); }
    void setPaneBorderRight(int v) { setBorder(m_paneBorders[2], v); }
    void setPaneBorderBottom(int v) { setBorder(m_paneBorders[3], v); }
    void setWorkAreaBorderLeft(int v) { setBorder(m_workBorders[0], v); }
    void setWorkAreaBorderTop(int v) { setBorder(m_workBorders[1], v); }
    void setWorkAreaBorderRight(int v) { setBorder(m_workBorders[2], v); }
    void setWorkAreaBorderBottom(int v) { setBorder(m_workBorders[3], v); }
    void setSBBordersAll(int v);
    void setPaneBordersAll(int v);
    void setWorkAreaBordersAll(int v);
    void setScrollbarWidth(int width);
    void setScrollbarWidthAndRecalc(int width);
    void setSBHandleOffset(const QV::GP::Point& offset);
    void setWheelMode(int mode) { m_iWheelMode = mode; }

    eLayout getLayout() const { return m_eLayout; }
    const QV::GP::Rect& getWorkArea() const { return m_workArea; }
    QV::GP::Point getOrigin() const { return m_origin; }
    bool isHorzScrollbarShown() const { return m_bHorzShown; }
    bool isVertScrollbarShown() const { return m_bVertShown; }
    const QV::GP::Rect& getPartRect(int part) const { return m_rects[part]; }
    const QV::GP::Rect& getHorzHandleRect() const { return m_horzHandle; }
    const QV::GP::Rect& getVertHandleRect() const { return m_vertHandle; }
    int getWorkMode() const { return m_iWorkMode; }
    uint32_t getMinHandleLengthVert() const { return m_uMinHandleVert; }

    static eNavButtonsPosition s_eDefaultNavButtonsPosition;
    static ScrollablePane* s_pScrollablePaneDefaultSetup;

protected:
    // Not virtual: the client is never deleted through the pane.
    ~ScrollablePane() = default;

private:
    void setPartDrawMode(int part, eDrawMode mode);
    void setPartPictureID(int part, uint32_t id);
    void setPartColor(int part, uint32_t colour);
    void setPartExternalPicture(int part, QV::UIA::Picture* picture, PictureManager* manager);
    void setPartPanelPropertiesFrom(int part, const PanelItem& item);
    void setBorder(int& border, int value);
    void relayout();
    void placeButtons(bool vertical);
    bool buttonPressed(int part) const;
    void drawPart(QV::UIA::Picture& picture, int part, uint32_t frame);

    // Interaction.
    bool startWorkMode(QV::GP::Point point, uint32_t modifiers);
    bool endWorkMode();
    bool onMouseMove(QV::GP::Point point, uint32_t modifiers);
    bool onMouseWheel(int delta, uint32_t modifiers);
    void onRepeatTick();
    void startRepeat(int mode);
    void startDrag(int mode, QV::GP::Point point, uint32_t modifiers);

    const QV::GP::Rect& m_ownerRect;
    std::array<PanelItem, eNumParts> m_parts;
    std::array<QV::GP::Rect, eNumParts> m_rects;
    std::array<int, 4> m_sbBorders{3, 3, 3, 3};
    std::array<int, 4> m_paneBorders{0, 0, 0, 0};
    std::array<int, 4> m_workBorders{0, 0, 0, 0};
    int m_iButtonDistance = 3;
    QV::GP::Point m_handleOffset{2, 2};
    eLayout m_eLayout = NoButtons;
    eScrollBarVisibility m_eVertVisibility = Auto;
    eScrollBarVisibility m_eHorzVisibility = Auto;
    eScrollBarVisibility m_eCornerVisibility = Auto;
    eNavButtonsPosition m_eNavPosition = Default;
    int m_iWheelMode = 1;
    float m_fFineDragHorz = 0.1f;
    float m_fFineDragVert = 0.1f;
    QV::GP::Rect m_workArea;
    QV::GP::Point m_origin;
    bool m_bHorzShown = false;
    bool m_bVertShown = false;
    QV::GP::Rect m_horzHandle;
    QV::GP::Rect m_vertHandle;
    uint32_t m_uMinHandleHorz = 4;
    uint32_t m_uMinHandleVert = 4;

    int m_iWorkMode = 0;
    QV::GP::Point m_dragAnchor;
    QV::GP::Point m_originAtAnchor;
    QV::GP::Point m_repeatStep;
    QV::GP::Point m_pressedPoint;
    int m_iCountdown = 0;
    bool m_bZoomDrag = false;
    bool m_bLastShift = false;
};

#undef KGL_SCROLLABLE_PANE_PART

} // namespace DETAIL
} // namespace QV::KGL
