/*
 * Computes the geometry of a scrolling pane, draws its parts and saves or restores its settings. A
 * change usually goes through relayout: recalcLayout asks the client for the content size, decides
 * which bars show, cuts the buttons out of the tracks, bounds the origin and ends with the
 * handles, and then a repaint is requested. Drawing works only from the rectangles that the last
 * layout left behind, so a layout must follow any change of size, border or visibility.
 * setScrollbarWidth, the group colour and draw-mode setters, read and applyStaticDefaultSetup run
 * no layout themselves and leave that to the caller.
 */
#include "kgl/src/Lists/ScrollablePane_KGL.h"

#include "kgl/src/Lib_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// The pane that holds the construction defaults for `applyStaticDefaultSetup`; its client
// operations do nothing.
class StaticScrollablePaneInitializer : public ScrollablePane
{
public:
    // The base keeps the rectangle by reference, so it is given a static one that lives as long as
    // this pane.
    StaticScrollablePaneInitializer() : ScrollablePane(s_empty) {}
    ~StaticScrollablePaneInitializer() = default;
    void setMouseCapture() override {}
    bool hasMouseCapture() const override { return false; }
    bool releaseMouseCapture() override { return true; }
    void setTimer(unsigned, unsigned) override {}
    void deleteTimer(unsigned) override {}
    // Leaves both arguments unwritten, which is why the callers in ScrollablePane preset their
    // totals to 0 before asking.
    void getTotalSize(int&, int&) const override {}
    void invalidateScrollablePane() override {}
    bool setPanelItemPictureID(PanelItem& item, unsigned id) override
    {
        // Stores the id without a picture manager, so nothing is loaded; the false result tells
        // setPartPictureID that no new layout is needed.
        item.setPictureID(id, nullptr, false);
        return false;
    }

private:
    static inline const Rect s_empty;
};

// A function-local static is built on first call, so the pointer initialised from it below refers
// to a finished object.
StaticScrollablePaneInitializer& staticDefaultSetup()
{
    static StaticScrollablePaneInitializer s_setup;
    return s_setup;
}

// A frame without its four corner pixels.
void drawFrame(QV::UIA::Picture& picture, const Rect& r, uint32_t colour)
{
    // The lines are two pixels shorter than the sides, so a smaller rectangle would give a
    // negative length. For a 12 by 12 square at 0,0 the top line starts at x = 1 and is 10 long,
    // which leaves x = 0 and x = 11 open.
    if (r.width() < 2 || r.height() < 2)
        return;
    picture.drawLineH(r.left() + 1, r.top(), r.width() - 2, colour);
    picture.drawLineH(r.left() + 1, r.bottom() - 1, r.width() - 2, colour);
    picture.drawLineV(r.left(), r.top() + 1, r.height() - 2, colour);
    picture.drawLineV(r.right() - 1, r.top() + 1, r.height() - 2, colour);
}

// Tells whether a part needs drawing for the given region. An empty rectangle meets nothing, so a
// part without area is skipped.
bool meets(const QV::GP::Region& region, const Rect& rect)
{
    if (rect.isEmpty())
        return false;
    // A region without an item list is described by its bounds alone.
    if (region.getItemCount() == 0)
        return region.getBounds().overlaps(rect);
    for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
        if (item->value.overlaps(rect))
            return true;
    return false;
}

// Moves a rectangle and keeps its size. The layout relies on this, because the part rectangles are
// also where the bar thickness and button sizes are stored.
void moveTo(Rect& r, int left, int top)
{
    const int w = r.width();
    const int h = r.height();
    r = Rect(left, top, left + w, top + h);
}

} // namespace

// Used by placeButtons for scroll buttons when a pane's own position is Default.
ScrollablePane::eNavButtonsPosition ScrollablePane::s_eDefaultNavButtonsPosition = ScrollablePane::BothEnds;
// Source for applyStaticDefaultSetup. It is public and may be pointed at another pane or set to
// null, in which case nothing is copied.
ScrollablePane* ScrollablePane::s_pScrollablePaneDefaultSetup = &staticDefaultSetup();

// Sets up parts and sizes directly and must not reach relayout: that calls getTotalSize and
// invalidateScrollablePane, which are pure virtual and have no client behind them during base
// construction.
ScrollablePane::ScrollablePane(const Rect& ownerRect) : m_ownerRect(ownerRect)
{
    m_parts[ePartHorzScrollbarFG].setDrawMode(eDrawModeColor);
    m_parts[ePartVertScrollbarFG].setDrawMode(eDrawModeColor);
    for (int part : {ePartHorzZISLBtn, ePartHorzZOSRBtn, ePartVertZISUBtn, ePartVertZOSDBtn, ePartBottomRightArea})
        m_parts[part].setDrawMode(eDrawModeColor);
    for (int part : {ePartHorzScrollbarFG, ePartVertScrollbarFG, ePartHorzZISLBtn, ePartHorzZOSRBtn, ePartVertZISUBtn,
                     ePartVertZOSDBtn})
        m_parts[part].setColor(0xff516861);
    setScrollbarWidth(12);
}

// Layout comes before the repaint request, so that the client repaints with the new rectangles.
// recalcLayout is virtual, so a client's override runs here too.
void ScrollablePane::relayout()
{
    recalcLayout();
    invalidateScrollablePane();
}

// Settles the bars first, then places everything from the result. With an owner of 200 by 100,
// bars 12 thick, bar borders of 3, no other borders and content of 300 by 90, the height fits at
// first, but the width does not. The horizontal bar cuts the work height to 88, which is less than
// 90, so the vertical bar appears as well and the work area ends at 188 by 88.
void ScrollablePane::recalcLayout()
{
    const Rect& r = m_ownerRect;
    const auto& pb = m_paneBorders;
    const auto& sb = m_sbBorders;
    const auto& wb = m_workBorders;
    Rect& vTrack = m_rects[ePartVertScrollbarBG];
    Rect& hTrack = m_rects[ePartHorzScrollbarBG];
    // The tracks carry the bar thickness from one layout to the next: the width of the vertical
    // one and the height of the horizontal one. Code that moves or shortens a track must leave
    // that side alone.
    const int vw = vTrack.width();
    const int hh = hTrack.height();

    m_bVertShown = m_eVertVisibility == Always;
    m_bHorzShown = m_eHorzVisibility == Always;
    const int innerW = r.width() - pb[0] - pb[2];
    const int innerH = r.height() - pb[1] - pb[3];
    int vTrackLength = innerH - sb[1] - sb[3];
    int hTrackLength = innerW - sb[0] - sb[2];
    int workW = innerW - wb[0] - wb[2];
    int workH = innerH - wb[1] - wb[3];
    int totalW = 0;
    int totalH = 0;
    getTotalSize(totalW, totalH);
    // Auto shows a bar only when the content is strictly larger than the work area; an exact fit
    // needs none.
    if (m_eVertVisibility == Auto)
        m_bVertShown = workH < totalH;
    if (m_bVertShown)
    {
        // The track of the other bar also gives up the border, so the bars keep their distance
        // where they would meet. In the example above the horizontal track shrinks from 194 to
        // 179.
        workW -= vw;
        hTrackLength -= vw + sb[2];
    }
    // Tested after the vertical bar has taken its width, since that loss alone can make the
    // content too wide.
    if (m_eHorzVisibility == Auto)
        m_bHorzShown = workW < totalW;
    if (m_bHorzShown)
    {
        workH -= hh;
        vTrackLength -= hh + sb[3];
    }
    // The horizontal bar has just taken height, so a vertical bar that was not needed before may
    // be needed now. One repeat is enough: the width lost here could only call for the horizontal
    // bar, which is already shown.
    if (m_eVertVisibility != Never && m_bHorzShown && !m_bVertShown)
    {
        m_bVertShown = workH < totalH;
        if (m_bVertShown)
        {
            workW -= vw;
            hTrackLength -= vw + sb[2];
        }
    }
    // With a single bar and a corner that is always visible, the track is shortened as if the
    // other bar were there, which leaves room for the square.
    if (m_eCornerVisibility == Always && m_bHorzShown != m_bVertShown)
    {
        if (m_bHorzShown)
            hTrackLength -= vw + sb[2];
        else
            vTrackLength -= hh + sb[3];
    }
    const int left = r.left() + pb[0] + wb[0];
    const int top = r.top() + pb[1] + wb[1];
    m_workArea = Rect(left, top, left + workW, top + workH);
    if (m_bVertShown)
    {
        // moveTo sets the corner and keeps the thickness; the far end is then set from the
        // computed length. A bar that is not shown keeps its old rectangle, so its shown flag must
        // be checked before the rectangle is used.
        moveTo(vTrack, r.right() - pb[2] - sb[2] - vw, r.top() + pb[1] + sb[1]);
        vTrack.rb.y = vTrack.top() + vTrackLength;
    }
    if (m_bHorzShown)
    {
        moveTo(hTrack, r.left() + pb[0] + sb[0], r.bottom() - pb[3] - sb[3] - hh);
        hTrack.rb.x = hTrack.left() + hTrackLength;
    }
    m_rects[ePartBottomRightArea] = Rect(r.right() - pb[2] - vw, r.bottom() - pb[3] - hh, r.right() - pb[2],
                                         r.bottom() - pb[3]);
    // Runs after the tracks have their full length, because placeButtons takes the button space
    // out of them.
    if ((m_bVertShown || m_bHorzShown) && m_eLayout != NoButtons)
    {
        if (m_bVertShown)
            placeButtons(true);
        if (m_bHorzShown)
            placeButtons(false);
    }
    // Clamped from below only: a positive origin stays.
    if (m_origin.x < workW - totalW)
        m_origin.x = workW < totalW ? workW - totalW : 0;
    if (m_origin.y < workH - totalH)
        m_origin.y = workH < totalH ? workH - totalH : 0;
    // Must stay last: the handles depend on the shortened tracks, the work area and the bounded
    // origin.
    recalcScrollbarHandles();
}

// Places two buttons on a full-length track and shortens the track by their size plus the gaps.
// For a vertical track from 3 to 82 with 12-pixel buttons and a gap of 3, BothEnds puts the
// buttons at 3 to 15 and 70 to 82 and leaves a track from 18 to 67. It expects a freshly laid out
// track, as a second call would shorten it again.
void ScrollablePane::placeButtons(bool vertical)
{
    // Zoom buttons stay together at the end of the bar; only scroll buttons follow the position
    // setting.
    eNavButtonsPosition position = End;
    if (m_eLayout == ScrollButtons)
        position = m_eNavPosition == Default ? s_eDefaultNavButtonsPosition : m_eNavPosition;
    const int d = m_iButtonDistance;
    if (vertical)
    {
        Rect& track = m_rects[ePartVertScrollbarBG];
        Rect& upper = m_rects[ePartVertZISUBtn];
        Rect& lower = m_rects[ePartVertZOSDBtn];
        switch (position)
        {
        case Start:
            moveTo(upper, track.left(), track.top());
            moveTo(lower, track.left(), upper.bottom() + d);
            track.lt.y = lower.bottom() + d;
            break;
        case End:
            // The lower button goes first because the upper one is measured back from it. In the
            // same example they land at 70 to 82 and 55 to 67, and the track ends at 52.
            moveTo(lower, track.left(), track.bottom() - lower.height());
            moveTo(upper, track.left(), lower.top() - d - upper.height());
            track.rb.y = upper.top() - d;
            break;
        case BothEnds:
            moveTo(upper, track.left(), track.top());
            track.lt.y = upper.bottom() + d;
            moveTo(lower, track.left(), track.bottom() - lower.height());
            track.rb.y = lower.top() - d;
            break;
        default:
            break;
        }
        return;
    }
    Rect& track = m_rects[ePartHorzScrollbarBG];
    Rect& leftButton = m_rects[ePartHorzZISLBtn];
    Rect& rightButton = m_rects[ePartHorzZOSRBtn];
    switch (position)
    {
    case Start:
        moveTo(leftButton, track.left(), track.top());
        moveTo(rightButton, leftButton.right() + d, track.top());
        track.lt.x = rightButton.right() + d;
        break;
    case End:
        moveTo(rightButton, track.right() - rightButton.width(), track.top());
        moveTo(leftButton, rightButton.left() - d - leftButton.width(), track.top());
        track.rb.x = leftButton.left() - d;
        break;
    case BothEnds:
        moveTo(leftButton, track.left(), track.top());
        track.lt.x = leftButton.right() + d;
        moveTo(rightButton, track.right() - rightButton.width(), track.top());
        track.rb.x = rightButton.left() - d;
        break;
    default:
        break;
    }
}

// Derives the handles of the shown bars from tracks, work area and origin, so it must run whenever
// one of these changes. It moves nothing else, which lets setOrigin call it without a full layout.
void ScrollablePane::recalcScrollbarHandles()
{
    int totalW = 0;
    int totalH = 0;
    getTotalSize(totalW, totalH);
    // The offset is relative to the bar, not to the screen: x insets the handle along the bar and
    // y across it. That is why the two swap places for the vertical bar below.
    const int ax = m_handleOffset.x;
    const int ac = m_handleOffset.y;
    // The length is the visible share of the content, and the position is the scrolled share of
    // the space left over. With 175 pixels available, 188 of 300 visible and an origin of -56, the
    // length is 109. The range is 112, so half of the remaining 66 pixels gives position 33.
    auto place = [](int avail, int work, int total, int origin, uint32_t minimum, int& length, int& position)
    {
        // Both shares bounded to the track: a handle is never longer than it, nor placed off it,
        // however far apart the sizes a damaged record gives are.
        const double scale = total < 1 ? 1.0 : std::clamp(double(work) / double(total), 0.0, 1.0);
        length = static_cast<int>(avail * scale);
        if (static_cast<uint32_t>(length) < minimum)
            length = static_cast<int>(minimum);
        // The cap comes after the minimum, so a track shorter than the minimum is simply filled: 3
        // pixels with a minimum of 4 give a handle of 3.
        length = std::min(length, avail);
        // Without a positive range there is nothing to scroll, and the early 0 also avoids
        // dividing by zero.
        const int range = total - work;
        position = range <= 0 ? 0
                              : static_cast<int>(std::clamp(double(-origin) / double(range), 0.0, 1.0) *
                                                 double(avail - length));
    };
    if (m_bHorzShown)
    {
        const Rect& t = m_rects[ePartHorzScrollbarBG];
        const Rect inset(t.left() + ax, t.top() + ac, t.right() - ax, t.bottom() - ac);
        int length = 0;
        int position = 0;
        place(inset.width(), m_workArea.width(), totalW, m_origin.x, m_uMinHandleHorz, length, position);
        m_horzHandle = Rect(inset.left() + position, inset.top(), inset.left() + position + length, inset.bottom());
    }
    if (m_bVertShown)
    {
        const Rect& t = m_rects[ePartVertScrollbarBG];
        const Rect inset(t.left() + ac, t.top() + ax, t.right() - ac, t.bottom() - ax);
        int length = 0;
        int position = 0;
        place(inset.height(), m_workArea.height(), totalH, m_origin.y, m_uMinHandleVert, length, position);
        m_vertHandle = Rect(inset.left(), inset.top() + position, inset.right(), inset.top() + position + length);
    }
}

// Scrolls the pane. The origin is zero or negative while content is scrolled, so it is held
// between work size minus content size and 0: a work width of 188 and content of 300 allow -112 to
// 0. With noClamp the value is taken as given. The work area must be up to date, because no layout
// runs here.
void ScrollablePane::setOrigin(Point origin, bool noClamp)
{
    if (!noClamp)
    {
        int totalW = 0;
        int totalH = 0;
        getTotalSize(totalW, totalH);
        const int workW = m_workArea.width();
        const int workH = m_workArea.height();
        // std::clamp needs its lower bound to be no greater than the upper one, which the
        // comparison ensures; content that fits goes back to 0.
        origin.x = workW < totalW ? std::clamp(origin.x, workW - totalW, 0) : 0;
        origin.y = workH < totalH ? std::clamp(origin.y, workH - totalH, 0) : 0;
    }
    // An unchanged origin causes no repaint.
    if (origin == m_origin)
        return;
    m_origin = origin;
    recalcScrollbarHandles();
    invalidateScrollablePane();
}

// Gives the visible share for each direction, such as 188 / 300 = about 0.63. Content that is
// empty or smaller than the work area counts as fully visible, which also keeps zero out of the
// division.
void ScrollablePane::getPercentVisible(float& horz, float& vert) const
{
    int totalW = 0;
    int totalH = 0;
    getTotalSize(totalW, totalH);
    const int workW = m_workArea.width();
    const int workH = m_workArea.height();
    horz = totalW < workW || totalW <= 0 ? 1.0f : float(workW) / float(totalW);
    vert = totalH < workH || totalH <= 0 ? 1.0f : float(workH) / float(totalH);
}

// Prepares the parts with the picture manager, lets them adjust their rectangles, and lays the
// pane out without asking for a repaint. A null resource manager is accepted, and the parts are
// then initialised with a null picture manager.
void ScrollablePane::initScrollablePane(ResourceManager* manager)
{
    PictureManager* pictures = manager != nullptr ? manager->getPictureManager() : nullptr;
    for (int part = 0; part < ePartBottomRightArea; ++part)
    {
        m_parts[part].init(pictures, false);
        m_parts[part].adjustSize(m_rects[part]);
    }
    // The corner is handled after the loop because its size comes from the two tracks, which have
    // been adjusted by then.
    PanelItem& corner = m_parts[ePartBottomRightArea];
    corner.init(pictures, false);
    Rect& cornerRect = m_rects[ePartBottomRightArea];
    cornerRect.rb.x = cornerRect.left() + m_rects[ePartVertScrollbarBG].width();
    cornerRect.rb.y = cornerRect.top() + m_rects[ePartHorzScrollbarBG].height();
    corner.adjustSize(cornerRect);
    const QV::UIA::Picture* vHandle = m_parts[ePartVertScrollbarFG].getPicture();
    const QV::UIA::Picture* hHandle = m_parts[ePartHorzScrollbarFG].getPicture();
    // The minimum length covers the fixed ends of the handle picture, and is 4 when there is no
    // picture or its fixed ends add up to less.
    m_uMinHandleVert =
        vHandle != nullptr ? uint32_t(std::max(vHandle->getFixedTop() + vHandle->getFixedBottom(), 4)) : 4;
    m_uMinHandleHorz =
        hHandle != nullptr ? uint32_t(std::max(hHandle->getFixedLeft() + hHandle->getFixedRight(), 4)) : 4;
    recalcLayout();
}

void ScrollablePane::deInitScrollablePane(ResourceManager* manager)
{
    PictureManager* pictures = manager != nullptr ? manager->getPictureManager() : nullptr;
    if (pictures == nullptr)
        return;
    for (PanelItem& part : m_parts)
        part.deInit(pictures);
}

// The handles have rectangles of their own. The m_rects entries of the two handle parts carry only
// a size and are not moved by the layout, so they must not be used for drawing.
void ScrollablePane::drawPart(QV::UIA::Picture& picture, int part, uint32_t frame)
{
    const Rect& rect = part == ePartHorzScrollbarFG   ? m_horzHandle
                       : part == ePartVertScrollbarFG ? m_vertHandle
                                                      : m_rects[part];
    m_parts[part].draw(picture, rect, frame, rect);
}

// Draws only what the region touches. Track and buttons are tested separately because the layout
// has cut the buttons out of the track, so one can need drawing without the other.
void ScrollablePane::drawScrollablePane(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    if (m_bVertShown)
    {
        if (meets(region, m_rects[ePartVertScrollbarBG]))
            drawScrollBar(picture, true);
        if (m_eLayout != NoButtons &&
            (meets(region, m_rects[ePartVertZISUBtn]) || meets(region, m_rects[ePartVertZOSDBtn])))
            drawButtons(picture, true);
    }
    if (m_bHorzShown)
    {
        if (meets(region, m_rects[ePartHorzScrollbarBG]))
            drawScrollBar(picture, false);
        if (m_eLayout != NoButtons &&
            (meets(region, m_rects[ePartHorzZISLBtn]) || meets(region, m_rects[ePartHorzZOSRBtn])))
            drawButtons(picture, false);
    }
    // Two bars always bring the corner with them, while one bar does so only under Always, the
    // same case in which recalcLayout shortens the track for it.
    const bool corner = (m_bVertShown && m_bHorzShown) ||
                        (m_eCornerVisibility == Always && (m_bVertShown || m_bHorzShown));
    if (corner && meets(region, m_rects[ePartBottomRightArea]))
        drawRightBottom(picture);
}

void ScrollablePane::drawScrollBar(QV::UIA::Picture& picture, bool vertical)
{
    const int trackPart = vertical ? ePartVertScrollbarBG : ePartHorzScrollbarBG;
    const int handlePart = vertical ? ePartVertScrollbarFG : ePartHorzScrollbarFG;
    drawPart(picture, trackPart, 0);
    const PanelItem& handle = m_parts[handlePart];
    // In colour mode the handle's colour also frames the track, so changing it alters both.
    if (handle.getDrawMode() == eDrawModeColor)
    {
        drawFrame(picture, m_rects[trackPart], handle.getColor());
        const Rect& h = vertical ? m_vertHandle : m_horzHandle;
        if (!h.isEmpty())
            picture.fillArea(h.left(), h.top(), h.width(), h.height(), handle.getColor());
    }
    else
    {
        drawPart(picture, handlePart, 0);
    }
}

// Maps a button to the work mode that is active while it is held. Parts 4 to 7 match modes 3 to 6
// with scroll buttons and 11 to 14 with zoom buttons, so code that sets the work mode must keep to
// these numbers.
bool ScrollablePane::buttonPressed(int part) const
{
    const bool scroll = m_eLayout == ScrollButtons;
    switch (part)
    {
    case ePartHorzZISLBtn:
        return m_iWorkMode == (scroll ? 3 : 11);
    case ePartHorzZOSRBtn:
        return m_iWorkMode == (scroll ? 4 : 12);
    case ePartVertZISUBtn:
        return m_iWorkMode == (scroll ? 5 : 13);
    case ePartVertZOSDBtn:
        return m_iWorkMode == (scroll ? 6 : 14);
    default:
        return false;
    }
}

void ScrollablePane::drawButtons(QV::UIA::Picture& picture, bool vertical)
{
    if (vertical ? !m_bVertShown : !m_bHorzShown)
        return;
    const int first = vertical ? ePartVertZISUBtn : ePartHorzZISLBtn;
    const bool zoom = m_eLayout == ZoomButtons;
    // Zoom buttons take their fill from the horizontal track even on the vertical bar.
    const PanelItem& track = m_parts[zoom || !vertical ? ePartHorzScrollbarBG : ePartVertScrollbarBG];
    // Relies on the two buttons of a bar being neighbours in ePart.
    for (int part : {first, first + 1})
    {
        const bool pressed = buttonPressed(part);
        const PanelItem& button = m_parts[part];
        const Rect& r = m_rects[part];
        if (button.getDrawMode() != eDrawModeColor)
        {
            // A button with a picture shows its pressed state through frame 1 and its normal state
            // through frame 0.
            drawPart(picture, part, pressed ? 1 : 0);
            continue;
        }
        bool hasFill = track.getDrawMode() == eDrawModeColor;
        uint32_t fill = track.getColor();
        bool hasFrame = true;
        uint32_t frame = button.getColor();
        // A pressed button is drawn inverted: filled with its own colour and framed in the
        // track's. If the track is not in colour mode, a normal button has only a frame and a
        // pressed one only a fill.
        if (pressed)
        {
            std::swap(fill, frame);
            std::swap(hasFill, hasFrame);
        }
        if (hasFill && !r.isEmpty())
            picture.fillArea(r.left(), r.top(), r.width(), r.height(), fill);
        if (hasFrame)
            drawFrame(picture, r, frame);
        // Draws a sign with strokes two pixels thick, a plus on the first button and a minus on
        // the second. On a 12-pixel button the horizontal stroke covers rows 5 and 6 and is 6
        // long, starting 3 pixels in.
        if (zoom && hasFrame)
        {
            const int w = r.width();
            const int h = r.height();
            picture.drawLineH(r.left() + 3, r.top() + h / 2 - 1, w - 6, frame);
            picture.drawLineH(r.left() + 3, r.top() + h / 2, w - 6, frame);
            if (part == first)
            {
                picture.drawLineV(r.left() + w / 2 - 1, r.top() + 3, h - 6, frame);
                picture.drawLineV(r.left() + w / 2, r.top() + 3, h - 6, frame);
            }
        }
    }
}

void ScrollablePane::drawRightBottom(QV::UIA::Picture& picture)
{
    drawPart(picture, ePartBottomRightArea, 0);
}

void ScrollablePane::setPartDrawMode(int part, eDrawMode mode)
{
    if (m_parts[part].setDrawMode(mode))
        relayout();
}

void ScrollablePane::setPartPictureID(int part, uint32_t id)
{
    if (setPanelItemPictureID(m_parts[part], id))
        relayout();
}

void ScrollablePane::setPartColor(int part, uint32_t colour)
{
    if (m_parts[part].setColor(colour))
        relayout();
}

void ScrollablePane::setPartExternalPicture(int part, QV::UIA::Picture* picture, PictureManager* manager)
{
    m_parts[part].setExternalPicture(picture, manager);
    relayout();
}

void ScrollablePane::setPartPanelPropertiesFrom(int part, const PanelItem& item)
{
    // A new picture id is loaded through the client before the rest is copied.
    bool changed = false;
    if (item.getPictureID() != m_parts[part].getPictureID())
    {
        setPanelItemPictureID(m_parts[part], item.getPictureID());
        changed = true;
    }
    // The copy stands on the left of the operator so that it runs even when changed is already
    // true.
    changed = m_parts[part].setPanelPropertiesFrom(item) || changed;
    if (changed)
        relayout();
}

// Colours both handles and all four buttons. Unlike the setters for single parts, the group
// setters here request neither layout nor repaint.
void ScrollablePane::setScrollbarFGColor(uint32_t colour)
{
    for (int part : {ePartHorzScrollbarFG, ePartVertScrollbarFG, ePartHorzZISLBtn, ePartHorzZOSRBtn, ePartVertZISUBtn,
                     ePartVertZOSDBtn})
        m_parts[part].setColor(colour);
}

void ScrollablePane::setScrollbarFGDrawMode(eDrawMode mode)
{
    for (int part : {ePartHorzScrollbarFG, ePartVertScrollbarFG, ePartHorzZISLBtn, ePartHorzZOSRBtn, ePartVertZISUBtn,
                     ePartVertZOSDBtn})
        m_parts[part].setDrawMode(mode);
}

void ScrollablePane::setScrollbarBGColor(uint32_t colour)
{
    m_parts[ePartHorzScrollbarBG].setColor(colour);
    m_parts[ePartVertScrollbarBG].setColor(colour);
}

void ScrollablePane::setScrollbarBGDrawMode(eDrawMode mode)
{
    m_parts[ePartHorzScrollbarBG].setDrawMode(mode);
    m_parts[ePartVertScrollbarBG].setDrawMode(mode);
}

void ScrollablePane::setLayout(eLayout layout)
{
    if (layout == m_eLayout)
        return;
    m_eLayout = layout;
    relayout();
}

void ScrollablePane::setVertScrollbarVisibility(eScrollBarVisibility visibility)
{
    if (visibility == m_eVertVisibility)
        return;
    m_eVertVisibility = visibility;
    relayout();
}

void ScrollablePane::setHorzScrollbarVisibility(eScrollBarVisibility visibility)
{
    if (visibility == m_eHorzVisibility)
        return;
    m_eHorzVisibility = visibility;
    relayout();
}

void ScrollablePane::setBottomRightVisibility(eScrollBarVisibility visibility)
{
    if (visibility == m_eCornerVisibility)
        return;
    m_eCornerVisibility = visibility;
    relayout();
}

void ScrollablePane::setNavButtonsPosition(eNavButtonsPosition position)
{
    if (position == m_eNavPosition)
        return;
    m_eNavPosition = position;
    relayout();
}

// The value is the gap that placeButtons leaves between buttons and track; the work area does not
// depend on it.
void ScrollablePane::setSBWorkAreaDist(int distance)
{
    setBorder(m_iButtonDistance, distance);
}

// Shared by the single-border setters and the button gap. Negative values are ignored, and an
// unchanged one costs no layout.
void ScrollablePane::setBorder(int& border, int value)
{
    if (value < 0 || value == border)
        return;
    border = value;
    relayout();
}

void ScrollablePane::setSBBordersAll(int v)
{
    if (v < 0 || std::all_of(m_sbBorders.begin(), m_sbBorders.end(), [v](int b) { return b == v; }))
        return;
    m_sbBorders.fill(v);
    relayout();
}

void ScrollablePane::setPaneBordersAll(int v)
{
    m_paneBorders.fill(v);
    relayout();
}

void ScrollablePane::setWorkAreaBordersAll(int v)
{
    m_workBorders.fill(v);
    relayout();
}

// Changes thickness only: the bar parts keep their length, while the buttons and the corner become
// squares of side w. It calls nothing on the client, so the constructor can use it.
void ScrollablePane::setScrollbarWidth(int w)
{
    for (int part : {ePartHorzScrollbarFG, ePartHorzScrollbarBG})
        m_rects[part].rb.y = m_rects[part].top() + w;
    for (int part : {ePartVertScrollbarFG, ePartVertScrollbarBG})
        m_rects[part].rb.x = m_rects[part].left() + w;
    for (int part : {ePartHorzZISLBtn, ePartHorzZOSRBtn, ePartVertZISUBtn, ePartVertZOSDBtn, ePartBottomRightArea})
        m_rects[part] = Rect(m_rects[part].left(), m_rects[part].top(), m_rects[part].left() + w,
                             m_rects[part].top() + w);
}

void ScrollablePane::setScrollbarWidthAndRecalc(int w)
{
    setScrollbarWidth(w);
    relayout();
}

void ScrollablePane::setSBHandleOffset(const Point& offset)
{
    if (offset == m_handleOffset)
        return;
    m_handleOffset = offset;
    // Only the handles depend on this offset, so a full layout is not needed.
    recalcScrollbarHandles();
    invalidateScrollablePane();
}

// Restores the settings in the order that write stores them. The parts are read in place, while
// the remaining values wait in locals until the stream has proved good, so a failed read leaves
// sizes, borders and visibility as they were. The button position, wheel mode and fine-drag
// factors are not in the record and keep their values.
bool ScrollablePane::read(QV::GP::Stream& stream)
{
    if (stream.readU32() != 1)
        return false;
    for (PanelItem& part : m_parts)
        if (!part.read(stream))
            return false;
    const int width = readBoundedS32(stream);
    const int distance = readBoundedS32(stream);
    Point handleOffset;
    handleOffset.x = readBoundedS32(stream);
    handleOffset.y = readBoundedS32(stream);
    std::array<int, 4> sb{};
    std::array<int, 4> pb{};
    std::array<int, 4> wb{};
    for (int& v : sb)
        v = readBoundedS32(stream);
    for (int& v : pb)
        v = readBoundedS32(stream);
    for (int& v : wb)
        v = readBoundedS32(stream);
    const uint32_t layout = stream.readU32();
    const uint32_t vert = stream.readU32();
    const uint32_t horz = stream.readU32();
    const uint32_t corner = stream.readU32();
    if (!isStreamGood(stream))
        return false;
    setScrollbarWidth(width);
    m_iButtonDistance = distance;
    m_handleOffset = handleOffset;
    m_sbBorders = sb;
    m_paneBorders = pb;
    m_workBorders = wb;
    // An unknown layout or visibility reads as the first one.
    m_eLayout = static_cast<eLayout>(layout <= ZoomButtons ? layout : NoButtons);
    const auto visibility = [](uint32_t value) { return static_cast<eScrollBarVisibility>(value <= Always ? value : Never); };
    m_eVertVisibility = visibility(vert);
    m_eHorzVisibility = visibility(horz);
    m_eCornerVisibility = visibility(corner);
    return true;
}

bool ScrollablePane::write(QV::GP::Stream& stream)
{
    const uint32_t version = Lib::getWriteVersion();
    // For these versions nothing at all is written and the result is false.
    if (version == 0x3000000 || version == 0x3000004 || version == 0x3000005)
        return false;
    stream.writeU32(1);
    for (PanelItem& part : m_parts)
        part.write(stream);
    // One width stands for both bars, taken from the vertical track; read applies it to both
    // through setScrollbarWidth.
    stream.writeS32(m_rects[ePartVertScrollbarBG].width());
    stream.writeS32(m_iButtonDistance);
    stream.writeS32(m_handleOffset.x);
    stream.writeS32(m_handleOffset.y);
    for (const auto* borders : {&m_sbBorders, &m_paneBorders, &m_workBorders})
        for (int v : *borders)
            stream.writeS32(v);
    stream.writeU32(m_eLayout);
    stream.writeU32(m_eVertVisibility);
    stream.writeU32(m_eHorzVisibility);
    stream.writeU32(m_eCornerVisibility);
    return isStreamGood(stream);
}

// Copies settings, not state: the origin, the work area and the shown flags stay. The caller has
// to load the pictures and run a layout afterwards.
void ScrollablePane::applyStaticDefaultSetup()
{
    const ScrollablePane* source = s_pScrollablePaneDefaultSetup;
    if (source == nullptr || source == this)
        return;
    m_iButtonDistance = source->m_iButtonDistance;
    m_fFineDragHorz = source->m_fFineDragHorz;
    m_fFineDragVert = source->m_fFineDragVert;
    m_eLayout = source->m_eLayout;
    m_eVertVisibility = source->m_eVertVisibility;
    m_eHorzVisibility = source->m_eHorzVisibility;
    m_eCornerVisibility = source->m_eCornerVisibility;
    m_eNavPosition = source->m_eNavPosition;
    m_iWheelMode = source->m_iWheelMode;
    for (int part = 0; part < eNumParts; ++part)
    {
        // The part holds no picture until it is loaded again.
        m_parts[part].setPictureID(source->m_parts[part].getPictureID(), nullptr, false);
        m_parts[part].setDrawMode(source->m_parts[part].getDrawMode());
        m_parts[part].setColor(source->m_parts[part].getColor());
    }
    m_sbBorders = source->m_sbBorders;
    setScrollbarWidth(source->m_rects[ePartVertScrollbarBG].width());
    // Runs after the copy of the single parts, so the source's vertical handle colour ends up on
    // both handles and all four buttons.
    setScrollbarFGColor(source->m_parts[ePartVertScrollbarFG].getColor());
    // A differing offset makes this ask the client for its content size and a repaint, so the
    // client must be fully constructed before the defaults are applied.
    if (source->m_handleOffset != m_handleOffset)
        setSBHandleOffset(source->m_handleOffset);
    m_paneBorders = source->m_paneBorders;
    m_workBorders = source->m_workBorders;
}

} // namespace QV::KGL::DETAIL
