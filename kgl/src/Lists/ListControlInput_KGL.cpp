// The simple list's drawing, hit tests, mouse gestures, drag and drop and in-place editing.
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/Hit_KGL.h"
#include "kgl/src/Lists/InPlaceEditor_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "uia/src/CursorManager.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cstring>

namespace QV::KGL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr uint32_t kListDropColour = 0x80FF0000;
constexpr int kListEdgeZone = 16;
// The step is 20 at the very edge and one less for each pixel inwards, down to 5 at 15 pixels, the
// last place inside the zone. It must stay at least as large as the zone is deep, or the step
// would reach zero and change sign within it.
constexpr int kListEdgeStep = 20;

Rect listIntersect(const Rect& a, const Rect& b)
{
    return Rect(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::min(a.right(), b.right()),
                std::min(a.bottom(), b.bottom()));
}

// The largest length not above `limit` that ends at a character boundary.
size_t listBoundaryAtMost(const char* text, size_t length, size_t limit)
{
    if (limit >= length)
        return length;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the limit steps back until it stands on
    // the first byte of a character. For "a" followed by a two-byte character and limit 2, text[2]
    // is a continuation byte and text[1] is not, so 1 is returned.
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return limit;
}

} // namespace

const char* ListControl::fitText(const Font* font, const char* text, int room, std::array<char, 256>& buffer)
{
    if (text == nullptr)
        text = "";
    const size_t length = listBoundaryAtMost(text, std::strlen(text), buffer.size() - 1);
    std::memcpy(buffer.data(), text, length);
    buffer[length] = '\0';
    if (font == nullptr || font->getStringWidth(buffer.data(), static_cast<int32_t>(length)) <= room)
        return buffer.data();
    // Character starts, so that the cut never splits a character.
    std::array<uint16_t, 256> starts{};
    size_t count = 0;
    for (size_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(buffer[i]) & 0xC0) != 0x80)
            starts[count++] = static_cast<uint16_t>(i);
    // With k characters kept (k < count) the candidate is those characters and "~"; the widths
    // grow with k, so the largest k that fits is searched by halves.
    auto widthWith = [&](size_t kept)
    {
        const size_t bytes = kept < count ? starts[kept] : length;
        std::array<char, 257> trial{};
        std::memcpy(trial.data(), buffer.data(), bytes);
        trial[bytes] = '~';
        return font->getStringWidth(trial.data(), static_cast<int32_t>(bytes + 1));
    };
    size_t lo = 0; // "~" alone is drawn even when it does not fit
    size_t hi = count > 0 ? count - 1 : 0;
    while (lo < hi)
    {
        // Rounding up is what ends the loop: with lo 1 and hi 2, rounding down would give 1 again
        // and lo would not move. Six characters and a mark of 10 pixels each in a room of 35 try 3
        // (40, too wide), 1 (20) and 2 (30), which leaves two characters and the mark.
        const size_t mid = (lo + hi + 1) / 2;
        if (widthWith(mid) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    const size_t bytes = lo < count ? starts[lo] : length;
    buffer[bytes] = '~';
    buffer[bytes + 1] = '\0';
    return buffer.data();
}

Rect ListControl::rowsArea() const
{
    Rect area = getDrawArea();
    area.lt.y += headerHeight();
    return area;
}

// ---- Drawing ----

void ListControl::onDraw(QV::UIA::Picture& picture)
{
    const Rect& rect = getRect();
    if ((getBackgroundColor() >> 24) != 0)
        picture.fillArea(rect.left(), rect.top(), rect.width(), rect.height(), getBackgroundColor());
    ScrollablePaneControl::onDraw(picture);
    // The caller's clip and origin are saved here and put back at the end, since the clip is
    // changed twice below.
    const bool wasClipping = picture.isClipping();
    const Rect savedClip = picture.getClipRect();
    const Point savedOrigin = picture.getOrigin();
    const Rect area = getDrawArea();
    const Rect clip = wasClipping ? listIntersect(area, savedClip) : area;
    picture.setClipRect(clip);
    if (!m_bHeaderHidden)
        drawHeader(picture, area);
    // The clip shrinks to the rows area once the header is drawn; otherwise a partly scrolled row
    // would paint over the header.
    const Rect rows = listIntersect(rowsArea(), clip);
    picture.setClipRect(rows);
    const int line = getLineHeight();
    const int x = area.left() + getScrollOffset().x;
    const int firstTop = rowsArea().top() + getScrollOffset().y;
    if (line > 0 && firstTop <= rows.bottom())
    {
        // Only rows that reach into the rows area are visited.
        const int first = std::max(0, (rows.top() - firstTop) / line - 1);
        for (int row = first; row < getNumEntries(); ++row)
        {
            const int y = firstTop + row * line;
            if (y > rows.bottom())
                break;
            if (y + line >= rows.top())
                drawLine(picture, x, y, row, rows);
            if (y + line > rows.bottom())
                break;
        }
    }
    drawRubberBand(picture);
    picture.setOrigin(savedOrigin);
    if (wasClipping)
        picture.setClipRect(savedClip);
    else
        picture.resetClipRect();
}

void ListControl::drawHeader(QV::UIA::Picture& picture, const Rect& clip)
{
    const Font* font = m_header.getFont();
    if (font == nullptr)
        return;
    const Rect& area = getDrawArea();
    const int height = m_header.getItemHeight();
    int x = area.left() + getScrollOffset().x;
    // One buffer serves all the titles: fitText returns a pointer into it, so each title must be
    // drawn before the next is fitted.
    std::array<char, 256> buffer{};
    for (int c = 0; c < kColumns; ++c)
    {
        const int w = m_columnWidths[static_cast<size_t>(c)];
        // A negative width hides a column and takes no room; a width of zero draws no title but
        // still moves x on by the spacing. The hit tests must follow the same rule, or clicks
        // would miss what is shown.
        if (w < 0)
            continue;
        const Rect cell(x, area.top(), x + w, area.top() + height);
        if (w > 0 && cell.overlaps(clip))
        {
            const char* title = fitText(font, m_columnTitles[static_cast<size_t>(c)].c_str(), w, buffer);
            m_header.PanelItem::draw(picture, cell, 0, cell);
            m_header.drawText(picture, cell, cell, title, false, 0);
        }
        x += w + m_iColumnSpacing;
    }
}

void ListControl::drawLine(QV::UIA::Picture& picture, int x, int y, int row, const Rect& clip)
{
    const Entry& entry = *m_rows[static_cast<size_t>(row)];
    const int h = getLineHeight() - m_iLineSpacing;
    const int lineWidth = getLineWidth();
    auto fills = [&]
    {
        if (entry.m_bHighlighted)
            picture.fillArea(x, y, lineWidth, h, m_uHighlightColor);
        if (entry.m_bSelected)
            picture.fillArea(x, y, lineWidth, h, m_uSelectionColor);
    };
    // The fills go either under the cells here or over them near the end of the method, where an
    // opaque colour would hide the text.
    if (m_bFillUnderCells)
        fills();
    int cx = x;
    bool first = true;
    std::array<char, 256> buffer{};
    for (int c = 0; c < kColumns; ++c)
    {
        const int w = m_columnWidths[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        if (cx >= clip.right())
            break;
        // The icons share the first shown column: a width of 100 with 36 pixels of icons leaves 64
        // for text.
        const int room = first ? w - getIconsWidth() : w;
        first = false;
        if (cx + w + m_iColumnSpacing >= clip.left())
        {
            // The editor control stands over the edited cell, so its text is not painted beneath
            // it.
            const bool edited = row == m_iEditRow && c == m_iEditColumn && isInEditMode();
            if (!edited && room > 0)
            {
                const char* text = fitText(m_list.getFont(), entry.m_texts[static_cast<size_t>(c)].c_str(), room, buffer);
                drawCell(picture, row, c, Rect(cx, y, cx + w, y + h), text,
                         entry.m_bSelected || entry.m_bHighlighted);
            }
            if (m_bGridLines)
                picture.fillArea(cx + w, y, m_iColumnSpacing, h, m_uGridColor);
        }
        cx += w + m_iColumnSpacing;
    }
    if (m_bGridLines)
        picture.fillArea(x, y + h, lineWidth, m_iLineSpacing, m_uGridColor);
    // A frame of -1 leaves the icon's place empty. The text does not move up, because its room
    // depends on the loaded icon sets and not on the row.
    if (entry.m_iIcon1 != -1 && m_icon1.get() != nullptr)
        picture.putPicture(x, y, *m_icon1.get(), static_cast<unsigned>(entry.m_iIcon1), nullptr);
    if (entry.m_iIcon2 != -1 && m_icon2.get() != nullptr)
    {
        const int x2 = x + m_iIconSpacing + (m_icon1.get() != nullptr ? m_icon1.get()->getAnimationWidth() : 0);
        picture.putPicture(x2, y, *m_icon2.get(), static_cast<unsigned>(entry.m_iIcon2), nullptr);
    }
    if (!m_bFillUnderCells)
        fills();
    if (row == m_iShownDropRow)
        picture.fillArea(x, y, lineWidth, 3, kListDropColour);
}

void ListControl::drawCell(QV::UIA::Picture& picture, int, int column, const Rect& rect, const char* text,
                           bool selected)
{
    // One m_list item draws all the cells, so its draw mode and left border are saved, changed for
    // this call and put back before returning; otherwise they would carry over to the next cell.
    const eDrawMode mode = m_list.getDrawMode();
    if (selected && m_bFillUnderCells)
        m_list.setDrawMode(eDrawModeNone);
    const int32_t border = m_list.getTextBorderLeft();
    const int icons = getIconsWidth();
    if (column == 0 && icons != 0)
        m_list.setTextBorderLeft(border + icons);
    m_list.PanelItem::draw(picture, rect, 0, rect);
    m_list.drawText(picture, rect, rect, text, selected, 0);
    m_list.setTextBorderLeft(border);
    m_list.setDrawMode(mode);
}

void ListControl::drawRubberBand(QV::UIA::Picture& picture)
{
    if (!m_bRubberBand)
        return;
    const int left = std::min(m_bandAnchor.x, m_bandEnd.x);
    const int right = std::max(m_bandAnchor.x, m_bandEnd.x);
    const int top = std::min(m_bandAnchor.y, m_bandEnd.y);
    const int bottom = std::max(m_bandAnchor.y, m_bandEnd.y);
    picture.drawLineH(left, top, right - left + 1, m_uRubberBandColor);
    picture.drawLineH(left, bottom, right - left + 1, m_uRubberBandColor);
    picture.drawLineV(left, top, bottom - top + 1, m_uRubberBandColor);
    picture.drawLineV(right, top, bottom - top + 1, m_uRubberBandColor);
}

// ---- Hit tests ----

int ListControl::findHeader(Point point) const
{
    const Rect& area = getDrawArea();
    if (m_bHeaderHidden || point.y < area.top() || point.y >= area.top() + getLineHeight() ||
        point.y >= area.bottom())
        return -1;
    int x = area.left() + getScrollOffset().x;
    for (int c = 0; c < kColumns; ++c)
    {
        const int w = m_columnWidths[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        if (point.x >= x && point.x < x + w + m_iColumnSpacing)
            return c;
        x += w + m_iColumnSpacing;
    }
    return -1;
}

int ListControl::findHeaderSplit(Point point) const
{
    // Whether the header is shown is not tested here; onMouseButton and onMouseMove both make sure
    // of that before they ask.
    const Rect& area = getDrawArea();
    if (point.y < area.top() || point.y >= area.top() + getLineHeight())
        return -1;
    int x = area.left() + getScrollOffset().x;
    for (int c = 0; c < kColumns; ++c)
    {
        const int w = m_columnWidths[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        x += w;
        // The grip is the spacing plus one pixel on either side: a column ending at 50 with
        // spacing 4 is gripped from 49 to 54. A column of width zero has a grip too, and where two
        // grips overlap the left column wins.
        if (point.x >= x - 1 && point.x < x + m_iColumnSpacing + 1)
            return c;
        x += m_iColumnSpacing;
    }
    return -1;
}

int ListControl::findFromClick(Point point, int& column, bool& icon, bool& header) const
{
    // The outputs are reset first, so they are defined on every return. A header hit returns -1 as
    // well; only the header flag and the column tell it from a miss.
    column = -1;
    icon = false;
    header = false;
    if (!DETAIL::hitRect(getDrawArea(), point))
        return -1;
    // The header is asked before the rows because scrolled rows can lie beneath it, with positions
    // that start above the rows area.
    const int headerColumn = findHeader(point);
    if (headerColumn >= 0)
    {
        column = headerColumn;
        header = true;
        return -1;
    }
    // Rows lie side by side at whole line heights: the row under the point is found by division,
    // and cells are hit where drawn (at their widths, without the spacing after them).
    const int line = getLineHeight();
    const int left = getDrawArea().left() + getScrollOffset().x;
    const int firstTop = rowsArea().top() + getScrollOffset().y;
    // Integer division rounds towards zero, so without this test a point 5 pixels above the first
    // row would count as row 0.
    if (line <= 0 || point.y < firstTop || point.x < left || point.x >= left + getLineWidth())
        return -1;
    // With firstTop 55 and lines of 20, a y of 100 gives 45 / 20 = row 2. The spacing under a row
    // counts as that row.
    const int row = (point.y - firstTop) / line;
    if (row >= getNumEntries())
        return -1;
    if (m_columnWidths[0] > 0)
        icon = point.x < left + getIconsWidth();
    int x = left;
    for (int c = 0; c < kColumns; ++c)
    {
        const int w = m_columnWidths[static_cast<size_t>(c)];
        if (w < 0)
            continue;
        // A shown column takes its width and the spacing after it, as drawing lays it out; only
        // its width is hit.
        if (w > 0 && point.x >= x && point.x < x + w)
        {
            column = c;
            return row;
        }
        x += w + m_iColumnSpacing;
    }
    return -1;
}

// ---- Events ----

void ListControl::setCursorKind(int kind)
{
    if (kind == m_iCursorKind)
        return;
    m_iCursorKind = kind;
    using QV::UIA::CursorManager;
    switch (kind)
    {
    case 1: setCursor(CursorManager::s_hStdCursors[CursorManager::eSC_ARROW]); break;
    case 2: setCursor(CursorManager::s_hStdCursors[CursorManager::eSC_SIZE_WE]); break;
    case 3: setCursor(CursorManager::s_hStdCursors[CursorManager::eSC_POINTING_HAND]); break;
    case 4: setCursor(CursorManager::s_hStdCursors[CursorManager::eSC_CROSS]); break;
    default: resetCursor(); break;
    }
}

bool ListControl::doReleaseMouseCapture()
{
    // Band selection and column resizing are the gestures that hold the mouse capture. Their state
    // is cleared before the capture is released, so a further capture-lost event finds nothing to
    // end and returns false.
    m_bDragArmed = false;
    if (m_bRubberBand)
        m_bRubberBand = false;
    else if (m_iResizedColumn >= 0)
        m_iResizedColumn = -1;
    else
        return false;
    releaseMouseCapture();
    invalidate(0);
    return true;
}

bool ListControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventCaptureLost)
        return doReleaseMouseCapture();
    if (m_pEditor != nullptr && m_pEditor->getControl().isVisible())
    {
        // The editor is still visible but no longer editing, so the next event other than 2 closes
        // it and reports the end.
        if (!m_pEditor->isEditing())
        {
            if (id != 2)
                leaveEditMode(true, id, data);
        }
        else if (id == QV::UIA::kEventMouseButton)
        {
            const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
            if (mouse != nullptr && mouse->m_uAction != QV::UIA::kMouseRelease)
            {
                int column = -1;
                bool icon = false;
                bool header = false;
                const int row = findFromClick(Point(mouse->m_iX, mouse->m_iY), column, icon, header);
                // A press inside the edited cell keeps the editor open. A press anywhere else
                // closes it and is then handled by the list as usual.
                if (row < 0 || row != m_iEditRow || column != m_iEditColumn)
                    leaveEditMode(true, id, data);
            }
        }
        else if (id == QV::UIA::kEventMouseWheel)
            return true;
    }
    if (ScrollablePaneControl::onEvent(id, data))
        return true;
    switch (id)
    {
    case 2:
        // While a drag rests near an edge, event 2 keeps the list scrolling by the step set at the
        // last drop request.
        if (m_iDragScrollStep != 0)
        {
            applyOffset(Point(getScrollOffset().x, getScrollOffset().y + m_iDragScrollStep));
            invalidate(0);
        }
        return false;
    case QV::UIA::kEventMouseButton:
        return onMouseButton(data);
    case QV::UIA::kEventMouseMove:
    {
        auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
        return mouse != nullptr &&
               onMouseMove(Point(mouse->m_iX, mouse->m_iY), (mouse->m_uModifiers & QV::UIA::kModShift) != 0,
                           (mouse->m_uModifiers & QV::UIA::kModCommand) != 0, id, data);
    }
    case kEventMouseLeave:
        m_bDragArmed = false;
        if (m_iShownDropRow != -1)
        {
            m_iShownDropRow = -1;
            invalidate(0);
        }
        m_iDragScrollStep = 0;
        return false;
    case kEventDragDropRequest:
    {
        if (!m_bDropTarget)
            return false;
        auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
        if (request == nullptr)
            return false;
        const Point point(request->m_iX, request->m_iY);
        int column = -1;
        bool icon = false;
        bool header = false;
        m_iFoundDropRow = findFromClick(point, column, icon, header);
        // The listener decides: only if it answers true does the list become the target and keep
        // the row it found. The row sent is -1 over the header or empty space.
        if (send(kListEventDropRequest, id, data, m_iFoundDropRow, -1, false, false))
            request->m_pTarget = this;
        else
            m_iFoundDropRow = -1;
        m_iDragScrollStep = 0;
        const Rect rows = rowsArea();
        if (DETAIL::hitRect(rows, point))
        {
            // A positive step moves the rows down and shows earlier ones, a negative step shows
            // later ones. Three pixels below the top edge give -3 + 20 = 17; three above the
            // bottom edge give 3 - 20 = -17.
            if (point.y < rows.top() + kListEdgeZone)
                m_iDragScrollStep = rows.top() - point.y + kListEdgeStep;
            else if (point.y > rows.bottom() - kListEdgeZone)
                m_iDragScrollStep = rows.bottom() - point.y - kListEdgeStep;
        }
        if (m_iFoundDropRow != m_iShownDropRow)
        {
            m_iShownDropRow = m_iFoundDropRow;
            invalidate(0);
        }
        return true;
    }
    case kEventDragDrop:
        send(kListEventDrop, id, data, m_iShownDropRow, -1, false, false);
        return true;
    case QV::UIA::kEventDragGetData:
        if (!m_bDropTarget)
            return false;
        send(kListEventDragData, id, data, m_iFoundDropRow, -1, false, false);
        return true;
    case QV::UIA::kEventDragFinished:
        if (m_iShownDropRow != -1)
        {
            m_iShownDropRow = m_iFoundDropRow = -1;
            invalidate(0);
        }
        m_iDragScrollStep = 0;
        return true;
    default:
        return false;
    }
}

bool ListControl::onMouseButton(QV::UIA::EventData* data)
{
    auto* mouse = static_cast<QV::UIA::MouseButtonEventData*>(data);
    if (mouse == nullptr)
        return false;
    const Point point(mouse->m_iX, mouse->m_iY);
    int column = -1;
    bool icon = false;
    bool header = false;
    const int row = findFromClick(point, column, icon, header);
    if (m_iResizedColumn < 0 && !m_bRubberBand)
        send(kListEventMouse, QV::UIA::kEventMouseButton, data, row, column, header, icon);
    if (mouse->m_uButton != QV::UIA::kMouseLeft)
        return false;
    bool shift = (mouse->m_uModifiers & QV::UIA::kModShift) != 0;
    bool command = (mouse->m_uModifiers & QV::UIA::kModCommand) != 0;
    if (mouse->m_uAction == QV::UIA::kMouseRelease)
    {
        m_bDragArmed = false;
        if (m_bRubberBand || m_iResizedColumn >= 0)
        {
            m_bRubberBand = false;
            m_iResizedColumn = -1;
            releaseMouseCapture();
            invalidate(0);
            return true;
        }
        // A press on a selected row leaves the other rows selected, so a drag can start with all
        // of them. Only the release of a plain click reduces the selection to this row.
        if (row >= 0 && !shift && !command && (m_rows[static_cast<size_t>(row)]->m_bSelected || m_iSelectionMode == 0))
            for (int i = 0; i < getNumEntries(); ++i)
                if (i != row && m_rows[static_cast<size_t>(i)]->m_bSelected)
                    setSelection(i, false, true, icon);
        return true;
    }
    const bool doubleClick = mouse->m_uAction == QV::UIA::kMouseDoublePress;
    // Range and toggle clicks exist only in mode 2, multiple selection; in the other modes they
    // act as plain clicks.
    if (m_iSelectionMode != 2)
        shift = command = false;
    if (header)
    {
        const int split = findHeaderSplit(point);
        // The grip is tested before sorting, so taking hold of a column edge does not sort. The
        // start width and point are kept for onMouseMove to measure from.
        if (split >= 0)
        {
            m_iResizedColumn = split;
            m_iResizeStartWidth = m_columnWidths[static_cast<size_t>(split)];
            m_resizeStart = point;
            setMouseCapture();
            return true;
        }
        if (m_bSortOnHeaderClick && column >= 0)
        {
            // The direction is flipped before sorting, so a column at 1 is sorted with -1 this
            // time, and a column at 0 stays unsorted.
            m_sortDirections[static_cast<size_t>(column)] = -m_sortDirections[static_cast<size_t>(column)];
            sortByColumn(column);
            send(kListEventSorted, QV::UIA::kEventMouseButton, data, -1, column, true, icon);
            invalidate(0);
            return true;
        }
    }
    if (row < 0)
    {
        if (m_iSelectionMode == 2 && !shift)
        {
            // The rows are cleared without notices, and one deselected event with row -1 stands
            // for all of them.
            clearSelection(false);
            send(kListEventDeselected, QV::UIA::kEventMouseButton, data, -1, -1, false, icon);
            if (!header)
            {
                m_bRubberBand = true;
                m_bandAnchor = m_bandEnd = point;
                setMouseCapture();
            }
        }
    }
    else if (shift)
    {
        if (!rowExists(m_iAnchorRow))
            m_iAnchorRow = row;
        // The range is fixed before the loop because setSelection moves the anchor to each row it
        // newly selects.
        const int from = std::min(m_iAnchorRow, row);
        const int to = std::max(m_iAnchorRow, row);
        for (int i = from; i <= to; ++i)
            setSelection(i, true, true, icon);
        if (command)
            setSelection(row, !m_rows[static_cast<size_t>(row)]->m_bSelected, true, icon);
    }
    else if (command)
    {
        setSelection(row, !m_rows[static_cast<size_t>(row)]->m_bSelected, true, icon);
    }
    else
    {
        // A press on an unselected row only selects it. The clicked event and editing need a row
        // that is selected already, or mode 0, where nothing can be selected.
        if (!m_rows[static_cast<size_t>(row)]->m_bSelected && m_iSelectionMode != 0)
        {
            clearSelection(true);
            setSelection(row, true, true, icon);
        }
        else if (!icon && (!m_bDragSource || doubleClick))
        {
            send(kListEventClicked, QV::UIA::kEventMouseButton, data, row, column, false, false);
            if (column >= 0 && m_editableColumns[static_cast<size_t>(column)] == 1 && startEditMode(row, column))
                return true;
        }
        if (m_bDragSource)
            m_bDragArmed = true;
    }
    if (doubleClick)
        m_bDragArmed = false;
    invalidate(0);
    return true;
}

bool ListControl::onMouseMove(Point point, bool shift, bool, uint32_t id, QV::UIA::EventData* data)
{
    if (m_bRubberBand)
    {
        m_bandEnd = point;
        updateRubberBand(shift);
        autoScroll(point);
        invalidate(0);
        setCursorKind(4);
        return true;
    }
    if (m_iResizedColumn >= 0)
    {
        const size_t c = static_cast<size_t>(m_iResizedColumn);
        // The width is measured from where the drag began. Pressed at 100 on a column 80 wide, the
        // pointer at 130 gives 110; at 10 it gives -10, which is raised to the column's minimum.
        m_columnWidths[c] = std::max(point.x - m_resizeStart.x + m_iResizeStartWidth, m_minColumnWidths[c]);
        send(kListEventColumnResized, 0, nullptr, -1, m_iResizedColumn, false, false);
        setScrollOffset(getScrollOffset());
        invalidate(0);
        setCursorKind(2);
        return true;
    }
    if (m_bDragArmed)
    {
        // Disarmed before the event is sent, so that one press starts at most one drag.
        m_bDragArmed = false;
        send(kListEventDragStart, id, data, -1, -1, false, false);
        setCursorKind(0);
        return true;
    }
    const Rect& area = getDrawArea();
    int kind = 0;
    if (!m_bHeaderHidden && point.y >= area.top() && point.y < area.top() + getLineHeight() &&
        point.x >= area.left() && point.x < area.right())
        kind = findHeaderSplit(point) >= 0 ? 2 : 1;
    setCursorKind(kind);
    return false;
}

void ListControl::updateRubberBand(bool keepOthers)
{
    if (!m_bRubberBand)
        return;
    const Rect band(std::min(m_bandAnchor.x, m_bandEnd.x), std::min(m_bandAnchor.y, m_bandEnd.y),
                    std::max(m_bandAnchor.x, m_bandEnd.x), std::max(m_bandAnchor.y, m_bandEnd.y));
    int totalW = 0;
    int totalH = 0;
    getTotalSize(totalW, totalH);
    const int left = getDrawArea().left() + getScrollOffset().x;
    const int firstTop = rowsArea().top() + getScrollOffset().y;
    const int line = getLineHeight();
    for (int i = 0; i < getNumEntries(); ++i)
    {
        const Rect rowRect(left, firstTop + i * line, left + totalW, firstTop + (i + 1) * line);
        const bool overlaps = !band.isEmpty() && !rowRect.isEmpty() && band.overlaps(rowRect);
        // setSelection does nothing for a row already in the wanted state, so only rows the band
        // newly enters or leaves send events. With shift held, rows outside the band keep their
        // state.
        if (overlaps)
            setSelection(i, true, true, false);
        else if (!keepOthers)
            setSelection(i, false, true, false);
    }
}

void ListControl::autoScroll(Point point)
{
    const Rect rows = rowsArea();
    if (DETAIL::hitRect(rows, point))
        return;
    Point offset = getScrollOffset();
    // The step equals the pointer's distance outside the area, so the list scrolls faster the
    // further out it is: 12 pixels above the top add 12 to the offset.
    if (point.x < rows.left())
        offset.x += rows.left() - point.x;
    else if (point.x > rows.right())
        offset.x -= point.x - rows.right();
    if (point.y < rows.top())
        offset.y += rows.top() - point.y;
    else if (point.y > rows.bottom())
        offset.y -= point.y - rows.bottom();
    // applyOffset moves the band's corners along, so the anchor stays on the content where the
    // drag began.
    applyOffset(offset);
    invalidate(0);
}

// ---- In-place editing ----

bool ListControl::isInEditMode() const
{
    // The editor's visibility is the editing state; there is no separate flag to keep in step.
    return m_pEditor != nullptr && m_pEditor->getControl().isVisible();
}

bool ListControl::startEditMode(int row, int column)
{
    leaveEditMode(false, 0, nullptr);
    if (m_pEditor == nullptr || !rowExists(row) || column < 0 || column >= kColumns)
        return false;
    Rect cell = getCellPos(row, column);
    if (column == 0)
    {
        cell.lt.x += getIconsWidth();
        cell.rb.x += getIconsWidth();
    }
    const Rect rect(cell.left() + m_list.getTextBorderLeft(), cell.top() + m_list.getTextBorderTop(),
                    cell.right() - m_list.getTextBorderRight(), cell.bottom() - m_list.getTextBorderBottom());
    Control& editor = m_pEditor->getControl();
    editor.setPosition(rect);
    m_pEditor->setEditText(m_rows[static_cast<size_t>(row)]->m_texts[static_cast<size_t>(column)]);
    editor.setVisible(true);
    editor.setEnable(true);
    // If editing does not start, the editor is hidden again. The edit row and column are set only
    // after success.
    if (!m_pEditor->startEditing(rect.lt))
    {
        leaveEditMode(false, 0, nullptr);
        return false;
    }
    m_iEditRow = row;
    m_iEditColumn = column;
    return true;
}

void ListControl::leaveEditMode(bool commit, uint32_t eventID, QV::UIA::EventData* data)
{
    if (!isInEditMode())
        return;
    Control& editor = m_pEditor->getControl();
    // Hiding the editor first makes isInEditMode false, so a listener that causes another call
    // here returns at once instead of sending the event twice. The row and column are cleared only
    // after the event that carries them.
    editor.setVisible(false);
    // The flag decides only whether the event is sent; the text has reached the cell already, at
    // each value change.
    if (commit)
        send(kListEventEditEnded, eventID, data, m_iEditRow, m_iEditColumn, false, false);
    editor.setEnable(false);
    m_iEditRow = -1;
    m_iEditColumn = -1;
}

void ListControl::cancelEditMode()
{
    send(kListEventEditCancelled, 0, nullptr, m_iEditRow, m_iEditColumn, false, false);
    leaveEditMode(false, 0, nullptr);
}

bool ListControl::onControlEvent(uint32_t, uint32_t eventID, ControlEventData* data)
{
    // The list listens to its editor only.
    if (m_pEditor == nullptr)
        return false;
    // No sort key is given, so the cell's old key is dropped and the cell sorts by its new text.
    if (eventID == kControlEventValueChanged)
        setString(m_iEditRow, m_iEditColumn, m_pEditor->getEditText().c_str(), nullptr);
    else if (eventID == kControlEventEditEnded)
        leaveEditMode(true, data != nullptr ? data->m_uEventID : 0, data != nullptr ? data->m_pEventData : nullptr);
    return true;
}

} // namespace QV::KGL
