// The engine of the toolkit's grid list: a control showing a table of rows and columns with an
// optional header, scroll bars, a row selection, a current cell, in-place editing of one cell,
// multi-key sort requests, column resizing and drag and drop. It owns none of the table: a derived
// owner answers the counts, draws cells and headings, keeps each row's selection and sorts. The
// engine keeps only size exceptions (sparse maps of rows and columns with their own size), the sort
// list, the anchor, the current cell, the edit cell and the gesture state. Child controls such as
// the in-place editors live in its embedded origin form, in list coordinates, and scroll with the
// cells.
//
// Coordinates: form coordinates are those of the form holding the list (its rectangle, the pane's
// work area and incoming points); list coordinates are relative to the control's top-left corner
// and not moved by scrolling; a form point p lies at list position p - control left-top - origin.
// User-interface thread only; nothing is locked.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"
#include "uia/src/CursorManager.h"
#include "uia/src/DragDropData.h"

#include <cstdint>
#include <list>
#include <map>
#include <utility>

namespace QV::UIA
{
struct MouseButtonEventData;
struct MouseMoveEventData;
struct KeyDownEventData;
} // namespace QV::UIA

namespace QV::KGL::DETAIL
{

// Events every grid list fires to its listeners, with a ListControlEventData.
enum : uint32_t
{
    kGridEventEditorValue = 100001,
    kGridEventMouse = 100101,
    kGridEventDragStart = 100102,
    kGridEventDragData = 100103,
    kGridEventDragOver = 100104,
    kGridEventDrop = 100105,
    kGridEventDragEnded = 100106,
    kGridEventRowSelected = 100107,
    kGridEventRowDeselected = 100108,
    kGridEventEditRequest = 100109,
    kGridEventEditLeft = 100110,
    kGridEventEditCommitted = 100111,
    kGridEventColumnWidth = 100112,
    kGridEventSorted = 100113,
    kGridEventCurrentCell = 100114,
};

// The control comes first among the bases: the pane keeps a reference to its rectangle.
class ListControlBase : public SubFormControl, public ScrollablePane, public ControlListener
{
public:
    enum eSortDirection : uint32_t
    {
        eSortFirst = 0,
        eSortReverse = 1,
        eSortNone = 2,
    };
    enum eMouseDragMode : uint32_t
    {
        eDragNone = 0,
        eDragColumnResize = 1,
        eDragRowResize = 2,
    };
    using SortList = std::list<std::pair<unsigned, eSortDirection>>;

    struct ListControlEventData : ControlEventData
    {
        ListControlEventData(uint32_t id, QV::UIA::EventData* data) : ControlEventData(id, data) {}
        int getRow() const { return m_iRow; }
        int getCol() const { return m_iCol; }
        void setRow(int row) { m_iRow = row; }
        void setCol(int col) { m_iCol = col; }
        int m_iRow = -1;
        int m_iCol = -1;
        // Event 100001: what the in-place editor reported.
        ControlEventData* m_pEditorData = nullptr;
    };

    ListControlBase();
    ~ListControlBase() override;

    // ---- Scroll pane client ----
    void setMouseCapture() override { Control::setMouseCapture(); }
    bool hasMouseCapture() const override { return Control::hasMouseCapture(); }
    // Releases through the sub-form control only while the list holds the capture.
    bool releaseMouseCapture() override;
    void setTimer(unsigned id, unsigned period) override { Control::setTimer(id, period); }
    void deleteTimer(unsigned id) override { Control::deleteTimer(id); }
    void getTotalSize(int& width, int& height) const override;
    void recalcLayout() override;
    void invalidateScrollablePane() override { Control::invalidate(0); }
    bool setPanelItemPictureID(PanelItem& item, unsigned id) override
    {
        return Control::setPanelItemPictureID(item, id);
    }
    using Control::onDraw;
    using ScrollablePane::getColumnWidth;
    using SubFormControl::read;
    using SubFormControl::setCursor;
    using SubFormControl::write;

    // ---- The list's own operations, data interface marked ----
    void onInit(Form* form) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void setPosition(const QV::GP::Rect& rect) override;
    void onDestroy() override;
    bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const override;
    virtual int getColumnWidth(int col) const; // data interface
    virtual int getRowHeight(int row) const;   // data interface
    virtual bool startEditMode(int row, int col);
    virtual bool endEditMode(bool commit);
    virtual bool leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData);
    void invalidate(uint32_t aspects) override;
    virtual int getOptimalColumnWidth(int col);
    virtual int getNumCols() const { return 0; }
    virtual int getNumRows() const { return 0; }
    Form* onCreateEmbeddedForm() override;
    virtual bool highlightCellIfSelected(int, int) const { return true; }
    virtual bool hasHeader() const { return true; }
    virtual bool isColResizable(int) const { return true; }
    virtual bool isRowResizable(int) const { return true; }
    virtual int getHeaderHeight() const { return m_iStandardRowHeight; }
    virtual bool isColumnSortable(int) const { return false; }
    virtual int boundRowHeight(int, int height) const { return height; }
    virtual int boundColWidth(int col, int width) const;
    virtual bool isCellEditable(int, int) const { return true; }
    virtual QV::UIA::HCursor getSIZENSCursor() const;
    virtual QV::UIA::HCursor getSIZEWECursor() const;
    virtual QV::UIA::HCursor getStandardCursor() const;
    // Tells every listener (none stops the others); true when any handled it.
    virtual bool fireEvent(uint32_t id, ControlEventData* data);
    virtual bool isCellDragSource(int, int) const { return true; }
    virtual bool isCellDropTarget(int, int) const { return true; }
    virtual bool dragDropGetData(QV::UIA::DragDropGetDataEventData* data);
    virtual bool dragDropReceiveData(QV::UIA::DragDropReceiveEventData*) { return false; }
    virtual int getDragDropHysteresis() const { return 8; }
    virtual void cancelMouseDrag() { m_pressPoint = QV::GP::Point(-1, -1); }
    // Forgets a slow second click's edit that has not opened yet (a double click, a key or a press
    // that the owner handles itself came after it).
    void cancelPendingEdit();
    bool isEditPending() const { return m_pendingEditRow >= 0; }
    virtual void drawListRow(QV::UIA::Picture& picture, int row, int firstCol, int lastCol);
    virtual void drawListCell(QV::UIA::Picture&, int, int, const QV::GP::Rect&) {}
    virtual void drawHeaderCell(QV::UIA::Picture&, int, const QV::GP::Rect&) {}
    virtual int getLineSpacing() const { return 5; }
    virtual int getColumnSpacing() const { return 5; }
    virtual bool getCallBaseOnEvent(uint32_t, QV::UIA::EventData*) { return true; }
    virtual bool getReturnIfBaseClassHandled(uint32_t, QV::UIA::EventData*) { return true; }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;
    virtual void setRowSelected(int row, bool selected) = 0;
    virtual bool getRowSelected(int row) const = 0;
    virtual bool isMultipleSelectionAllowed() const { return true; }
    virtual bool isSelectionAllowed() const { return true; }
    virtual void onSortRequest(const SortList&) {}
    // The framework's primary-button state (bit 0), read at the start of every event.
    virtual uint32_t getSyncMouseButtons() const;

    // ---- Geometry ----
    int getStandardColumnWidth() const { return m_iStandardColumnWidth; }
    void setStandardColumnWidth(int width) { m_iStandardColumnWidth = width; }
    int getStandardRowHeight() const { return m_iStandardRowHeight; }
    void setStandardRowHeight(int height) { m_iStandardRowHeight = height; }
    void setColumnWidth(int col, int width);
    void setRowHeight(int row, int height);
    void setMinColumnWidth(int col, int min) { m_minColumnWidths[col] = min; }
    int getMinColumnWidth(int col) const;
    int getMaxNumCols() const;
    int getMaxNumRows() const;
    int getTotalWidth() const;
    int getTotalHeight() const;
    int getOptimalWidth();
    void setToOptimalSize(const QV::GP::Point& maxSize);
    QV::GP::Rect getHeaderRect() const;
    QV::GP::Point getLeftTopOffsetToControlPosition() const;
    QV::GP::Point getCellLeftTop(int row, int col) const;
    QV::GP::Rect getCellPos(int row, int col) const;
    int getRowAt(int y) const;
    int getColAt(int x) const;
    std::pair<int, int> getCellUnderPoint(const QV::GP::Point& point) const;
    void scrollToRow(int row);
    void scrollToCell(int row, int col);
    void onNumRowsChanged();
    void onNumColumnsChanged();

    // ---- Sorting ----
    void sortColumn(int col, eSortDirection direction);
    eSortDirection getCurrentSortDirection(int col) const;
    void refreshSorting() { onSortRequest(m_sortList); }
    const SortList& getSortList() const { return m_sortList; }

    // ---- Selection helpers over the owner's rows ----
    void selectRow(int row, bool selected, bool notify);
    void clearSelections(bool notify);
    int getNumSelectedRows() const;
    bool areMultipleRowsSelected() const;

    // ---- State ----
    bool isInEditMode() const { return m_bInEditMode; }
    int getEditRow() const { return m_iEditRow; }
    int getEditCol() const { return m_iEditCol; }
    void setAutoScrollToSelectedRow(bool on) { m_bAutoScrollToSelectedRow = on; }
    void setAutoScrollToEditCell(bool on) { m_bAutoScrollToEditCell = on; }
    void setMouseButtonMask(unsigned mask) { m_uMouseButtonMask = mask; }
    unsigned getMouseButtonMask() const { return m_uMouseButtonMask; }
    void setMouseDragMode(eMouseDragMode mode);
    eMouseDragMode getMouseDragMode() const { return m_eMouseDragMode; }
    int getResizeIndex() const { return m_iResizeIndex; }
    int getAnchorRow() const { return m_iAnchorRow; }
    int getAnchorCol() const { return m_iAnchorCol; }
    int getCurrentRow() const { return m_iCurrentRow; }
    int getCurrentCol() const { return m_iCurrentCol; }
    int getDropIndicatorRow() const { return m_iDropIndicatorRow; }
    int getLastDropTargetRow() const { return m_iLastDropTargetRow; }
    QV::GP::Point getAutoScrollStep() const { return QV::GP::Point(m_iAutoScrollStepX, m_iAutoScrollStepY); }
    QV::GP::Point getPressPoint() const { return m_pressPoint; }
    static QV::UIA::DragDropFormat getDragDropFormat() { return s_hDragDropFormat; }

    // ---- Input (the list's own handling, after the pane and the origin form) ----
    bool onMouseButton(QV::UIA::MouseButtonEventData* data);
    bool doSelectionOnMouseDown(QV::UIA::MouseButtonEventData* data);
    bool doSelectionOnMouseUp(QV::UIA::MouseButtonEventData* data);
    bool onMouseMove(QV::UIA::MouseMoveEventData* data);
    bool onKeyDown(QV::UIA::KeyDownEventData* data);
    bool onEnterRow(int row, int col, bool commandDown, bool shiftDown);
    bool startDragDrop(int row, int col);
    bool onDragDropEvent(uint32_t id, QV::UIA::EventData* data);
    bool calcDragDropTargetCell(std::pair<int, int>& cell, const QV::GP::Point& listPoint) const;

    // ---- Drawing ----
    void drawArea(QV::UIA::Picture& picture, const QV::GP::Rect& listRect);
    void drawHeadings(QV::UIA::Picture& picture, const QV::GP::Rect& listRect);
    void drawCell(QV::UIA::Picture& picture, int row, int col);

protected:
    // Fires one grid event with its row and column.
    bool fireGridEvent(uint32_t id, uint32_t uiEventID, QV::UIA::EventData* uiData, int row, int col);
    bool validRow(int row) const { return row >= 0 && row < getNumRows(); }
    bool validCol(int col) const { return col >= 0 && col < getNumCols(); }
    // Asks the form to make the list its selected control, so that keys reach it.
    void selectInForm();

    SortList m_sortList;
    bool m_bInEditMode = false;
    int m_iEditCol = -1;
    int m_iEditRow = -1;
    std::map<int, int> m_columnWidths;
    std::map<int, int> m_rowHeights;
    int m_iStandardColumnWidth = 100;
    int m_iStandardRowHeight = 20;
    eMouseDragMode m_eMouseDragMode = eDragNone;
    int m_iResizeIndex = 0;
    bool m_bPrimaryButtonDown = false;
    bool m_bSelectionDoneOnPress = false;
    int m_iAnchorCol = 0;
    int m_iAnchorRow = 0;
    int m_iCurrentCol = 0;
    int m_iCurrentRow = 0;
    int m_iLastDropTargetRow = 0;
    int m_iAutoScrollStepX = 0;
    int m_iAutoScrollStepY = 0;
    QV::UIA::DragDropData m_ownDragData;
    std::map<int, int> m_minColumnWidths;
    bool m_bAutoScrollToSelectedRow = false;
    bool m_bAutoScrollToEditCell = true;
    int m_iDropIndicatorRow = -1;
    unsigned m_uMouseButtonMask = 1;
    QV::GP::Point m_pressPoint{-1, -1};

    static QV::UIA::DragDropFormat s_hDragDropFormat;

private:
    void clearDropIndicator();
    // Editing by the mouse is deliberate: a lone click (no double click) on a cell of a row that
    // was selected before it opens the cell's editor once the double-click time has passed with
    // no further press.
    void armPendingEdit(int row, int col);
    void startPendingEdit();

    int m_slowClickRow = -1;
    int m_slowClickCol = -1;
    int m_pendingEditRow = -1;
    int m_pendingEditCol = -1;
    QV::UIA::HEventTimer m_hPendingEditTimer = nullptr;
};

} // namespace QV::KGL::DETAIL
