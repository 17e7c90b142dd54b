// The grid list engine's painting (cells, headings, the drop line, child controls, scroll bars)
// and its origin form: the embedded form whose controls sit in list coordinates and move with the
// scroll origin for drawing, hit testing and coordinate translation.
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/ListControlBase_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/PictureState.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr uint32_t kGridDropLineColour = 0x80FF0000;
constexpr int kGridDropLineHeight = 3;

// Rectangles that do not meet give an inverted result, such as left 50 and right 40, which the
// callers hand to clipTo as it is.
Rect gridIntersect(const Rect& a, const Rect& b)
{
    return Rect(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::min(a.right(), b.right()),
                std::min(a.bottom(), b.bottom()));
}

Rect gridMoved(const Rect& r, int dx, int dy)
{
    return Rect(r.left() + dx, r.top() + dy, r.right() + dx, r.bottom() + dy);
}


// A region without items is described by its bounds alone: fn then runs once, or not at all when
// the bounds are empty.
template <class Fn> void gridForEachRect(const QV::GP::Region& region, Fn&& fn)
{
    if (region.getItemCount() == 0)
    {
        if (!region.getBounds().isEmpty())
            fn(region.getBounds());
        return;
    }
    for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
        fn(item->value);
}

// Right and bottom are outside: (0, 0, 10, 10) contains (9, 9) but not (10, 10).
bool gridContains(const Rect& r, int x, int y)
{
    return !r.isEmpty() && x >= r.left() && x < r.right() && y >= r.top() && y < r.bottom();
}

// The embedded form of a grid list. Its coordinates are list coordinates; a point q of the form
// shows at q + origin in the list control's own coordinates.
class OriginForm : public Form
{
public:
    // The list outlives its origin form: the sub-form control deletes the form.
    explicit OriginForm(const ListControlBase& list) : m_list(list) {}

    // Positions arrive in the list control's coordinates. Those inside the visible work area are
    // shifted to list coordinates by moved before Form sees them, so that controls scrolled out of
    // view are not hit.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        const Point o = origin();
        if (id == kEventCaptureLost && getFormContainer() != nullptr &&
            getFormContainer()->getMouseCaptureForm() == this)
            getFormContainer()->releaseMouseCapture();
        // Every event in this id range that carries data is read as MouseEventData, so it must
        // really be one.
        if (id >= 1000 && id <= 1099 && data != nullptr)
        {
            auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
            // A control holding the capture keeps getting shifted positions outside the work area
            // too, so a drag goes on past the edge.
            if (gridContains(visible(), mouse->m_iX, mouse->m_iY) || getMouseCaptureControl() != nullptr)
                return moved(id, data, mouse->m_iX, mouse->m_iY, o);
            // Outside the work area a press or move becomes a leave event, so that a control left
            // by the pointer drops its hover state and none reacts under the headings or scroll
            // bars.
            if (id == QV::UIA::kEventMouseButton || id == QV::UIA::kEventMouseMove)
            {
                QV::UIA::MouseEventData leave;
                leave.m_iX = mouse->m_iX;
                leave.m_iY = mouse->m_iY;
                leave.m_uModifiers = mouse->m_uModifiers;
                return Form::onEvent(kEventMouseLeave, &leave);
            }
            return Form::onEvent(id, data);
        }
        if (id == kEventDragDropRequest && data != nullptr)
        {
            auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
            if (!gridContains(visible(), request->m_iX, request->m_iY))
                return false;
            return moved(id, data, request->m_iX, request->m_iY, o);
        }
        if (id == kEventDragDrop)
            return false;
        if (id == kEventHintRequest && data != nullptr)
        {
            auto* hint = static_cast<HintRequestEventData*>(data);
            if (!gridContains(visible(), hint->m_iX, hint->m_iY))
                return false;
            return moved(id, data, hint->m_iX, hint->m_iY, o);
        }
        return Form::onEvent(id, data);
    }

    // The visible size is that of the list's work area, not the full extent of the form, which may
    // be larger and scrolled.
    Point getVisibleSize() const override { return Point(workArea().width(), workArea().height()); }
    void setVisibleSize(Point size) override
    {
        Form::resize(size);
        // Calls Form directly, because the override below returns early when the size is
        // unchanged.
        Form::setOptimalSize(getOptimalSize());
        invalidate(0);
    }
    void resize(Point size) override
    {
        // An unchanged size stops here, so that repeated layout causes no redraw.
        if (size == getSize())
            return;
        setOptimalSize(size);
        Form::resize(size);
        invalidate(0);
    }
    void setOptimalSize(Point size) override
    {
        if (getOptimalSize() == size)
            return;
        Form::setOptimalSize(size);
        invalidate(0);
    }

    bool getOpaqueRegion(QV::GP::Region& region) override
    {
        // An opaque form covers everything from the control's corner to the end of the work area.
        // A control at (10, 10) with a work area ending at (200, 100) gives (0, 0, 190, 90).
        if (!isTransparent())
        {
            region.clear();
            QV::GP::Region all(Rect(0, 0, workArea().right() - controlRect().left(),
                                    workArea().bottom() - controlRect().top()));
            all.copyTo(region);
            return true;
        }
        if (!Form::getOpaqueRegion(region))
            return false;
        // Form answers in list coordinates; the shift brings the region to where it shows, and the
        // cut removes what is scrolled out of view.
        region.moveBy(origin().x, origin().y);
        QV::GP::Region v(visible());
        QV::GP::Region::intersect(region, region, v);
        return !region.isEmpty();
    }

    bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) override
    {
        // Read before the base call, which might change it. Whole-form damage is passed on
        // unshifted, while partial damage is in list coordinates: at origin (0, -40), damage from
        // y 50 to 70 shows from 10 to 30.
        const bool whole = isWholeFormInvalid();
        if (!Form::getInvalidRegion(region, aspects))
            return false;
        if (!whole)
        {
            region.moveBy(origin().x, origin().y);
            QV::GP::Region v(visible());
            QV::GP::Region::intersect(region, region, v);
        }
        return true;
    }

    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override
    {
        QV::UIA::PictureState state(picture);
        // The clip must be set before the origin moves, because visible() is in control
        // coordinates.
        state.clipTo(visible());
        const Point o = origin();
        if (o == Point(0, 0))
            return Form::onDraw(picture, region);
        state.moveOrigin(o.x, o.y);
        QV::GP::Region moved;
        region.copyTo(moved);
        // The region moves against the origin, the reverse of getInvalidRegion: at origin (0,
        // -40), y 10 to 30 becomes 50 to 70 again.
        moved.moveBy(-o.x, -o.y);
        return Form::onDraw(picture, moved);
    }

    void translatePointToScreen(Point& point) const override
    {
        // Adding the origin turns list coordinates into control coordinates, which is what the
        // base translation expects; the three translations below do the same.
        point = Point(point.x + origin().x, point.y + origin().y);
        Form::translatePointToScreen(point);
    }
    void translatePointToWindow(Point& point) const override
    {
        point = Point(point.x + origin().x, point.y + origin().y);
        Form::translatePointToWindow(point);
    }
    void translateRectToScreen(Rect& rect) const override
    {
        rect = gridMoved(rect, origin().x, origin().y);
        Form::translateRectToScreen(rect);
    }
    void translateRectToWindow(Rect& rect) const override
    {
        rect = gridMoved(rect, origin().x, origin().y);
        Form::translateRectToWindow(rect);
    }
    Control* getAutomationControlUnderPoint(Point point, int& automationID) override
    {
        // Goes the other way: the point comes in control coordinates, so the origin is subtracted.
        return Form::getAutomationControlUnderPoint(Point(point.x - origin().x, point.y - origin().y),
                                                    automationID);
    }

private:
    // The work area in the list control's own coordinates.
    Rect visible() const { return gridMoved(workArea(), -controlRect().left(), -controlRect().top()); }
    // x and y refer to fields inside data, so Form sees the shifted position. They are restored
    // afterwards, since the caller goes on using the same event: at origin (0, -40), y 10 becomes
    // 50 for the call and then 10 again.
    bool moved(uint32_t id, QV::UIA::EventData* data, int32_t& x, int32_t& y, Point o)
    {
        const int32_t savedX = x;
        const int32_t savedY = y;
        x -= o.x;
        y -= o.y;
        const bool result = Form::onEvent(id, data);
        x = savedX;
        y = savedY;
        return result;
    }

    const Rect& workArea() const { return m_list.getWorkArea(); }
    Point origin() const { return m_list.getOrigin(); }
    const Rect& controlRect() const { return m_list.getRect(); }

    // Origin and rectangles are read from the list at each use, so scrolling needs no update of
    // this form.
    const ListControlBase& m_list;
};

} // namespace

Form* ListControlBase::onCreateEmbeddedForm()
{
    return new OriginForm(*this);
}

bool ListControlBase::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    const Rect& rect = getRect();
    const Rect& work = getWorkArea();
    const bool header = hasHeader();
    // The band is the heading plus one line spacing; cells and child controls are clipped below
    // it, so scrolled rows do not run into the headings.
    const int band = header ? getHeaderHeight() + getLineSpacing() : 0;
    const Rect cells(work.left(), work.top() + band, work.right(), work.bottom());
    const Rect heading(work.left(), work.top(), work.right(), work.top() + band);
    const Point o = getOrigin();
    gridForEachRect(region,
                    [&](const Rect& r)
                    {
                        // From the picture's coordinates to list coordinates: with the control at
                        // (10, 10) and origin (0, -40), (10, 30, 110, 50) becomes (0, 60, 100,
                        // 80).
                        const Rect listRect = gridMoved(r, -rect.left() - o.x, -rect.top() - o.y);
                        {
                            // Each pass has its own PictureState, so its clip and origin end with
                            // the block. The clip comes first, because r and cells are not in list
                            // coordinates.
                            QV::UIA::PictureState state(picture);
                            state.clipTo(gridIntersect(r, cells));
                            state.moveOrigin(rect.left() + o.x, rect.top() + o.y);
                            drawArea(picture, listRect);
                        }
                        {
                            // Child controls come after the cells, so they lie on top. The scroll
                            // origin is not applied here, because OriginForm::onDraw adds it.
                            QV::UIA::PictureState state(picture);
                            state.clipTo(gridIntersect(r, cells));
                            QV::GP::Region one(r);
                            SubFormControl::onDraw(picture, one);
                        }
                        if (header)
                        {
                            QV::UIA::PictureState state(picture);
                            state.clipTo(gridIntersect(r, heading));
                            // Without the scroll origin the headings stay in place vertically;
                            // drawHeadings adds the horizontal part itself.
                            state.moveOrigin(rect.left(), rect.top());
                            drawHeadings(picture, listRect);
                        }
                    });
    // Comes last, so that the scroll bars are not painted over by cells or headings.
    drawScrollablePane(picture, region);
    return true;
}

void ListControlBase::drawArea(QV::UIA::Picture& picture, const Rect& r)
{
    const int n = getNumRows();
    const int m = getNumCols();
    // Also keeps the clamps below valid, which need an upper bound of at least 0.
    if (n <= 0 || m <= 0)
        return;
    const int hh = hasHeader() ? getHeaderHeight() : 0;
    // Only cells touched by r are drawn. Lookups beyond the grid are brought to the nearest row or
    // column, and the heading height is taken off before a row is looked up.
    const int firstCol = std::clamp(getColAt(r.left()), 0, m - 1);
    const int lastCol = std::clamp(getColAt(r.right()), 0, m - 1);
    const int firstRow = std::clamp(getRowAt(r.top() - hh), 0, n - 1);
    const int lastRow = std::clamp(getRowAt(r.bottom() - hh), 0, n - 1);
    // In list coordinates this is the control's left edge: at origin x -30 it is 30, which shows
    // at 0, so the drop line spans the control however far it is scrolled.
    const int left = -getOrigin().x;
    const int width = getRect().width();
    for (int row = firstRow; row <= lastRow; ++row)
    {
        drawListRow(picture, row, firstCol, lastCol);
        // The line lies across the row boundary: for a row starting at 40 it fills 38 to 40. For a
        // row at 0 the limit keeps it from starting above the list.
        if (row == m_iDropIndicatorRow)
            picture.fillArea(left, std::max(getCellPos(row, firstCol).top() - 2, 0), width,
                             kGridDropLineHeight, kGridDropLineColour);
    }
    // A drop after the last row has the index n, which the loop does not reach; with the last row
    // ending at 200 the line starts at 199.
    if (m_iDropIndicatorRow == n)
        picture.fillArea(left, getCellPos(n - 1, firstCol).bottom() - 1, width, kGridDropLineHeight,
                         kGridDropLineColour);
}

void ListControlBase::drawListRow(QV::UIA::Picture& picture, int row, int firstCol, int lastCol)
{
    for (int col = firstCol; col <= lastCol; ++col)
        drawCell(picture, row, col);
}

void ListControlBase::drawCell(QV::UIA::Picture& picture, int row, int col)
{
    // The cell being edited is left out, because the editor control shows in its place.
    if (m_bInEditMode && row == m_iEditRow && col == m_iEditCol)
        return;
    const Rect rect = getCellPos(row, col);
    QV::UIA::PictureState state(picture);
    // Clipped so that a cell cannot paint over its neighbours; drawListCell then works from (0, 0)
    // of its own cell.
    state.clipTo(rect);
    state.moveOrigin(rect.left(), rect.top());
    drawListCell(picture, row, col, Rect(0, 0, rect.width(), rect.height()));
}

void ListControlBase::drawHeadings(QV::UIA::Picture& picture, const Rect& r)
{
    const int m = getNumCols();
    if (!hasHeader() || m <= 0)
        return;
    const int hh = getHeaderHeight();
    const int top = getLeftTopOffsetToControlPosition().y;
    // Adding the origin gives the control position of the damage; if it starts below the headings,
    // there is nothing to draw.
    if (r.top() + getOrigin().y >= top + hh)
        return;
    const int first = std::clamp(getColAt(r.left()), 0, m - 1);
    const int last = std::clamp(getColAt(r.right()), 0, m - 1);
    const int ox = getOrigin().x;
    for (int col = first; col <= last; ++col)
    {
        const Rect cell = getCellPos(0, col);
        // Headings scroll sideways with their columns but not up or down: a column at 100 to 180
        // with origin x -30 is headed at 70 to 150.
        drawHeaderCell(picture, col, Rect(cell.left() + ox, top, cell.right() + ox, top + hh));
    }
}

bool ListControlBase::getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const
{
    const bool result = SubFormControl::getInvalidRegion(region, aspects);
    // An empty control has nothing to repaint, so the region is cleared, while the base's result
    // is still returned.
    if (getRect().isEmpty())
    {
        region.clear();
        return result;
    }
    QV::GP::Region bounds(getRect());
    QV::GP::Region::intersect(region, region, bounds);
    return result;
}

} // namespace QV::KGL::DETAIL
