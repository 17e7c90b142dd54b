// The grid list engine: construction, life cycle, geometry over the sparse size exceptions, the
// sort list and the selection helpers.
#include "kgl/src/Lists/ListControlBase_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/Application.h"
#include "uia/src/DragDropManager.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

// Turns row and column numbers into pixel positions and back for a scrolling grid, and keeps the
// state this depends on. Sizes are one standard value per direction plus sparse maps of the lines
// that differ, so totals, cell positions and hit tests walk the exceptions, not the lines. Counts,
// row selection and the sorting itself are asked of the derived class through virtual methods. A
// size change is stored first, then recalcLayout passes the new totals to the embedded form and
// invalidate asks for the redraw. After a change of the counts, onNumRowsChanged or
// onNumColumnsChanged has to run to trim the maps.
QV::UIA::DragDropFormat ListControlBase::s_hDragDropFormat = 0;

namespace
{

// The line under position p of a run of lines that each take their spacing and then their size,
// the map holding the lines whose size is not the standard one. A line ends where the next one
// begins, so the first pixel of a line is that line's, as drawn.
int gridLineAt(const std::map<int, int>& exceptions, int p, int standard, int spacing)
{
    const int pitch = standard + spacing;
    if (pitch <= 0)
        return 0;
    // Before the first exception all lines are alike and one division is enough. It truncates
    // toward zero, so a position less than one pitch before the start gives 0, not -1.
    if (exceptions.empty() || p < pitch * exceptions.begin()->first)
        return p / pitch;
    auto it = exceptions.begin();
    int a = it->first;
    // From here on a is the last exception passed and end is the position just after it; the loop
    // moves both together.
    int end = a * pitch + spacing + it->second;
    if (p < end)
        return a;
    for (++it;; ++it)
    {
        if (it == exceptions.end())
            return (a + 1) + (p - end) / pitch;
        const int b = it->first;
        const int start = end + (b - (a + 1)) * pitch;
        if (p < start)
            return (a + 1) + (p - end) / pitch;
        end = start + spacing + it->second;
        if (p < end)
            return b;
        a = b;
    }
}

// The sum of (size - standard) over the exceptions before line `before`.
int gridExtraBefore(const std::map<int, int>& exceptions, int before, int standard)
{
    int extra = 0;
    // The map is ordered by line, so the loop can stop at the first exception that is not before
    // the given line. Smaller lines count negatively: a 40 among lines of 100 adds -60.
    for (auto it = exceptions.begin(); it != exceptions.end() && it->first < before; ++it)
        extra += it->second - standard;
    return extra;
}

} // namespace

ListControlBase::ListControlBase() : ScrollablePane(getRect())
{
    // Zero stands for not yet registered: the first list registers the format and later ones share
    // the handle.
    if (s_hDragDropFormat == 0)
        s_hDragDropFormat = QV::UIA::DragDropManager::registerFormat("ListControlBase::cells");
    setSBBordersAll(0);
    setBottomRightAreaDrawMode(eDrawModeNone);
    setSelectable(true);
}

ListControlBase::~ListControlBase() = default;

uint32_t ListControlBase::getSyncMouseButtons() const
{
    return QV::UIA::Application::getSyncMouseButtons();
}

// ---- Scroll pane client and life cycle ----

bool ListControlBase::releaseMouseCapture()
{
    if (!Control::hasMouseCapture())
        return false;
    SubFormControl::releaseMouseCapture();
    return true;
}

void ListControlBase::getTotalSize(int& width, int& height) const
{
    width = getTotalWidth();
    height = getTotalHeight();
}

void ListControlBase::recalcLayout()
{
    // The pane lays itself out first and the work area is read after that. The embedded form is
    // given the size of the whole table but shows a part the size of the work area.
    ScrollablePane::recalcLayout();
    if (Form* origin = getEmbeddedForm())
    {
        origin->resize(Point(getTotalWidth(), getTotalHeight()));
        const Rect& work = getWorkArea();
        origin->setVisibleSize(Point(work.width(), work.height()));
    }
}

void ListControlBase::onInit(Form* form)
{
    // This is a copy, not a reference, so that a rectangle changed by the base class during
    // initialisation can be noticed and put back below.
    const Rect rect = getRect();
    SubFormControl::onInit(form);
    initScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    // setPosition returns at once for an unchanged rectangle, so in that case the layout has to be
    // asked for directly.
    if (rect == getRect())
        recalcLayout();
    else
        setPosition(rect);
    if (Form* origin = getEmbeddedForm())
    {
        origin->setBackgroundDrawMode(eDrawModeNone);
        origin->setResizable(true, Point(0, 0));
    }
}

void ListControlBase::setPosition(const Rect& rect)
{
    if (rect == getRect())
        return;
    // An open editor is left before the rectangle changes, while its cell still lies where the
    // editor was opened.
    leaveEditMode(false, 0, nullptr);
    SubFormControl::setPosition(rect);
    recalcLayout();
    invalidate(0);
}

void ListControlBase::invalidate(uint32_t aspects)
{
    if (getForm() != nullptr)
    {
        recalcLayout();
        invalidateScrollablePane();
    }
    Control::invalidate(aspects);
}

void ListControlBase::onDestroy()
{
    // A pending edit is dropped first so that it cannot open an editor in a list being torn down.
    // The pane is then released with the form's resource manager, before the base class runs its
    // own onDestroy.
    cancelPendingEdit();
    Form* form = getForm();
    deInitScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    SubFormControl::onDestroy();
}

QV::UIA::HCursor ListControlBase::getSIZENSCursor() const
{
    return QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_SIZE_NS];
}

QV::UIA::HCursor ListControlBase::getSIZEWECursor() const
{
    return QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_SIZE_WE];
}

QV::UIA::HCursor ListControlBase::getStandardCursor() const
{
    return QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_ARROW];
}

bool ListControlBase::fireEvent(uint32_t id, ControlEventData* data)
{
    return notifyListeners(id, data, false);
}

bool ListControlBase::fireGridEvent(uint32_t id, uint32_t uiEventID, QV::UIA::EventData* uiData, int row,
                                    int col)
{
    // The event lives on the stack for the length of the call, so a listener must not keep the
    // pointer.
    ListControlEventData event(uiEventID, uiData);
    event.setRow(row);
    event.setCol(col);
    return fireEvent(id, &event);
}

bool ListControlBase::dragDropGetData(QV::UIA::DragDropGetDataEventData* data)
{
    if (data == nullptr)
        return false;
    // The caller gets the address of a member, not a copy, so the list has to outlive any use of
    // this pointer.
    data->m_pData = &m_ownDragData;
    data->m_bFlag = false;
    return true;
}

// ---- Geometry ----

int ListControlBase::getColumnWidth(int col) const
{
    // A missing entry means the standard width, so a new standard width reaches all columns
    // without an entry.
    const auto it = m_columnWidths.find(col);
    return it != m_columnWidths.end() ? it->second : m_iStandardColumnWidth;
}

int ListControlBase::getRowHeight(int row) const
{
    const auto it = m_rowHeights.find(row);
    return it != m_rowHeights.end() ? it->second : m_iStandardRowHeight;
}

int ListControlBase::getOptimalColumnWidth(int)
{
    return m_iStandardColumnWidth;
}

int ListControlBase::boundColWidth(int col, int width) const
{
    // Ten pixels is the floor even without a configured minimum: a request for 3 gives 10, and
    // with a minimum of 40 a request for 30 gives 40.
    const int lower = std::max(getMinColumnWidth(col), 10);
    return std::max(width, lower);
}

int ListControlBase::getMinColumnWidth(int col) const
{
    const auto it = m_minColumnWidths.find(col);
    return it != m_minColumnWidths.end() ? it->second : 0;
}

void ListControlBase::setColumnWidth(int col, int width)
{
    // The map must hold just the widths that differ from the standard one, so a column set back to
    // the standard width loses its entry.
    const int w = boundColWidth(col, width);
    if (w == m_iStandardColumnWidth)
        m_columnWidths.erase(col);
    else
        m_columnWidths[col] = w;
    // Fired after the map is updated, so a listener that reads the width sees the new one. It goes
    // out even if the bounded width is the one the column already had.
    fireGridEvent(kGridEventColumnWidth, 0, nullptr, -1, col);
    recalcLayout();
    invalidate(0);
}

void ListControlBase::setRowHeight(int row, int height)
{
    // The limit comes from the virtual boundRowHeight, which by default lets any height through.
    // Unlike a column width, a new row height fires no event.
    const int h = boundRowHeight(row, height);
    if (h == m_iStandardRowHeight)
        m_rowHeights.erase(row);
    else
        m_rowHeights[row] = h;
    recalcLayout();
    invalidate(0);
}

int ListControlBase::getMaxNumCols() const
{
    // Keeps the count times the standard width within 0x3FFFFFFF; the default width of 100 allows
    // 10737418 columns. A standard width of zero or less gives 0 instead of a division by zero.
    return m_iStandardColumnWidth > 0 ? 0x3FFFFFFF / m_iStandardColumnWidth : 0;
}

int ListControlBase::getMaxNumRows() const
{
    return m_iStandardRowHeight > 0 ? 0x3FFFFFFF / m_iStandardRowHeight : 0;
}

int ListControlBase::getTotalWidth() const
{
    const int n = getNumCols();
    const int cs = getColumnSpacing();
    // Spacing lies between columns, so the one after the last is taken off again. Three columns of
    // 100 with spacing 5, the middle one set to 40, give 315 - 60 - 5 = 250.
    int total =
        n * (m_iStandardColumnWidth + cs) + gridExtraBefore(m_columnWidths, n, m_iStandardColumnWidth);
    if (n > 0)
        total -= cs;
    return total;
}

int ListControlBase::getTotalHeight() const
{
    const int m = getNumRows();
    const int ls = getLineSpacing();
    // Three rows of 20 with spacing 5 under a header of 20 give 75 + 25 - 5, and the fixed 3
    // pixels at the end make it 98. With no rows, the header and its spacing still count.
    int total = m * (m_iStandardRowHeight + ls);
    if (hasHeader())
        total += getHeaderHeight() + ls;
    total += gridExtraBefore(m_rowHeights, m, m_iStandardRowHeight);
    if (m > 0)
        total -= ls;
    return total + 3;
}

int ListControlBase::getOptimalWidth()
{
    const Rect& rect = getRect();
    const Rect& work = getWorkArea();
    // The pane's borders are what lies between the rectangle and the work area.
    int width = (work.left() - rect.left()) + (rect.right() - work.right());
    const int n = getNumCols();
    for (int col = 0; col < n; ++col)
        width += getOptimalColumnWidth(col) + (col > 0 ? getColumnSpacing() : 0);
    return width;
}

void ListControlBase::setToOptimalSize(const Point& maxSize)
{
    // The widths are set first because the totals below are computed from them.
    const int n = getNumCols();
    for (int col = 0; col < n; ++col)
        setColumnWidth(col, getOptimalColumnWidth(col));
    const Rect rect = getRect();
    const Rect work = getWorkArea();
    const int borderX = (work.left() - rect.left()) + (rect.right() - work.right());
    const int borderY = (work.top() - rect.top()) + (rect.bottom() - work.bottom());
    int w = std::min(maxSize.x, getTotalWidth() + borderX);
    int h = std::min(maxSize.y, getTotalHeight() + borderY);
    if (w != getRect().width())
        setPosition(Rect(getRect().left(), getRect().top(), getRect().left() + w, getRect().bottom()));
    if (h != getRect().height())
        setPosition(Rect(getRect().left(), getRect().top(), getRect().right(), getRect().top() + h));
    // If the limit cut one direction short, a scroll bar takes room from the other, so that side
    // grows by the bar's thickness, again up to the limit. With a limit of 300, a width of 250 and
    // a bar of 16, the list becomes 266 wide. The horizontal bar is tested after this, since the
    // widening may have removed the need for it.
    const int thickness = getPartRect(ePartVertScrollbarBG).width();
    if (isVertScrollbarShown())
    {
        w = std::min(maxSize.x, w + thickness);
        if (w != getRect().width())
            setPosition(Rect(getRect().left(), getRect().top(), getRect().left() + w, getRect().bottom()));
    }
    if (isHorzScrollbarShown())
    {
        h = std::min(maxSize.y, h + thickness);
        if (h != getRect().height())
            setPosition(Rect(getRect().left(), getRect().top(), getRect().right(), getRect().top() + h));
    }
}

Rect ListControlBase::getHeaderRect() const
{
    const Rect& work = getWorkArea();
    return Rect(work.left(), work.top(), work.right(), work.top() + getHeaderHeight());
}

Point ListControlBase::getLeftTopOffsetToControlPosition() const
{
    const Rect& work = getWorkArea();
    return Point(work.left() - getRect().left(), work.top() - getRect().top());
}

Point ListControlBase::getCellLeftTop(int row, int col) const
{
    const Point offset = getLeftTopOffsetToControlPosition();
    const int x = offset.x + col * (m_iStandardColumnWidth + getColumnSpacing()) +
                  gridExtraBefore(m_columnWidths, col, m_iStandardColumnWidth);
    const int pitch = m_iStandardRowHeight + getLineSpacing();
    int y = row * pitch;
    // Under a header the rows start one line spacing below it, and row -1 is the header itself at
    // the top. With a header of 20, rows of 20 and spacing 5, row 1 starts at 5 + 20 + 25 = 50,
    // plus the border offset.
    if (hasHeader())
        y = row >= 0 ? getLineSpacing() + getHeaderHeight() + row * pitch : 0;
    y += offset.y + gridExtraBefore(m_rowHeights, row, m_iStandardRowHeight);
    return Point(x, y);
}

Rect ListControlBase::getCellPos(int row, int col) const
{
    const Point lt = getCellLeftTop(row, col);
    const int height = hasHeader() && row == -1 ? getHeaderHeight() : getRowHeight(row);
    return Rect(lt.x, lt.y, lt.x + getColumnWidth(col), lt.y + height);
}

int ListControlBase::getRowAt(int y) const
{
    return gridLineAt(m_rowHeights, y - getLeftTopOffsetToControlPosition().y, m_iStandardRowHeight,
                      getLineSpacing());
}

int ListControlBase::getColAt(int x) const
{
    // Without columns there is nothing to hit. A position right of the last column is not caught
    // here and gives a number of getNumCols or more.
    if (getNumCols() <= 0)
        return -1;
    return gridLineAt(m_columnWidths, x - getLeftTopOffsetToControlPosition().x, m_iStandardColumnWidth,
                      getColumnSpacing());
}

std::pair<int, int> ListControlBase::getCellUnderPoint(const Point& p) const
{
    const Rect& work = getWorkArea();
    // A miss returns -1 for both parts, while a heading returns row -1 with its column, so the
    // column has to be looked at to tell them apart.
    if (work.isEmpty() || p.x < work.left() || p.x >= work.right() || p.y < work.top() ||
        p.y >= work.bottom())
        return {-1, -1};
    const Point origin = getOrigin();
    const int col = getColAt(p.x - origin.x - getRect().left());
    const bool header = hasHeader();
    const int hh = header ? getHeaderHeight() : 0;
    if (header && p.y < work.top() + hh)
        return {-1, col};
    // The header height is removed but not the spacing below it, so under a header the gap above a
    // row belongs to that row.
    int row = getRowAt(p.y - origin.y - getRect().top() - hh);
    // Row -1 is reserved for the heading, so a negative row computed from the position is moved
    // down by one to keep the two apart.
    if (header && row < 0)
        --row;
    return {row, col};
}

void ListControlBase::scrollToRow(int row)
{
    const Rect cell = getCellPos(row, 0);
    const Rect& work = getWorkArea();
    const Point origin = getOrigin();
    // The band is the visible part in list coordinates, without the header, which covers rows
    // scrolled beneath it. For a band of 20 to 100 and a cell at 110 to 130, the origin drops by
    // 30 and the cell ends at the band's lower edge.
    const int bandTop = work.top() - getRect().top() - origin.y + (hasHeader() ? getHeaderHeight() : 0);
    const int bandBottom = work.bottom() - getRect().top() - origin.y;
    int y = origin.y;
    if (cell.bottom() > bandBottom)
        y -= cell.bottom() - bandBottom;
    if (cell.top() < bandTop)
        y += bandTop - cell.top();
    setOrigin(Point(origin.x, y), false);
}

void ListControlBase::scrollToCell(int row, int col)
{
    scrollToRow(row);
    const Rect cell = getCellPos(row, col);
    const Rect& work = getWorkArea();
    Point origin = getOrigin();
    int bandRight = work.right() - getRect().left() - origin.x;
    if (cell.right() > bandRight)
        setOrigin(Point(origin.x - (cell.right() - bandRight), origin.y), false);
    // The origin is read again because the step above may have moved it. As the left edge is
    // handled last, a cell wider than the band ends up showing its left part.
    origin = getOrigin();
    const int bandLeft = work.left() - getRect().left() - origin.x;
    if (cell.left() < bandLeft)
        setOrigin(Point(origin.x + (bandLeft - cell.left()), origin.y), false);
}

void ListControlBase::onNumRowsChanged()
{
    // Call this after the count has changed. Sizes past the end are dropped so that a row added
    // later at the same index starts with the standard height; with heights for rows 2, 7 and 9
    // and 8 rows left, just 9 goes.
    const int m = getNumRows();
    while (!m_rowHeights.empty() && std::prev(m_rowHeights.end())->first >= m)
        m_rowHeights.erase(std::prev(m_rowHeights.end()));
}

void ListControlBase::onNumColumnsChanged()
{
    const int n = getNumCols();
    while (!m_columnWidths.empty() && std::prev(m_columnWidths.end())->first >= n)
        m_columnWidths.erase(std::prev(m_columnWidths.end()));
}

// ---- Sorting ----

void ListControlBase::sortColumn(int col, eSortDirection direction)
{
    leaveEditMode(false, 0, nullptr);
    // A column has at most one key, and the newest goes to the front: sorting by column 2 and then
    // by 0 leaves 0 before 2. With eSortNone the column merely loses its key.
    m_sortList.remove_if([col](const auto& key) { return static_cast<int>(key.first) == col; });
    if (direction != eSortNone)
        m_sortList.emplace_front(static_cast<unsigned>(col), direction);
    // There can be no more keys than columns, so the oldest are dropped from the back. The owner
    // then gets the whole list, even an empty one.
    const size_t limit = static_cast<size_t>(std::max(getNumCols(), 0));
    while (m_sortList.size() > limit)
        m_sortList.pop_back();
    onSortRequest(m_sortList);
}

ListControlBase::eSortDirection ListControlBase::getCurrentSortDirection(int col) const
{
    for (const auto& key : m_sortList)
        if (static_cast<int>(key.first) == col)
            return key.second;
    return eSortNone;
}

// ---- Selection helpers ----

void ListControlBase::selectRow(int row, bool selected, bool notify)
{
    // An unchanged state returns early, so the events report real changes only.
    if (getRowSelected(row) == selected)
        return;
    setRowSelected(row, selected);
    if (notify)
        fireGridEvent(selected ? kGridEventRowSelected : kGridEventRowDeselected, 0, nullptr, row, 0);
}

void ListControlBase::clearSelections(bool notify)
{
    // The row count is read again on each pass, so a listener that removes rows does not send the
    // loop past the new end.
    for (int row = 0; row < getNumRows(); ++row)
        if (getRowSelected(row))
        {
            setRowSelected(row, false);
            if (notify)
                fireGridEvent(kGridEventRowDeselected, 0, nullptr, row, 0);
        }
}

int ListControlBase::getNumSelectedRows() const
{
    int count = 0;
    const int rows = getNumRows();
    for (int row = 0; row < rows; ++row)
        count += getRowSelected(row) ? 1 : 0;
    return count;
}

bool ListControlBase::areMultipleRowsSelected() const
{
    int count = 0;
    const int rows = getNumRows();
    // Stops at the second selected row instead of counting them all.
    for (int row = 0; row < rows; ++row)
        if (getRowSelected(row) && ++count > 1)
            return true;
    return false;
}

void ListControlBase::setMouseDragMode(eMouseDragMode mode)
{
    if (mode == m_eMouseDragMode)
        return;
    // A resize mode captures the mouse so that moves beyond the list's edge still reach it;
    // eDragNone gives it back, which does nothing if the list does not hold it.
    m_eMouseDragMode = mode;
    switch (mode)
    {
    case eDragColumnResize:
        Control::setCursor(getSIZEWECursor());
        setMouseCapture();
        break;
    case eDragRowResize:
        Control::setCursor(getSIZENSCursor());
        setMouseCapture();
        break;
    case eDragNone:
        Control::setCursor(getStandardCursor());
        releaseMouseCapture();
        break;
    default:
        break;
    }
}

void ListControlBase::selectInForm()
{
    if (Form* form = getForm())
        form->onControlSelected(*this, isSelectable());
}

} // namespace QV::KGL::DETAIL
