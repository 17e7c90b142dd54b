// The toolkit's simple multi-column list: it keeps its rows itself (48 cell texts, a sort key per
// cell, the owner's integer, two icons, selected and highlighted flags), draws them inside the
// scroll pane control, turns the mouse into selections, column resizing, header sorting, rubber
// band selection, drags and drop requests, and edits one cell in place. The owner sets columns
// and rows and listens for the list events. User-interface thread only.
#pragma once

#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Lists/ScrollablePaneControl_KGL.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace QV::KGL
{

// Forward declarations are enough because this header only holds, passes and returns pointers to
// these types. Code that calls into them has to include their full definitions.
class InPlaceEditor;
class Font;
class PictureManager;

// An unscoped enum with an unsigned 32-bit base, so an id converts by itself to the uint32_t
// eventID that ListEventData takes. Each value is spelled out, so reordering the lines leaves the
// ids unchanged.
enum : uint32_t
{
    kListEventMouse = 100101,
    kListEventDragStart = 100102,
    kListEventDragData = 100103,
    kListEventDropRequest = 100104,
    kListEventDrop = 100105,
    kListEventSelected = 100106,
    kListEventDeselected = 100107,
    kListEventClicked = 100108,
    kListEventEditEnded = 100109,
    kListEventEditCancelled = 100110,
    kListEventColumnResized = 100111,
    kListEventSorted = 100112,
};

// Rows and columns are addressed by int index, and the members that remember a row or column start
// at -1, which matches no real index. Anything that takes such a stored index therefore has to
// cope with -1.
class ListControl : public ScrollablePaneControl, public ControlListener
{
public:
    // Fixed capacity shared by the Entry arrays and the per-column settings, so column indexes run
    // from 0 to 47 in all of them. Unused columns still take space: each row holds 96 string
    // objects even when blank, which at 32 bytes per string is 96 * 32 = 3072 bytes before the
    // other fields.
    static constexpr int kColumns = 48;

    // Rows are held by unique_ptr in m_rows, so an Entry keeps its address when the vector grows
    // or its pointers change places, and dies when its pointer is dropped. An Entry pointer kept
    // by a caller must not outlive the row.
    struct Entry
    {
        std::array<std::string, kColumns> m_texts;
        // Uses the same column index as m_texts, so a cell's key and its text sit at the same
        // position; setString accepts both in one call.
        std::array<std::string, kColumns> m_sortKeys;
        int m_iUserData = 0;
        // Independent of m_bHighlighted: a row can carry both flags, one or neither, so clearing
        // one must not be taken to clear the other.
        bool m_bSelected = false;
        bool m_bHighlighted = false;
        // Zero until the row is numbered. getNextSelectionOrder starts at 1 after a reset, so 0
        // can be told apart from a number it handed out.
        int m_iSelectionOrder = 0;
        int m_iIcon1 = -1;
        int m_iIcon2 = -1;
    };

    struct ListEventData : ControlEventData
    {
        // The only constructor sets all four fields, so the initialisers below come into play only
        // if a constructor is added that leaves one out.
        ListEventData(uint32_t eventID, QV::UIA::EventData* data, int row, int column, bool header, bool icon)
            : ControlEventData(eventID, data), m_iRow(row), m_iColumn(column), m_bHeader(header), m_bIcon(icon)
        {
        }
        int m_iRow = -1;
        int m_iColumn = -1;
        bool m_bHeader = false;
        bool m_bIcon = false;
    };

    ListControl();
    ~ListControl() override;

    static const char* getClassID() { return "List"; }
    // The object comes from a plain new, so whoever calls this takes over its ownership.
    static Control* createControl() { return new ListControl(); }
    static void doRegister();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    using ScrollablePaneControl::onDraw;
    // The using line above keeps the base's other onDraw overloads callable on a ListControl.
    // Without it, declaring this one would hide them all by name.
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 1 to 9; written as 9.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    void getTotalSize(int& width, int& height) override;
    // Also sets the header's height, through headerHeight(), so an override that makes lines
    // taller makes a visible header taller by the same amount.
    int getLineHeight() const override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;
    virtual int getLineWidth() const;
    virtual int getIconHeight() const;
    virtual int getIconsWidth() const;
    virtual void drawLine(QV::UIA::Picture& picture, int x, int y, int row, const QV::GP::Rect& clip);
    virtual void drawCell(QV::UIA::Picture& picture, int row, int column, const QV::GP::Rect& rect, const char* text,
                          bool selected);

    // Rows.
    int addEntry();
    void resize(int count, bool = false);
    void removeEntry(int row);
    void clear();
    bool setString(int row, int column, const char* text, const char* sortKey = nullptr);
    bool setUserData(int row, int value);
    bool setIcon1Index(int row, int frame);
    bool setIcon2Index(int row, int frame);
    void setHighlighted(int row, bool on);
    void clearHighlighted();
    // A const method that still gives write access, because constness does not pass through the
    // unique_ptr. Fields changed through the pointer ask for no repaint by themselves.
    Entry* getEntry(int row) const;
    int getListIndex(const Entry* entry) const;
    int findFromUserData(int value) const;
    // The size is cast to int so that it compares cleanly with signed row indexes; against an
    // unsigned size, -1 would turn into a huge number.
    int getNumEntries() const { return static_cast<int>(m_rows.size()); }

    // Selection.
    void setSelection(int row, bool selected, bool notify, bool icon);
    void clearSelection(bool notify);
    int getSelectedEntry() const;
    void getSelectedEntrys(std::vector<Entry*>& out) const;
    // Increments before returning, so the first calls after a reset give 1, 2, 3. Every call uses
    // up a number, so don't call it just to look at the counter.
    int getNextSelectionOrder() { return ++m_iSelectionCounter; }
    // Resets only the counter. Rows keep the m_iSelectionOrder they already have, so new numbers
    // can repeat old ones unless those are cleared as well.
    void resetSelectionOrder() { m_iSelectionCounter = 0; }

    // Sorting and geometry.
    void sortByColumn(int column);
    QV::GP::Rect getCellPos(int row, int column) const;
    int getNumEntriesVisible() const;
    int getTopEntryVisible() const;
    bool scrollToView(int row, int column, bool centre);

    // Hit tests (control coordinates).
    int findHeader(QV::GP::Point point) const;
    int findHeaderSplit(QV::GP::Point point) const;
    // The answer comes in four parts: the returned int, plus column, icon and header through the
    // references. Callers have to supply variables even for parts they don't need.
    int findFromClick(QV::GP::Point point, int& column, bool& icon, bool& header) const;

    // Editing.
    bool startEditMode(int row, int column);
    void leaveEditMode(bool commit, uint32_t eventID, QV::UIA::EventData* data);
    void cancelEditMode();
    bool isInEditMode() const;
    bool doReleaseMouseCapture();

    // Text cut to fit a room: "~" replaces the cut, at character boundaries. The result points
    // into the buffer.
    static const char* fitText(const Font* font, const char* text, int room, std::array<char, 256>& buffer);

    QV::UIA::Picture* getIcon1Picture() const { return m_icon1.get(); }
    QV::UIA::Picture* getIcon2Picture() const { return m_icon2.get(); }
    // Changes made through this reference bypass repaintIf, unlike those made with the setters
    // below, so the caller has to ask for the repaint.
    DETAIL::TextPanelItem& getHeaderItem() { return m_header; }
    DETAIL::TextPanelItem& getListItem() { return m_list; }
    // Header and cell appearance; the setters repaint when the item reports a change, or always
    // where it reports none.
    void setHeaderDrawMode(eDrawMode mode) { repaintIf(m_header.setDrawMode(mode)); }
    // Goes through setPanelItemPictureID rather than a setter of the item itself; the result of
    // that call decides whether a repaint follows. The font id setters work the same way with
    // setTextItemFontID.
    void setHeaderPictureID(uint32_t id) { repaintIf(setPanelItemPictureID(m_header, id)); }
    void setHeaderColor(uint32_t colour) { repaintIf(m_header.setColor(colour)); }
    void setHeaderExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_header.setExternalPicture(picture, manager);
        repaintIf(true);
    }
    void setHeaderPanelPropertiesFrom(const DETAIL::PanelItem& item) { copyPanel(m_header, item); }
    void setHeaderFontID(uint32_t id) { repaintIf(setTextItemFontID(m_header, id)); }
    void setHeaderHorzAlignment(eAlignment a) { repaintIf(m_header.setHorzAlignment(a)); }
    void setHeaderVertAlignment(eAlignment a) { repaintIf(m_header.setVertAlignment(a)); }
    void setHeaderText(const char* text) { repaintIf(m_header.setText(text)); }
    void setHeaderText(const std::string& text) { repaintIf(m_header.setText(text)); }
    void setHeaderTextPropertiesFrom(const DETAIL::TextItem& item) { copyText(m_header, item); }
    // The comma operator runs the setter first and the repaint second, with no test in between.
    // Setting the border to the value it already has still costs a repaint.
    void setHeaderTextBorderTop(int32_t v) { m_header.setTextBorderTop(v), repaintIf(true); }
    void setHeaderTextBorderBottom(int32_t v) { m_header.setTextBorderBottom(v), repaintIf(true); }
    void setHeaderTextBorderLeft(int32_t v) { m_header.setTextBorderLeft(v), repaintIf(true); }
    void setHeaderTextBorderRight(int32_t v) { m_header.setTextBorderRight(v), repaintIf(true); }
    void setHeaderTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item) { copyTextPanel(m_header, item); }
    eDrawMode getHeaderDrawMode() const { return m_header.getDrawMode(); }
    uint32_t getHeaderPictureID() const { return m_header.getPictureID(); }
    QV::UIA::Picture* getHeaderPicture() const { return m_header.getPicture(); }
    uint32_t getHeaderColor() const { return m_header.getColor(); }
    uint32_t getHeaderFontID() const { return m_header.getFontID(); }
    Font* getHeaderFont() const { return m_header.getFont(); }
    eAlignment getHeaderHorzAlignment() const { return m_header.getHorzAlignment(); }
    eAlignment getHeaderVertAlignment() const { return m_header.getVertAlignment(); }
    const std::string& getHeaderText() const { return m_header.getText(); }
    int32_t getHeaderTextBorderTop() const { return m_header.getTextBorderTop(); }
    int32_t getHeaderTextBorderBottom() const { return m_header.getTextBorderBottom(); }
    int32_t getHeaderTextBorderLeft() const { return m_header.getTextBorderLeft(); }
    int32_t getHeaderTextBorderRight() const { return m_header.getTextBorderRight(); }
    // From here the header's setters and getters are repeated for m_list. The two items are
    // separate objects, so styling the cells leaves the header as it was, and a look meant for
    // both has to be set twice.
    void setListDrawMode(eDrawMode mode) { repaintIf(m_list.setDrawMode(mode)); }
    void setListPictureID(uint32_t id) { repaintIf(setPanelItemPictureID(m_list, id)); }
    void setListColor(uint32_t colour) { repaintIf(m_list.setColor(colour)); }
    void setListExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_list.setExternalPicture(picture, manager);
        repaintIf(true);
    }
    void setListPanelPropertiesFrom(const DETAIL::PanelItem& item) { copyPanel(m_list, item); }
    void setListFontID(uint32_t id) { repaintIf(setTextItemFontID(m_list, id)); }
    void setListHorzAlignment(eAlignment a) { repaintIf(m_list.setHorzAlignment(a)); }
    void setListVertAlignment(eAlignment a) { repaintIf(m_list.setVertAlignment(a)); }
    void setListText(const char* text) { repaintIf(m_list.setText(text)); }
    void setListText(const std::string& text) { repaintIf(m_list.setText(text)); }
    void setListTextPropertiesFrom(const DETAIL::TextItem& item) { copyText(m_list, item); }
    void setListTextBorderTop(int32_t v) { m_list.setTextBorderTop(v), repaintIf(true); }
    void setListTextBorderBottom(int32_t v) { m_list.setTextBorderBottom(v), repaintIf(true); }
    void setListTextBorderLeft(int32_t v) { m_list.setTextBorderLeft(v), repaintIf(true); }
    void setListTextBorderRight(int32_t v) { m_list.setTextBorderRight(v), repaintIf(true); }
    void setListTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item) { copyTextPanel(m_list, item); }
    eDrawMode getListDrawMode() const { return m_list.getDrawMode(); }
    uint32_t getListPictureID() const { return m_list.getPictureID(); }
    QV::UIA::Picture* getListPicture() const { return m_list.getPicture(); }
    uint32_t getListColor() const { return m_list.getColor(); }
    uint32_t getListFontID() const { return m_list.getFontID(); }
    Font* getListFont() const { return m_list.getFont(); }
    eAlignment getListHorzAlignment() const { return m_list.getHorzAlignment(); }
    eAlignment getListVertAlignment() const { return m_list.getVertAlignment(); }
    const std::string& getListText() const { return m_list.getText(); }
    int32_t getListTextBorderTop() const { return m_list.getTextBorderTop(); }
    int32_t getListTextBorderBottom() const { return m_list.getTextBorderBottom(); }
    int32_t getListTextBorderLeft() const { return m_list.getTextBorderLeft(); }
    int32_t getListTextBorderRight() const { return m_list.getTextBorderRight(); }

    // Plain settings the owner reads and writes; a change repaints nothing by itself.
    int m_iSelectionMode = 1;
    bool m_bGridLines = false;
    bool m_bFillUnderCells = false;
    bool m_bSortOnHeaderClick = true;
    bool m_bHeaderHidden = false;
    bool m_bDragSource = false;
    bool m_bDropTarget = false;
    int m_iLineSpacing = 2;
    int m_iColumnSpacing = 3;
    int m_iIconSpacing = 1;
    uint32_t m_uIcon1PictureID = 0;
    uint32_t m_uIcon2PictureID = 0;
    uint32_t m_uHighlightColor = 0x80000080;
    uint32_t m_uSelectionColor = 0x80FFFFFF;
    uint32_t m_uRubberBandColor = 0xC0000000;
    uint32_t m_uGridColor = 0xFF808080;
    // The int arrays have no initialiser, unlike the plain settings above, so all 48 elements must
    // be filled before anything reads them. The titles need no such care, since a std::string
    // starts out empty.
    std::array<int, kColumns> m_columnWidths;
    std::array<int, kColumns> m_minColumnWidths;
    std::array<int, kColumns> m_sortDirections;
    std::array<std::string, kColumns> m_columnTitles;
    std::array<int, kColumns> m_editableColumns;

    // These getters expose the interaction state read-only. The rows and columns among them start
    // at -1, and the scroll step and cursor kind at 0.
    int getAnchorRow() const { return m_iAnchorRow; }
    int getEditedRow() const { return m_iEditRow; }
    int getEditedColumn() const { return m_iEditColumn; }
    int getShownDropRow() const { return m_iShownDropRow; }
    int getDragScrollStep() const { return m_iDragScrollStep; }
    int getCursorKind() const { return m_iCursorKind; }
    bool isRubberBandActive() const { return m_bRubberBand; }
    int getResizedColumn() const { return m_iResizedColumn; }
    // Null until an editor has been set, so test it before use.
    InPlaceEditor* getEditor() const { return m_pEditor; }

protected:
    void drawHeader(QV::UIA::Picture& picture, const QV::GP::Rect& clip);
    void drawRubberBand(QV::UIA::Picture& picture);
    bool onMouseButton(QV::UIA::EventData* data);
    bool onMouseMove(QV::GP::Point point, bool shift, bool command, uint32_t id, QV::UIA::EventData* data);
    void updateRubberBand(bool keepOthers);
    void autoScroll(QV::GP::Point point);

private:
    // The shared end of the setters above: the item reports whether its value changed, and an
    // unchanged value costs no repaint.
    void repaintIf(bool changed)
    {
        if (changed)
            invalidate(0);
    }
    // Copies with the picture and font ids loaded through the form.
    void copyPanel(DETAIL::TextPanelItem& target, const DETAIL::PanelItem& item);
    void copyText(DETAIL::TextPanelItem& target, const DETAIL::TextItem& item);
    void copyTextPanel(DETAIL::TextPanelItem& target, const DETAIL::TextPanelItem& item);
    // The parameters from data onwards follow the order of the ListEventData constructor. eventID
    // and cause are both uint32_t, so the compiler won't notice if they are swapped.
    bool send(uint32_t eventID, uint32_t cause, QV::UIA::EventData* data, int row, int column, bool header,
              bool icon);
    // Checks both ends, so a stored -1 can be passed in directly. With three rows, 0 to 2 pass
    // while -1 and 3 fail; in an empty list nothing passes.
    bool rowExists(int row) const { return row >= 0 && row < getNumEntries(); }
    // With a line height of 18 this gives 18, or 0 once the header is hidden. Using it instead of
    // getLineHeight() spares callers a separate test of m_bHeaderHidden.
    int headerHeight() const { return m_bHeaderHidden ? 0 : getLineHeight(); }
    QV::GP::Rect rowsArea() const;
    void setCursorKind(int kind);
    void applyOffset(QV::GP::Point offset);
    // Row indexes the list keeps, moved along when rows move or go.
    void remapRows(const std::vector<int>& newIndexOf);

    DETAIL::TextPanelItem m_header;
    DETAIL::TextPanelItem m_list;
    DETAIL::PanelItem::PictureRef m_icon1;
    DETAIL::PanelItem::PictureRef m_icon2;
    // The vector's order is the row order, and a row's index is simply its position here; Entry
    // does not store it. Moving or erasing an element therefore renumbers rows.
    std::vector<std::unique_ptr<Entry>> m_rows;
    int m_iCursorKind = 0;
    // An index, not a pointer, so it goes stale when rows move. If row 2 is removed while row 5 is
    // being edited, this has to become 4, which is the job of remapRows.
    int m_iEditRow = -1;
    int m_iEditColumn = -1;
    int m_iAnchorRow = -1;
    int m_iShownDropRow = -1;
    int m_iFoundDropRow = -1;
    int m_iResizedColumn = -1;
    int m_iResizeStartWidth = -1;
    int m_iDragScrollStep = 0;
    bool m_bDragArmed = false;
    bool m_bRubberBand = false;
    QV::GP::Point m_resizeStart;
    QV::GP::Point m_bandAnchor;
    QV::GP::Point m_bandEnd;
    // A raw pointer, as is m_pEditorControl: unlike the rows, nothing is freed automatically when
    // the list is destroyed, and both have to be reset together once the editor is gone.
    InPlaceEditor* m_pEditor = nullptr;
    Control* m_pEditorControl = nullptr;
    uint32_t m_uEditorID = 0;
    int m_iSelectionCounter = 0;
};

} // namespace QV::KGL
