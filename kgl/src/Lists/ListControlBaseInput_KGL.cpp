// The grid list engine under input: event dispatch between the pane, the origin form and the list;
// selection gestures, column resizing, header sorting, keyboard navigation, the edit-mode
// protocol and drag and drop with edge auto-scrolling.
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "kgl/src/Lists/ListControlBase_KGL.h"
#include "platform/events/DoubleClick.h"
#include "uia/src/DragDropManager.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Key codes that onKeyDown compares with the low 16 bits of m_uKey. The first three share one
// branch there, so they must stay distinct values.
enum : uint32_t
{
    kGridKeyReturn = 13,
    kGridKeyEnter = 159,
    kGridKeyReturnAlt = 162,
    kGridKeyHome = 22,
    kGridKeyEnd = 23,
    kGridKeyPageUp = 24,
    kGridKeyPageDown = 25,
    kGridKeyUp = 129,
    kGridKeyDown = 130,
    kGridKeyLeft = 131,
    kGridKeyRight = 132,
};

// Both are used only for the edge scrolling in onDragDropEvent: the zone is the depth of the strip
// along each edge, the step is what the distance to the edge is added to or taken from.
constexpr int kGridEdgeZone = 16;
constexpr int kGridEdgeStep = 20;

// The flag is a static of the drag manager, so it is also true during a drag that another control
// started.
bool gridDragInProgress()
{
    return QV::UIA::DragDropManager::s_bInProgress;
}

} // namespace

// ---- Dispatch ----

bool ListControlBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Sampled on every event, ahead of any handler, so onMouseMove sees the real button state even
    // when the release itself never came here.
    m_bPrimaryButtonDown = (getSyncMouseButtons() & 1) != 0;
    switch (id)
    {
    case QV::UIA::kEventMouseWheel:
        cancelPendingEdit();
        // With an editor open the wheel is swallowed here, before the pane can scroll the edited
        // cell.
        if (m_bInEditMode)
            return true;
        break;
    case kEventMouseLeave:
        m_iAutoScrollStepX = 0;
        m_iAutoScrollStepY = 0;
        break;
    case QV::UIA::kEventTimer:
        // The edit timer is told from other timers by its handle. Any other timer event moves the
        // origin by the steps that onDragDropEvent left, and then goes on to the pane.
        if (data != nullptr && m_hPendingEditTimer != nullptr &&
            static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hPendingEditTimer)
        {
            startPendingEdit();
            return true;
        }
        if (m_iAutoScrollStepY != 0)
            setOrigin(Point(getOrigin().x, getOrigin().y + m_iAutoScrollStepY), false);
        // The origin is read again, so the vertical move made just above is kept.
        if (m_iAutoScrollStepX != 0)
            setOrigin(Point(getOrigin().x + m_iAutoScrollStepX, getOrigin().y), false);
        break;
    case kEventCaptureLost:
        if (Control::hasMouseCapture())
            releaseMouseCapture();
        break;
    case QV::UIA::kEventMouseButton:
        // A release ends what a press held, even one that a control of the origin form takes.
        if (data != nullptr &&
            static_cast<QV::UIA::MouseButtonEventData*>(data)->m_uAction == QV::UIA::kMouseRelease)
            releaseMouseCapture();
        break;
    default:
        break;
    }
    bool handled = handleScrollablePaneEvent(id, data);
    const bool baseCalled = getCallBaseOnEvent(id, data);
    // The base call stands on the left of the || so that it runs even when the pane has handled
    // the event; swapped, it would be skipped.
    if (baseCalled)
        handled = SubFormControl::onEvent(id, data) || handled;
    if (handled && getReturnIfBaseClassHandled(id, data))
        return true;
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        auto* mouse = static_cast<QV::UIA::MouseButtonEventData*>(data);
        if (mouse == nullptr)
            break;
        if (mouse->m_uButton == QV::UIA::kMouseLeft && mouse->m_uAction != QV::UIA::kMouseRelease)
            selectInForm();
        // onMouseButton runs in edit mode too, but its result then does not end the event, which
        // goes on towards the origin form. The flag is read after the call: a press that closes
        // the editor in onEnterRow counts as handled.
        if (onMouseButton(mouse) && !m_bInEditMode)
            return true;
        break;
    }
    case QV::UIA::kEventMouseMove:
        if (data != nullptr && onMouseMove(static_cast<QV::UIA::MouseMoveEventData*>(data)))
            return true;
        break;
    case QV::UIA::kEventKeyDown:
        cancelPendingEdit();
        if (data != nullptr && onKeyDown(static_cast<QV::UIA::KeyDownEventData*>(data)))
            return true;
        break;
    case QV::UIA::kEventDragRequest:
    case QV::UIA::kEventDragReceive:
    case QV::UIA::kEventDragGetData:
    case QV::UIA::kEventDragLeave:
    case QV::UIA::kEventDragFinished:
        releaseMouseCapture();
        if (onDragDropEvent(id, data))
            return true;
        break;
    default:
        break;
    }
    // The origin form has seen the event already when the base was called above: an event nobody
    // handled goes to it once only.
    return baseCalled ? handled : SubFormControl::onEvent(id, data);
}

// ---- Mouse ----

bool ListControlBase::onMouseButton(QV::UIA::MouseButtonEventData* data)
{
    // A double press on a column divider fits the column to its optimal width. If that is below
    // the minimum width, the press goes on as an ordinary one.
    if (data->m_uAction == QV::UIA::kMouseDoublePress && m_eMouseDragMode == eDragColumnResize)
    {
        const int w = getOptimalColumnWidth(m_iResizeIndex);
        if (w >= getMinColumnWidth(m_iResizeIndex))
        {
            setColumnWidth(m_iResizeIndex, w);
            return true;
        }
    }
    if (data->m_uAction != QV::UIA::kMouseRelease)
    {
        // Any press ends the wait of a click before it: it is a double click, or another gesture.
        cancelPendingEdit();
        m_slowClickRow = -1;
    }
    if (data->m_uAction != QV::UIA::kMouseRelease && (data->m_uButton & m_uMouseButtonMask) != 0)
    {
        // onMouseMove measures the drag distance from this point; (-1, -1) means that no press is
        // held.
        if ((data->m_uButton & 1) != 0)
            m_pressPoint = Point(data->m_iX, data->m_iY);
        // The resize mode was set by a move over a divider before the press. Such a press closes
        // the editor and starts resizing, so it must not reach the selection code. Without a
        // column to resize the mode is dropped.
        if (m_eMouseDragMode != eDragNone)
        {
            leaveEditMode(false, 0, nullptr);
            if (m_iResizeIndex == -1)
                setMouseDragMode(eDragNone);
            return true;
        }
        return doSelectionOnMouseDown(data);
    }
    releaseMouseCapture();
    // The release ends the press a drag could start from: a move after it, even one that sees the
    // next press already held, drags nothing.
    bool slowClickEnds = false;
    if (data->m_uAction == QV::UIA::kMouseRelease && (data->m_uButton & 1) != 0)
    {
        m_pressPoint = Point(-1, -1);
        // The release must hit the cell that was pressed. This is tested before
        // doSelectionOnMouseUp, because onEnterRow may scroll the list and bring another cell
        // under the same point.
        slowClickEnds =
            m_slowClickRow >= 0 && !gridDragInProgress() && m_eMouseDragMode == eDragNone &&
            getCellUnderPoint(Point(data->m_iX, data->m_iY)) == std::pair(m_slowClickRow, m_slowClickCol);
    }
    const bool selectedOnRelease = !gridDragInProgress() && doSelectionOnMouseUp(data);
    // Armed after the selection step, which may still make this cell the current one;
    // startPendingEdit later insists on that.
    if (slowClickEnds)
        armPendingEdit(m_slowClickRow, m_slowClickCol);
    if (data->m_uAction == QV::UIA::kMouseRelease)
        m_slowClickRow = -1;
    if (selectedOnRelease)
        return true;
    setMouseDragMode(eDragNone);
    m_iResizeIndex = -1;
    return false;
}

// Selects at once, or leaves the selection to doSelectionOnMouseUp and says so through
// m_bSelectionDoneOnPress. The release path relies on this flag to avoid applying a toggle twice.
bool ListControlBase::doSelectionOnMouseDown(QV::UIA::MouseButtonEventData* data)
{
    const bool commandDown = (data->m_uModifiers & QV::UIA::kModCommand) != 0;
    const bool shiftDown = (data->m_uModifiers & QV::UIA::kModShift) != 0;
    const auto [row, col] = getCellUnderPoint(Point(data->m_iX, data->m_iY));
    // Row -1 is also what a point in the header gives. Nothing is selected, but the cleared flag
    // lets the release sort the column.
    if (row == -1)
    {
        m_bSelectionDoneOnPress = false;
        return true;
    }
    if (!validRow(row) || !validCol(col))
        return false;
    // A left press in a row may become a drag: the moves that follow come here even when the first
    // one already lies outside the list, until the release or the drag takes the mouse.
    if (data->m_uButton == QV::UIA::kMouseLeft)
        setMouseCapture();
    // Listeners hear of the press before the selection changes. The selected state is read after
    // the call, so a change they make counts.
    fireGridEvent(kGridEventMouse, QV::UIA::kEventMouseButton, data, row, col);
    const bool selected = getRowSelected(row);
    // A lone left click, with no modifier, on the one row selected before it: its release may
    // open the cell's editor. The click that selects and a double click's presses never do.
    if (selected && !areMultipleRowsSelected() && data->m_uButton == QV::UIA::kMouseLeft &&
        data->m_uAction == QV::UIA::kMousePress && data->m_uClickCount <= 1 && !commandDown && !shiftDown)
    {
        m_slowClickRow = row;
        m_slowClickCol = col;
    }
    // A press on a selected row that can be dragged leaves the selection alone, or a drag of
    // several rows would lose all but one. With rows 2 to 4 selected, a press on 3 keeps them; a
    // plain release without a drag then selects only 3.
    if (!selected || !isCellDragSource(row, col))
    {
        m_bSelectionDoneOnPress = true;
        return onEnterRow(row, col, commandDown, shiftDown);
    }
    m_bSelectionDoneOnPress = false;
    return true;
}

// Does what the press put off: sorts by the header column under the pointer, or enters the cell.
// After a selection made on the press it does nothing and reports the release as handled.
bool ListControlBase::doSelectionOnMouseUp(QV::UIA::MouseButtonEventData* data)
{
    const bool commandDown = (data->m_uModifiers & QV::UIA::kModCommand) != 0;
    const bool shiftDown = (data->m_uModifiers & QV::UIA::kModShift) != 0;
    const auto [row, col] = getCellUnderPoint(Point(data->m_iX, data->m_iY));
    if (m_bSelectionDoneOnPress)
        return true;
    if (validCol(col) && row == -1)
    {
        // A release that ends a column resize is often over the header too and must not sort.
        if (!isColumnSortable(col) || m_eMouseDragMode != eDragNone)
            return true;
        // Only the leading entry of the sort list decides the direction. If it is column 2 with
        // eSortFirst, a click on 2 gives eSortReverse and the next one eSortFirst again; a click
        // on column 5 starts with eSortFirst.
        if (m_sortList.empty())
            sortColumn(col, eSortFirst);
        else if (static_cast<int>(m_sortList.front().first) == col)
            sortColumn(col, m_sortList.front().second == eSortFirst ? eSortReverse : eSortFirst);
        else
            sortColumn(col, eSortFirst);
        fireGridEvent(kGridEventSorted, QV::UIA::kEventMouseButton, data, 0, col);
        invalidate(0);
        return true;
    }
    if (!validRow(row) || !validCol(col))
        return false;
    return onEnterRow(row, col, commandDown, shiftDown);
}

// Mouse and keyboard both change the current cell and the selection through here. A cell out of
// range is refused before anything changes, so callers may pass row -1 or one past the end.
bool ListControlBase::onEnterRow(int row, int col, bool commandDown, bool shiftDown)
{
    const int rows = getNumRows();
    const int cols = getNumCols();
    if (!isSelectionAllowed() || row < 0 || col < 0 || rows < 1 || cols < 1 || row > rows - 1 ||
        col > cols - 1)
        return false;
    leaveEditMode(false, 0, nullptr);
    if (m_bAutoScrollToSelectedRow)
        scrollToRow(row);
    // Shift keeps the anchor, so repeated Shift clicks turn around the same row: a click on 3,
    // then Shift on 6 selects 3 to 6, then Shift on 1 selects 1 to 3.
    if (!shiftDown)
    {
        m_iAnchorRow = row;
        m_iAnchorCol = col;
    }
    const bool anyModifier = shiftDown || commandDown;
    if (isMultipleSelectionAllowed() && anyModifier)
    {
        if (commandDown && !shiftDown)
            selectRow(row, !getRowSelected(row), true);
        else
        {
            const int lo = std::min(m_iAnchorRow, row);
            const int hi = std::max(m_iAnchorRow, row);
            for (int i = 0; i < rows; ++i)
            {
                // Shift alone replaces the selection with the range; with Command as well, rows
                // selected outside the range stay selected.
                const bool wanted = (i >= lo && i <= hi) || (commandDown && getRowSelected(i));
                selectRow(i, wanted, true);
            }
        }
    }
    else
    {
        // The other rows are deselected first and the target is selected last, so two rows are not
        // selected in between. Rows already in the wanted state are skipped. Lists without
        // multiple selection come here whatever the modifiers.
        bool selectTarget = false;
        for (int i = 0; i < getNumRows(); ++i)
        {
            if (getRowSelected(i) == (i == row))
                continue;
            if (i == row)
                selectTarget = true;
            else
                selectRow(i, false, true);
        }
        if (selectTarget)
            selectRow(row, true, true);
    }
    // Listeners hear of the current cell only when it really changes; entering the same cell again
    // updates just the selection.
    if (col != m_iCurrentCol || row != m_iCurrentRow)
    {
        m_iCurrentCol = col;
        m_iCurrentRow = row;
        fireGridEvent(kGridEventCurrentCell, 0, nullptr, row, col);
    }
    invalidate(0);
    return true;
}

// With the button held, a move resizes or may start a drag; with it up, a move over the header
// looks for a divider and prepares the resize mode for the next press.
bool ListControlBase::onMouseMove(QV::UIA::MouseMoveEventData* data)
{
    if (gridDragInProgress())
        return false;
    const Point point(data->m_iX, data->m_iY);
    const int lx = point.x - getRect().left();
    const Point origin = getOrigin();
    if (m_bPrimaryButtonDown)
    {
        if (m_eMouseDragMode == eDragRowResize)
        {
            // The pointer is brought into content coordinates and the row's top is taken off. With
            // the list at 100, origin -40, row top 200 and pointer 290, the height is 290 - 100 +
            // 40 - 200 = 30.
            setRowHeight(m_iResizeIndex,
                         point.y - getRect().top() - origin.y - getCellPos(m_iResizeIndex, 0).top());
            invalidate(0);
            return true;
        }
        if (m_eMouseDragMode == eDragColumnResize)
        {
            setColumnWidth(m_iResizeIndex, lx - origin.x - getCellPos(0, m_iResizeIndex).left());
            invalidate(0);
            return true;
        }
        if (m_pressPoint != Point(-1, -1))
        {
            const int dx = m_pressPoint.x - point.x;
            const int dy = m_pressPoint.y - point.y;
            const int h = getDragDropHysteresis();
            // Squared distances save the root. With a hysteresis of 4, a move by (3, 3) gives 18
            // against 16 and starts a drag; (2, 3) gives 13 and does not.
            if (dx * dx + dy * dy >= h * h)
            {
                // The dragged cell is the one under the press, not the one the pointer has reached
                // since. Row -1 with a valid column lets a header cell be offered too.
                const auto [row, col] = getCellUnderPoint(m_pressPoint);
                if (validCol(col) && (row == -1 || validRow(row)) && startDragDrop(row, col))
                    return true;
            }
        }
    }
    else
    {
        // With the button up there is no press to drag from, even if its release was not seen
        // here.
        m_pressPoint = Point(-1, -1);
        const Rect& work = getWorkArea();
        if (hasHeader() && point.x >= work.left() && point.x < work.right() && point.y >= work.top() &&
            point.y < work.top() + getHeaderHeight())
        {
            const int cols = getNumCols();
            // The clamp keeps a pointer just right of the last column on that column, so its right
            // divider can still be caught.
            const int col = cols > 0 ? std::clamp(getColAt(lx - origin.x), 0, cols - 1) : 0;
            Rect r = getCellPos(0, col);
            r = Rect(r.left() + origin.x, r.top(), r.right() + origin.x, r.bottom());
            const int cs = getColumnSpacing();
            // The marker for no divider is -2, because col - 1 is already -1 for the first column.
            int divider = -2;
            // The catch zone is the gap between two columns plus 2 on either side. With a right
            // edge at 100 and spacing 1, lx from 98 to 103 takes this column's divider; the branch
            // below does the same from the right-hand neighbour.
            if (isColResizable(col) && lx >= r.right() - 2 && lx <= r.right() + cs + 2)
                divider = col;
            else if (isColResizable(col - 1) && lx >= r.left() - cs - 2 && lx <= r.left() + 2)
                divider = col - 1;
            if (divider != -2)
            {
                setMouseDragMode(eDragColumnResize);
                m_iResizeIndex = divider;
                return true;
            }
        }
    }
    setMouseDragMode(eDragNone);
    return false;
}

// ---- Keys ----

bool ListControlBase::onKeyDown(QV::UIA::KeyDownEventData* data)
{
    if (!isSelected())
        return false;
    // The key code and the modifier flags share m_uKey; the mask must come off before the switch.
    const uint32_t key = data->m_uKey & 0xFFFF;
    const bool commandDown = (data->m_uKey & QV::UIA::kModCommand) != 0;
    const bool shiftDown = (data->m_uKey & QV::UIA::kModShift) != 0;
    int row = m_iCurrentRow;
    int col = m_iCurrentCol;
    bool modifiers = true;
    switch (key)
    {
    case kGridKeyReturn:
    case kGridKeyEnter:
    case kGridKeyReturnAlt:
        // These keys enter the current cell again as if no modifier were held, so the selection
        // shrinks to the current row.
        modifiers = false;
        break;
    case kGridKeyHome:
        row = 0;
        break;
    case kGridKeyEnd:
        row = getNumRows() - 1;
        break;
    case kGridKeyPageUp:
    case kGridKeyPageDown:
    {
        const int y = getCellLeftTop(m_iCurrentRow, m_iCurrentCol).y;
        const int hh = hasHeader() ? getHeaderHeight() : 0;
        const int v = getWorkArea().height() - hh;
        // Looks up the row one visible height away, with the header taken off both values. For 20
        // high rows, 200 visible and y - hh at 200, Page Down looks at 400 and Page Up at 20.
        const int found =
            key == kGridKeyPageDown ? getRowAt(y - hh + v) : getRowAt(y - hh + m_iStandardRowHeight - v);
        const int rows = getNumRows();
        // A row past the end becomes the last one. An empty list gives 0, which onEnterRow
        // refuses.
        row = rows <= 0 || found < 0 ? 0 : std::min(found, rows - 1);
        break;
    }
    case kGridKeyUp:
        row = m_iCurrentRow - 1;
        break;
    case kGridKeyDown:
        row = m_iCurrentRow + 1;
        break;
    case kGridKeyLeft:
        col = m_iCurrentCol - 1;
        break;
    case kGridKeyRight:
        col = m_iCurrentCol + 1;
        break;
    default:
        return false;
    }
    // The result is ignored on purpose of the return below: a key that cannot move further, such
    // as Up in row 0, still counts as handled.
    onEnterRow(row, col, modifiers && commandDown, modifiers && shiftDown);
    return true;
}

// ---- Editing ----

void ListControlBase::armPendingEdit(int row, int col)
{
    // At most one edit waits at a time. It waits for the double click time, so that a second press
    // can still cancel it.
    cancelPendingEdit();
    if (!isCellEditable(row, col))
        return;
    m_hPendingEditTimer = setEventTimer(plat::kDoubleClickMs, 1);
    if (m_hPendingEditTimer == nullptr)
        return;
    m_pendingEditRow = row;
    m_pendingEditCol = col;
}

// May be called with nothing pending. A null handle means that no edit waits, which the timer
// branch of onEvent relies on.
void ListControlBase::cancelPendingEdit()
{
    if (m_hPendingEditTimer != nullptr)
        killEventTimer(m_hPendingEditTimer);
    m_hPendingEditTimer = nullptr;
    m_pendingEditRow = m_pendingEditCol = -1;
}

void ListControlBase::startPendingEdit()
{
    // Copied first, since cancelPendingEdit sets both to -1.
    const int row = m_pendingEditRow;
    const int col = m_pendingEditCol;
    cancelPendingEdit();
    // The list may have changed while the click waited: the cell must still be the current one
    // of the one selected row.
    if (m_bInEditMode || !validRow(row) || !validCol(col) || !getRowSelected(row) ||
        areMultipleRowsSelected() || row != m_iCurrentRow || col != m_iCurrentCol)
        return;
    startEditMode(row, col);
    invalidate(0);
}

bool ListControlBase::startEditMode(int row, int col)
{
    if (m_bInEditMode)
        leaveEditMode(false, 0, nullptr);
    // The request goes out before the checks, so a listener can still change the list or open the
    // editor itself. In the latter case the cell is already being edited and there is nothing left
    // to do; false means that this call did not open it.
    fireGridEvent(kGridEventEditRequest, 0, nullptr, row, col);
    if (m_bInEditMode && m_iEditRow == row && m_iEditCol == col)
        return false;
    if (!isCellEditable(row, col) || areMultipleRowsSelected() || getNumRows() <= 0 || getNumCols() <= 0)
        return false;
    m_iEditRow = row;
    m_iEditCol = col;
    if (m_bAutoScrollToEditCell)
        scrollToCell(row, col);
    invalidate(0);
    m_bInEditMode = true;
    return true;
}

// The commit event is sent while edit mode is still on and the cell still known. The editor then
// closes without kGridEventEditLeft. Outside edit mode the argument is simply handed back.
bool ListControlBase::endEditMode(bool commit)
{
    if (!m_bInEditMode)
        return commit;
    if (commit)
        fireGridEvent(kGridEventEditCommitted, 0, nullptr, m_iEditRow, m_iEditCol);
    return leaveEditMode(false, 0, nullptr);
}

bool ListControlBase::leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData)
{
    if (!m_bInEditMode)
        return notify;
    // Cleared before the event, so a listener that calls back in here finds edit mode already over
    // and gets no second event. The edit row and column keep their values for the event.
    m_bInEditMode = false;
    if (notify)
        return fireGridEvent(kGridEventEditLeft, uiEventID, uiEventData, m_iEditRow, m_iEditCol);
    return false;
}

bool ListControlBase::onControlEvent(uint32_t, uint32_t eventID, ControlEventData* data)
{
    if (eventID == kControlEventValueChanged)
    {
        // The editor knows nothing of cells: its event is wrapped in one that carries the edited
        // row and column, with the original data attached.
        ListControlEventData event(kControlEventValueChanged, nullptr);
        event.setRow(m_iEditRow);
        event.setCol(m_iEditCol);
        event.m_pEditorData = data;
        return fireEvent(kGridEventEditorValue, &event);
    }
    if (eventID == kControlEventEditEnded)
    {
        const uint32_t cause = data != nullptr ? data->m_uEventID : 0;
        QV::UIA::EventData* causeData = data != nullptr ? data->m_pEventData : nullptr;
        leaveEditMode(true, cause, causeData);
        // The list takes the form's selection back only when a key or a left release ended the
        // edit. Any other cause leaves the selection where it is.
        bool reselect = cause == QV::UIA::kEventKeyDown;
        if (cause == QV::UIA::kEventMouseButton && causeData != nullptr)
        {
            const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(causeData);
            reselect = mouse->m_uButton == QV::UIA::kMouseLeft && mouse->m_uAction == QV::UIA::kMouseRelease;
        }
        if (reselect)
            selectInForm();
        return true;
    }
    return false;
}

// ---- Drag and drop ----

bool ListControlBase::startDragDrop(int row, int col)
{
    if (gridDragInProgress() || !isCellDragSource(row, col))
        return false;
    // Otherwise the release that ends the drag could still count as a slow click and open an
    // editor.
    m_slowClickRow = -1;
    // From here the drag has the mouse; it takes its own capture.
    releaseMouseCapture();
    // A listener that returns true has taken the drag over, and the built-in process is not
    // started.
    if (fireGridEvent(kGridEventDragStart, 0, nullptr, row, col))
        return true;
    QV::UIA::DragDropManager::DragProcessDescr descr;
    descr.m_iMode = QV::UIA::DragDropManager::eDM_INTERNAL;
    descr.m_uFormat = s_hDragDropFormat;
    Form* form = getForm();
    FormContainer* container = form != nullptr ? form->getFormContainer() : nullptr;
    ManagerContainer* manager = container != nullptr ? container->getManagerContainer() : nullptr;
    descr.m_pSourceWindow = manager != nullptr ? manager->getWindowBase() : nullptr;
    descr.m_pDragSource = this;
    descr.m_pDataProvider = this;
    // The process starts from the press point, not from where the pointer was when the hysteresis
    // was passed.
    descr.m_iStartX = m_pressPoint.x;
    descr.m_iStartY = m_pressPoint.y;
    descr.m_pData = &m_ownDragData;
    QV::UIA::DragDropManager::startDragProcess(descr);
    return true;
}

// Turns the cell under the pointer into an insertion position: row n stands for the place after
// the last row. False means that no drop is possible there.
bool ListControlBase::calcDragDropTargetCell(std::pair<int, int>& cell, const Point& listPoint) const
{
    auto& [row, col] = cell;
    const int n = getNumRows();
    const int m = getNumCols();
    if (row < 0 || col < 0)
        return false;
    if (row < n)
    {
        const Rect r = getCellPos(row, col);
        // The lower half of a row means the place after it. For a row from 60 to 80, y 75 moves
        // row 3 to 4, while 70, the exact middle, stays at 3.
        if (listPoint.y > r.top() + (r.bottom() - r.top()) / 2)
            ++row;
        row = std::clamp(row, 0, n);
    }
    else
        row = n;
    col = m <= 0 ? -1 : std::clamp(col, 0, m);
    // The place after the last row has no cell to ask, so it is accepted. Otherwise the row
    // reached after the shift is the one asked.
    if (row < 0 || row > n - 1)
        return true;
    return !(validCol(col) && !isCellDropTarget(row, col));
}

void ListControlBase::clearDropIndicator()
{
    if (m_iDropIndicatorRow == -1)
        return;
    m_iDropIndicatorRow = -1;
    invalidate(0);
}

bool ListControlBase::onDragDropEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Every drag event starts with scrolling off, and only a request near an edge turns it on
    // again. A drop, a leave or the end therefore stops it.
    m_iAutoScrollStepX = 0;
    m_iAutoScrollStepY = 0;
    switch (id)
    {
    case QV::UIA::kEventDragRequest:
    case QV::UIA::kEventDragReceive:
    {
        auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
        if (request == nullptr)
            return false;
        Point p(request->m_iX, request->m_iY);
        if (id == QV::UIA::kEventDragReceive && getForm() != nullptr)
        {
            // A receive event carries window coordinates. The form's origin in the window is taken
            // off: with the form at (100, 50), the point (130, 90) becomes (30, 40).
            Point formOrigin(0, 0);
            getForm()->translatePointToWindow(formOrigin);
            p = Point(p.x - formOrigin.x, p.y - formOrigin.y);
        }
        std::pair<int, int> cell = getCellUnderPoint(p);
        const Point q(p.x - getRect().left() - getOrigin().x, p.y - getRect().top() - getOrigin().y);
        if (!calcDragDropTargetCell(cell, q))
            return false;
        // Kept for kEventDragGetData, whose handler below passes this row on instead of working
        // out a position.
        m_iLastDropTargetRow = cell.first;
        if (id == QV::UIA::kEventDragReceive)
            return fireGridEvent(kGridEventDrop, id, data, cell.first, cell.second);
        // The list becomes the target, and shows the indicator, only if a listener accepts the
        // position. It is redrawn only when the row changes, as these events come in numbers.
        if (fireGridEvent(kGridEventDragOver, id, data, cell.first, cell.second))
        {
            request->m_pTarget = this;
            if (m_iDropIndicatorRow != cell.first)
            {
                m_iDropIndicatorRow = cell.first;
                invalidate(0);
            }
        }
        Rect r = getRect();
        // The top scroll zone begins under the header, not at the list's upper edge.
        if (hasHeader())
            r.lt.y += getHeaderHeight();
        if (!r.isEmpty() && p.x >= r.left() && p.x < r.right() && p.y >= r.top() && p.y < r.bottom())
        {
            // Nearer the edge means faster: 4 below the top gives -4 + 20 = 16, while 15 below
            // gives 5. At the bottom the signs turn, from -5 to -19. The timer branch of onEvent
            // adds the step to the origin.
            if (p.y < r.top() + kGridEdgeZone)
                m_iAutoScrollStepY = r.top() - p.y + kGridEdgeStep;
            if (p.y > r.bottom() - kGridEdgeZone)
                m_iAutoScrollStepY = r.bottom() - p.y - kGridEdgeStep;
            if (p.x < r.left() + kGridEdgeZone)
                m_iAutoScrollStepX = r.left() - p.x + kGridEdgeStep;
            if (p.x > r.right() - kGridEdgeZone)
                m_iAutoScrollStepX = r.right() - p.x - kGridEdgeStep;
        }
        return true;
    }
    case QV::UIA::kEventDragGetData:
        return fireGridEvent(kGridEventDragData, id, data, m_iLastDropTargetRow, -1);
    case QV::UIA::kEventDragLeave:
        clearDropIndicator();
        return true;
    case QV::UIA::kEventDragFinished:
        // Cleared here as well, since a drag can end over the list without a leave event before
        // it.
        clearDropIndicator();
        fireGridEvent(kGridEventDragEnded, id, data, -1, -1);
        return true;
    default:
        return false;
    }
}

} // namespace QV::KGL::DETAIL
