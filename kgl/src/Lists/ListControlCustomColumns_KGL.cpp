// User-arranged grid columns: showing, hiding, moving, heading drags and the layout text.
#include "kgl/src/Lists/ListControlCustomColumns_KGL.h"

#include "foundation/Log.h"
#include "uia/src/DragDropData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Lets the user show, hide and reorder grid columns on top of a fixed set of data columns. m_order
// holds the data columns in arranged order, with the width a hidden one gets back or 0 for a shown
// one; m_columnMap is derived from it and maps view columns to data columns. The inherited widths
// and sort keys go by view column, so each rearrangement first turns them into data columns and
// afterwards back into the new view numbers. Heading drags enter through fireEvent, are followed
// in onEvent and end in moveColumn. getSettings and setSettings carry the arrangement as text.
constexpr uint32_t kColumnDropMarkerColour = 0x80FF0000;
constexpr int kColumnDropMarkerWidth = 3;
constexpr int kColumnEdgeZone = 16;
constexpr int kColumnEdgeStep = 20;

} // namespace

ListControlCustomColumns::ListControlCustomColumns(int numDataColumns)
    : m_iNumDataColumns(std::max(numDataColumns, 0))
{
    generateDefaultMap();
}

ListControlCustomColumns::~ListControlCustomColumns() = default;

void ListControlCustomColumns::generateDefaultMap()
{
    // Starts with each data column once, shown, in data order. With three data columns both lists
    // read 0, 1, 2.
    m_order.clear();
    for (int i = 0; i < m_iNumDataColumns; ++i)
        m_order.push_back({i, 0});
    regenerateColumnMap();
}

void ListControlCustomColumns::regenerateColumnMap()
{
    // Has to run after a change to which entries are hidden or to their order, since lookups go
    // through the map. If data column 1 of 0, 1, 2 is hidden, the map becomes 0, 2 and view column
    // 1 stands for data column 2.
    m_columnMap.clear();
    for (const tHideInfo& info : m_order)
        if (info.m_iHiddenWidth == 0)
            m_columnMap.push_back(info.m_iDataColumn);
}

std::vector<ListControlCustomColumns::tHideInfo>::iterator
ListControlCustomColumns::getHideInfoIt(int dataCol)
{
    return std::find_if(m_order.begin(), m_order.end(),
                        [dataCol](const tHideInfo& info) { return info.m_iDataColumn == dataCol; });
}

int ListControlCustomColumns::getViewColumn(int dataCol) const
{
    // A hidden or unknown data column gives -1. The search runs over the shown columns, so its
    // cost grows with their number.
    const auto it = std::find(m_columnMap.begin(), m_columnMap.end(), dataCol);
    return it == m_columnMap.end() ? -1 : static_cast<int>(it - m_columnMap.begin());
}

int ListControlCustomColumns::getDataColumn(int viewCol) const
{
    // View numbers outside the map give -1, which setSettings uses to skip sort keys that point
    // nowhere.
    if (viewCol < 0 || viewCol >= static_cast<int>(m_columnMap.size()))
        return -1;
    return m_columnMap[static_cast<size_t>(viewCol)];
}

void ListControlCustomColumns::putWidth(int viewCol, int width)
{
    // Writes the map directly: unlike setColumnWidth it applies no lower bound, fires no event and
    // asks for no layout, so the caller has to do the layout and redraw. Standard widths stay out
    // of the map, as the base class expects.
    if (width == m_iStandardColumnWidth)
        m_columnWidths.erase(viewCol);
    else
        m_columnWidths[viewCol] = width;
}

namespace
{

// Widths and sort keys by data column, taken before the view order changes and put back after,
// so that both follow their columns whatever moved.
struct ColumnKeep
{
    std::map<int, int> widths;
    std::vector<std::pair<int, ListControlBase::eSortDirection>> sorts;
};

} // namespace

int ListControlCustomColumns::enableColumn(int dataCol, bool show)
{
    if (dataCol < 0 || dataCol >= m_iNumDataColumns)
        return 0;
    if (isColumnEnabled(dataCol) == show)
        return 0;
    // The last shown column cannot be hidden, so the map does not become empty. The return value
    // is 1 for a change and 0 for a refused or needless call.
    if (!show && m_columnMap.size() <= 1)
        return 0;
    const auto it = getHideInfoIt(dataCol);
    if (it == m_order.end())
        return 0;
    // Taken while the old map is still valid; after regenerateColumnMap the view numbers mean
    // other columns. Indexing the map this way needs getNumCols to be no larger than the map.
    ColumnKeep keep;
    const int before = getNumCols();
    for (int v = 0; v < before; ++v)
        keep.widths[m_columnMap[static_cast<size_t>(v)]] = getColumnWidth(v);
    for (const auto& [view, direction] : m_sortList)
        if (static_cast<int>(view) < before)
            keep.sorts.emplace_back(m_columnMap[view], direction);
    if (show)
    {
        // The remembered width comes back and the entry is set to 0, which marks it as shown. A
        // column of 120 that was hidden and is shown again is 120 wide.
        keep.widths[dataCol] = it->m_iHiddenWidth;
        it->m_iHiddenWidth = 0;
    }
    else
    {
        // At least 1 is stored, because 0 would mean shown. The column's sort key goes too, since
        // a hidden column has no view number to sort by.
        it->m_iHiddenWidth = std::max(keep.widths[dataCol], 1);
        keep.sorts.erase(std::remove_if(keep.sorts.begin(), keep.sorts.end(),
                                        [dataCol](const auto& key) { return key.first == dataCol; }),
                         keep.sorts.end());
    }
    regenerateColumnMap();
    const int after = getNumCols();
    // The larger of both counts is cleared, so that no width is left under a view number that now
    // means another column or none.
    for (int v = 0; v < std::max(before, after); ++v)
        m_columnWidths.erase(v);
    for (int v = 0; v < after; ++v)
        putWidth(v, keep.widths[m_columnMap[static_cast<size_t>(v)]]);
    m_sortList.clear();
    for (const auto& [data, direction] : keep.sorts)
        m_sortList.emplace_back(static_cast<unsigned>(getViewColumn(data)), direction);
    onNumColumnsChanged();
    recalcLayout();
    invalidate(0);
    return 1;
}

int ListControlCustomColumns::moveColumn(int from, int to)
{
    // The target is a gap, not a column: gap 0 lies before the first column and gap n after the
    // last, hence to may equal n while from may not.
    const int n = getNumCols();
    if (to < 0 || from == to || to > n || from < 0 || from >= n)
        return 0;
    ColumnKeep keep;
    for (int v = 0; v < n; ++v)
        keep.widths[m_columnMap[static_cast<size_t>(v)]] = getColumnWidth(v);
    for (const auto& [view, direction] : m_sortList)
        if (static_cast<int>(view) < n)
            keep.sorts.emplace_back(m_columnMap[view], direction);
    const int moved = m_columnMap[static_cast<size_t>(from)];
    const bool right = from < to;
    // Taking the column out moves everything to its right down by one, so a move to the right
    // lands one lower. Moving A in A B C D from 0 to gap 3 lands at 2 and gives B C A D.
    const int landing = right ? to - 1 : to;
    m_columnMap.erase(m_columnMap.begin() + from);
    m_columnMap.insert(m_columnMap.begin() + landing, moved);
    // The order keeps hidden entries where they were relative to the shown ones around them.
    const tHideInfo entry = *getHideInfoIt(moved);
    // The entry was copied first because erasing destroys it, and its neighbours are looked up
    // afresh because erase and insert make older iterators invalid.
    m_order.erase(getHideInfoIt(moved));
    // To the right the entry goes directly behind its new left neighbour, to the left directly
    // before its new right neighbour. With h hidden in A h B C, moving A to gap 2 gives h B A C,
    // while moving C to gap 0 gives C A h B.
    if (right || landing + 1 >= n)
    {
        const int previous = m_columnMap[static_cast<size_t>(landing - 1 >= 0 ? landing - 1 : 0)];
        if (landing == 0)
            m_order.insert(m_order.begin(), entry);
        else
            m_order.insert(getHideInfoIt(previous) + 1, entry);
    }
    else
        m_order.insert(getHideInfoIt(m_columnMap[static_cast<size_t>(landing + 1)]), entry);
    // Widths and sort keys go back under the new view numbers. Neither layout nor redraw happens
    // here; columnDropReceive brings both about through invalidate.
    for (int v = 0; v < n; ++v)
        putWidth(v, keep.widths[m_columnMap[static_cast<size_t>(v)]]);
    m_sortList.clear();
    for (const auto& [data, direction] : keep.sorts)
        m_sortList.emplace_back(static_cast<unsigned>(getViewColumn(data)), direction);
    return 1;
}

void ListControlCustomColumns::getSettings(std::string& text) const
{
    std::ostringstream out;
    // The text is the number of entries, then a data column and a width for each, negative for a
    // hidden one. "3 0 100 2 -80 1 60" means column 0 at 100, column 2 hidden with 80 to come back
    // to, and column 1 at 60.
    out << m_order.size() << ' ';
    int view = 0;
    for (const tHideInfo& info : m_order)
    {
        out << info.m_iDataColumn << ' ';
        // The view number advances on shown entries alone, which keeps it in step with
        // m_columnMap.
        if (info.m_iHiddenWidth == 0)
            out << getColumnWidth(view++) << ' ';
        else
            out << -info.m_iHiddenWidth << ' ';
    }
    text = out.str();
}

bool ListControlCustomColumns::setSettings(const std::string& text)
{
    // The whole text is parsed and checked into local lists before any member changes, so a
    // refused text leaves the present layout as it was.
    std::vector<long long> numbers;
    std::istringstream in(text);
    std::string token;
    bool wellFormed = true;
    while (in >> token)
    {
        size_t used = 0;
        long long value = 0;
        try
        {
            value = std::stoll(token, &used);
        }
        catch (...)
        {
            used = 0;
        }
        // used has to cover the whole token, so "12x" is refused, as is a token that made stoll
        // throw. The range limit lets later negation and conversion to int work without overflow.
        if (used != token.size() || value < -0x3FFFFFFF || value > 0x3FFFFFFF)
        {
            wellFormed = false;
            break;
        }
        numbers.push_back(value);
    }
    std::vector<tHideInfo> order;
    std::vector<int> widths;
    if (wellFormed && !numbers.empty())
    {
        const long long count = numbers[0];
        // The count is bounded before it is doubled, and the list must hold exactly one number
        // plus two per column. A data column named twice is refused below.
        wellFormed =
            count >= 0 && count <= m_iNumDataColumns && numbers.size() == static_cast<size_t>(1 + 2 * count);
        std::vector<bool> named(static_cast<size_t>(m_iNumDataColumns), false);
        for (long long k = 0; wellFormed && k < count; ++k)
        {
            const long long data = numbers[static_cast<size_t>(1 + 2 * k)];
            const long long width = numbers[static_cast<size_t>(2 + 2 * k)];
            if (data < 0 || data >= m_iNumDataColumns || named[static_cast<size_t>(data)])
            {
                wellFormed = false;
                break;
            }
            named[static_cast<size_t>(data)] = true;
            // A negative width hides the column and keeps the amount: -80 becomes a hidden width
            // of 80. Zero and positive widths both mean shown, and just those enter widths, so
            // that list runs by view column.
            order.push_back({static_cast<int>(data), width > 0 ? 0 : static_cast<int>(-width)});
            if (width >= 0)
                widths.push_back(static_cast<int>(width));
        }
        // The columns the text does not name follow, shown, in data order.
        for (int data = 0; wellFormed && data < m_iNumDataColumns; ++data)
            if (!named[static_cast<size_t>(data)])
            {
                order.push_back({data, 0});
                widths.push_back(0);
            }
        // At least one column stays shown.
        if (wellFormed && std::none_of(order.begin(), order.end(),
                                       [](const tHideInfo& i) { return i.m_iHiddenWidth == 0; }))
            wellFormed = false;
    }
    if (!wellFormed)
    {
        // At most 200 characters are logged, so a long damaged text does not flood the log.
        Log::warnf("kgl/src/Lists/ListControlCustomColumns_KGL: column layout text refused: \"%s\"",
                   text.substr(0, 200).c_str());
        return false;
    }
    // Sort keys are turned into data columns while the old map still holds; both branches below
    // replace it.
    std::vector<std::pair<int, eSortDirection>> sorts;
    for (const auto& [view, direction] : m_sortList)
        if (const int data = getDataColumn(static_cast<int>(view)); data >= 0)
            sorts.emplace_back(data, direction);
    m_sortList.clear();
    if (numbers.empty())
    {
        // Every column shown in data order, each keeping its width.
        std::map<int, int> widthOf;
        int view = 0;
        // Widths are collected by data column before the sort, because view numbers follow the old
        // order. A hidden column contributes its remembered width.
        for (tHideInfo& info : m_order)
        {
            widthOf[info.m_iDataColumn] =
                info.m_iHiddenWidth != 0 ? info.m_iHiddenWidth : getColumnWidth(view++);
            info.m_iHiddenWidth = 0;
        }
        std::sort(m_order.begin(), m_order.end(),
                  [](const tHideInfo& a, const tHideInfo& b) { return a.m_iDataColumn < b.m_iDataColumn; });
        regenerateColumnMap();
        for (int v = 0; v < getNumCols(); ++v)
            putWidth(v, widthOf[m_columnMap[static_cast<size_t>(v)]]);
    }
    else
    {
        m_order = std::move(order);
        regenerateColumnMap();
        // A width of 0 keeps the column's present width.
        for (int v = 0; v < getNumCols() && v < static_cast<int>(widths.size()); ++v)
            if (widths[static_cast<size_t>(v)] > 0)
                putWidth(v, widths[static_cast<size_t>(v)]);
    }
    // Drops widths beyond the new column count. Sort keys are then put back under the new view
    // numbers, and those of columns now hidden fall away.
    onNumColumnsChanged();
    for (const auto& [data, direction] : sorts)
        if (const int view = getViewColumn(data); view >= 0)
            m_sortList.emplace_back(static_cast<unsigned>(view), direction);
    // The owner is asked to sort again, as the keys may have been renumbered or dropped.
    refreshSorting();
    recalcLayout();
    invalidate(0);
    return true;
}

bool ListControlCustomColumns::checkInvariants() const
{
    // Checks that the shown entries of m_order, read in order, match m_columnMap one for one, that
    // no hidden entry is in the map and that the map has nothing left over. A list without data
    // columns gives false.
    if (m_columnMap.empty() || m_order.empty())
        return false;
    int view = 0;
    for (const tHideInfo& info : m_order)
    {
        if (info.m_iHiddenWidth == 0)
        {
            if (view >= static_cast<int>(m_columnMap.size()) ||
                m_columnMap[static_cast<size_t>(view)] != info.m_iDataColumn)
                return false;
            ++view;
        }
        else if (getViewColumn(info.m_iDataColumn) != -1)
            return false;
    }
    return view == static_cast<int>(m_columnMap.size());
}

// ---- Heading drags ----

bool ListControlCustomColumns::fireEvent(uint32_t id, ControlEventData* data)
{
    if (id == kGridEventDragStart && data != nullptr)
    {
        const auto* grid = static_cast<const ListControlEventData*>(data);
        // Row -1 is a heading, so the start of its drag is kept here and not passed to listeners;
        // drags from ordinary rows go on to the base class. The cast relies on this event id
        // coming with a ListControlEventData.
        if (grid->getRow() == -1)
        {
            columnDragRequest(*grid);
            return false;
        }
    }
    return ListControlDefImpl::fireEvent(id, data);
}

bool ListControlCustomColumns::columnDragRequest(const ListControlEventData& data)
{
    if (data.getRow() != -1)
        return false;
    m_iDragColumn = data.getCol();
    return true;
}

void ListControlCustomColumns::columnDropRequest(QV::UIA::DragDropRequestEventData* data)
{
    // Cleared first, so scrolling stops once the pointer leaves the edge zones, and also when
    // there is no data.
    m_iAutoScrollStepX = 0;
    m_iAutoScrollStepY = 0;
    if (data == nullptr)
        return;
    data->m_pTarget = this;
    const int n = getNumCols();
    int drop = -1;
    if (n > 0)
    {
        // The gap nearest the pointer: the right half of a column drops after it, so a column can
        // be moved to the last place too.
        const int listX = data->m_iX - getRect().left() - getOrigin().x;
        // The clamp makes a pointer past the last column count as being over it. For a column from
        // 105 to 205, position 160 is past the middle at 155 and gives the gap after it, while 155
        // still gives the gap before.
        const int col = std::clamp(getColAt(listX), 0, n - 1);
        const Rect cell = getCellPos(0, col);
        drop = listX > cell.left() + cell.width() / 2 ? col + 1 : col;
    }
    // Redraws when the gap changes, not on every pointer move.
    if (drop != m_iDropColumn)
    {
        m_iDropColumn = drop;
        invalidate(0);
    }
    const Rect& r = getRect();
    if (!r.isEmpty() && data->m_iX >= r.left() && data->m_iX < r.right() && data->m_iY >= r.top() &&
        data->m_iY < r.bottom())
    {
        // The step grows toward the edge: 4 pixels inside the left edge gives 16, and on the edge
        // 20. On the right the same distances give negative steps.
        if (data->m_iX < r.left() + kColumnEdgeZone)
            m_iAutoScrollStepX = r.left() - data->m_iX + kColumnEdgeStep;
        if (data->m_iX > r.right() - kColumnEdgeZone)
            m_iAutoScrollStepX = r.right() - data->m_iX - kColumnEdgeStep;
    }
}

void ListControlCustomColumns::columnDropReceive()
{
    // With no gap chosen m_iDropColumn is -1 and moveColumn refuses, so the drop changes nothing.
    // Both members are reset in either case, which ends the column drag.
    moveColumn(m_iDragColumn, m_iDropColumn);
    m_iDragColumn = -1;
    m_iDropColumn = -1;
    invalidate(0);
}

bool ListControlCustomColumns::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Drag events are taken over while a heading is being dragged; without one they go to the base
    // class, which handles its own drags. After a drop the drag column is -1 again, so a later
    // finish event goes there too.
    if (m_iDragColumn == -1 || id < QV::UIA::kEventDragRequest || id > QV::UIA::kEventDragFinished)
        return ListControlDefImpl::onEvent(id, data);
    switch (id)
    {
    case QV::UIA::kEventDragRequest:
        columnDropRequest(static_cast<QV::UIA::DragDropRequestEventData*>(data));
        break;
    case QV::UIA::kEventDragReceive:
        releaseMouseCapture();
        columnDropReceive();
        break;
    case QV::UIA::kEventDragGetData:
        releaseMouseCapture();
        break;
    case QV::UIA::kEventDragLeave:
        // Just the marker goes away. The dragged column is kept, so the drag can come back over
        // the list and carry on.
        m_iDropColumn = -1;
        invalidate(0);
        break;
    default:
        // Any other drag event in the range, such as the finish without a drop here, ends the
        // column drag and clears the marker.
        releaseMouseCapture();
        m_iDragColumn = -1;
        m_iDropColumn = -1;
        invalidate(0);
        break;
    }
    return true;
}

bool ListControlCustomColumns::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    // The grid is drawn first so that the marker lies on top of it.
    const bool result = ListControlDefImpl::onDraw(picture, region);
    const int n = getNumCols();
    if (n < 1 || m_iDropColumn == -1)
        return result;
    const Rect& rect = getRect();
    // The gap after the last column has no cell to take a left edge from, so the marker goes just
    // inside that column's right edge: a column ending at 250 gets it from 247 to 250.
    const int listLeft = m_iDropColumn < n ? getCellPos(0, m_iDropColumn).left()
                                           : getCellPos(0, n - 1).right() - kColumnDropMarkerWidth;
    const int x = rect.left() + getOrigin().x + listLeft;
    // Each update rectangle, within the work area, gets its part of the marker.
    const Rect& work = getWorkArea();
    const auto drawUnder = [&](const Rect& r)
    {
        const Rect clip(std::max({r.left(), work.left(), x}), std::max(r.top(), work.top()),
                        std::min({r.right(), work.right(), x + kColumnDropMarkerWidth}),
                        std::min({r.bottom(), work.bottom(), rect.bottom()}));
        if (!clip.isEmpty())
            picture.fillArea(clip.left(), clip.top(), clip.width(), clip.height(), kColumnDropMarkerColour);
    };
    // A region without items is described by its bounds alone, so the marker is clipped against
    // those; otherwise the loop below clips it against each item.
    if (region.getItemCount() == 0)
        drawUnder(region.getBounds());
    for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
        drawUnder(item->value);
    return result;
}

} // namespace QV::KGL::DETAIL
