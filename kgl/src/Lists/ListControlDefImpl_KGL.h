// The grid list's default implementation: it answers most of the engine's questions itself and
// gives the grid its look (header, cell and background panels, two icon pictures for the first
// column, text cut to fit with "~"), its settings (selection mode, spacings, header, sorting, drag
// and drop flags), two in-place editors (a text field, id 123, and a value field, id 124, chosen by
// the cell type) and the grid list's resource record (versions 9 to 12). The owner answers a
// smaller interface by data column: a cell's value, a heading and a cell type. View columns map
// to data columns one to one here; the custom-columns layer replaces the mapping.
// User-interface thread only.
#pragma once

#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/SelectableTextPanelItem_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Lists/ListControlBase_KGL.h"
#include "kgl/src/Value_KGL.h"

#include <string>

namespace QV::KGL
{
// The four classes appear in this header only as pointers and references, so these declarations
// are enough. Code that calls their methods needs the full definitions.
class Font;
class PictureManager;
class TextEditControl;
class ValueEditControl;

// The grid derives two answers from this mode: isSelectionAllowed() is true for anything but
// eSelectionNone, and isMultipleSelectionAllowed() is true for eSelectionMultiple alone. A mode
// added later would therefore allow selection but not multiple selection until that second test is
// extended.
enum eSelectionMode : uint32_t
{
    eSelectionNone = 0,
    eSelectionSingle = 1,
    eSelectionMultiple = 2,
};
} // namespace QV::KGL

namespace QV::KGL::DETAIL
{

// These constants serve three separate purposes: an event id, the ids of the two editor controls,
// and the cell types that getCellType() answers with. The cell types are separate numbers from the
// editor ids, so a type must never be used to look up a control.
enum : uint32_t
{
    kGridEventEditorReady = 100201,
    kGridTextEditID = 123,
    kGridValueEditID = 124,
    kGridCellText = 2,
    kGridCellValue = 3,
};

// Abstract class: an owner has to supply at least getCellValue(), getHeaderText(int) and
// getCellType(). Two column numberings meet here. The engine's operations count columns as
// displayed, while the owner's interface counts data columns, so code passing a column from one
// side to the other must go through getDataColumn() or getViewColumn(). Mixing them up goes
// unnoticed here, where both mappings return their argument, and shows as soon as a derived class
// reorders columns.
class ListControlDefImpl : public ListControlBase
{
public:
    // Event 100201: the editor placed over the cell (null for cells of other types).
    struct EditorReadyEventData : ListControlEventData
    {
        // A new object carries no editor: m_pEditor stays null until the code raising the event
        // fills it in, so handlers must test it before use.
        EditorReadyEventData() : ListControlEventData(0, nullptr) {}
        Control* m_pEditor = nullptr;
    };

    ListControlDefImpl();
    ~ListControlDefImpl() override;

    // ---- Engine operations answered here ----
    int getLineHeight() const override;
    void onInit(Form* form) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void onDestroy() override;
    bool startEditMode(int row, int col) override;
    bool leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData) override;
    int getOptimalColumnWidth(int col) override;
    bool highlightCellIfSelected(int row, int col) const override;
    bool hasHeader() const override { return m_bHasHeader; }
    bool isColResizable(int) const override { return true; }
    // Rows keep the height set through applyLineHeight(), so the answer is no for each row, while
    // isColResizable() says yes for each column.
    bool isRowResizable(int) const override { return false; }
    // The height comes from the header item and does not depend on m_bHasHeader. It can be
    // non-zero while the header is hidden, so layout code has to ask hasHeader() as well.
    int getHeaderHeight() const override { return m_header.getItemHeight(); }
    // One flag answers for the whole grid. The column argument is ignored, so a grid with some
    // unsortable columns must override this.
    bool isColumnSortable(int) const override { return m_bColumnSort; }
    // The default is no for every cell, whatever its type. A derived class that offers in-place
    // editing overrides this.
    bool isCellEditable(int, int) const override { return false; }
    bool isCellDragSource(int row, int col) const override;
    // Dropping is decided for the whole grid by one flag; row and column are ignored. A derived
    // class that accepts drops on certain cells overrides this and should still respect
    // m_bDropTarget.
    bool isCellDropTarget(int, int) const override { return m_bDropTarget; }
    void drawListCell(QV::UIA::Picture& picture, int row, int col, const QV::GP::Rect& rect) override;
    void drawHeaderCell(QV::UIA::Picture& picture, int col, const QV::GP::Rect& rect) override;
    int getLineSpacing() const override { return m_iLineSpacing; }
    int getColumnSpacing() const override { return m_iColumnSpacing; }
    bool isMultipleSelectionAllowed() const override { return m_eSelectionMode == eSelectionMultiple; }
    bool isSelectionAllowed() const override { return m_eSelectionMode != eSelectionNone; }

    // ---- Owner interface, by data column ----
    virtual int getViewColumn(int dataCol) const { return dataCol; }
    // Inverse of getViewColumn(); a derived class must override both together and keep them
    // consistent. For example, if view column 0 shows data column 3, getDataColumn(0) returns 3
    // and getViewColumn(3) returns 0.
    virtual int getDataColumn(int viewCol) const { return viewCol; }
    // The result is handed back through value, which belongs to the caller. The column is a data
    // column, so a caller holding a view column converts it first.
    virtual void getCellValue(int row, int dataCol, AlphaNumericalValue& value) = 0;
    // Returns a reference, so the implementation must hand out a string that outlives the call,
    // never a local or a temporary. A class overriding this also hides the overload without
    // arguments by name, and needs a using-declaration if its users call that one too.
    virtual const std::string& getHeaderText(int dataCol) = 0;
    // The answer decides which editor a cell gets: kGridCellText stands for the text field and
    // kGridCellValue for the value field. Other types get no editor.
    virtual int getCellType(int dataCol) const = 0;
    virtual int getIcon1Index(int) const { return 0; }
    virtual int getIcon2Index(int) const { return 0; }
    virtual void setSortColumns(bool) {}
    // Unless overridden, every row counts as enabled.
    virtual bool getRowEnabled(int) const { return true; }
    // Unlike its neighbours this takes a view column. An override that wants the cell's value or
    // type has to pass viewCol through getDataColumn() first.
    virtual void onSetupValueEditControl(ValueEditControl& edit, int row, int viewCol);
    // Versions 9 to 12; written as 12, or as 11 for the old write versions.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    // This default stores nothing, so getIcon1Index() still returns 0 afterwards. An owner that
    // keeps icon indexes overrides the getter and the setter as a pair; the same holds for the
    // second icon.
    virtual int setIcon1Index(int, int) { return 0; }
    virtual int setIcon2Index(int, int) { return 0; }

    // Draws one cell with its text cut to textWidth.
    void drawListCellTextLen(QV::UIA::Picture& picture, int row, int col, const QV::GP::Rect& rect,
                             int textWidth);
    // Cuts the text to the width, one character at a time with a closing "~", at character
    // boundaries; searched by halves, so a long text costs a few measures only.
    static void shrinkString(std::string& text, int width, const Font* font);

    // ---- Look ----
    DETAIL::TextPanelItem& getHeaderItem() { return m_header; }
    // The reference is writable. Changes made through it, or through getHeaderItem(), bypass
    // repaintIf(), so the caller has to request the repaint itself.
    DETAIL::SelectableTextPanelItem& getListItem() { return m_list; }
    // The item's setter runs first, as the argument, and its result decides whether a repaint is
    // requested. The other look setters written this way work alike.
    void setHeaderDrawMode(eDrawMode mode) { repaintIf(m_header.setDrawMode(mode)); }
    void setHeaderColor(uint32_t colour) { repaintIf(m_header.setColor(colour)); }
    void setHeaderPictureID(uint32_t id) { repaintIf(Control::setPanelItemPictureID(m_header, id)); }
    void setHeaderFontID(uint32_t id) { repaintIf(setTextItemFontID(m_header, id)); }
    void setHeaderHorzAlignment(eAlignment a) { repaintIf(m_header.setHorzAlignment(a)); }
    void setHeaderVertAlignment(eAlignment a) { repaintIf(m_header.setVertAlignment(a)); }
    // The comma operator runs the item's setter first and then repaints unconditionally, even if
    // the value is the same as before. Setters of this form cost a repaint per call, which matters
    // when many are called in a row.
    void setHeaderTextBorderTop(int32_t v) { m_header.setTextBorderTop(v), repaintIf(true); }
    void setHeaderTextBorderBottom(int32_t v) { m_header.setTextBorderBottom(v), repaintIf(true); }
    void setHeaderTextBorderLeft(int32_t v) { m_header.setTextBorderLeft(v), repaintIf(true); }
    void setHeaderTextBorderRight(int32_t v) { m_header.setTextBorderRight(v), repaintIf(true); }
    void setHeaderExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_header.setExternalPicture(picture, manager);
        repaintIf(true);
    }
    void setHeaderPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setHeaderText(const char* text) { repaintIf(m_header.setText(text)); }
    void setHeaderText(const std::string& text) { repaintIf(m_header.setText(text)); }
    // This is the text held by the header item itself. The heading of a particular column comes
    // from getHeaderText(int).
    const std::string& getHeaderText() const { return m_header.getText(); }
    void setHeaderTextPropertiesFrom(const DETAIL::TextItem& item);
    void setHeaderTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item);
    eDrawMode getHeaderDrawMode() const { return m_header.getDrawMode(); }
    uint32_t getHeaderPictureID() const { return m_header.getPictureID(); }
    QV::UIA::Picture* getHeaderPicture() const { return m_header.getPicture(); }
    eAlignment getHeaderHorzAlignment() const { return m_header.getHorzAlignment(); }
    eAlignment getHeaderVertAlignment() const { return m_header.getVertAlignment(); }
    int32_t getHeaderTextBorderTop() const { return m_header.getTextBorderTop(); }
    int32_t getHeaderTextBorderBottom() const { return m_header.getTextBorderBottom(); }
    int32_t getHeaderTextBorderLeft() const { return m_header.getTextBorderLeft(); }
    int32_t getHeaderTextBorderRight() const { return m_header.getTextBorderRight(); }
    uint32_t getHeaderColor() const { return m_header.getColor(); }
    uint32_t getHeaderFontID() const { return m_header.getFontID(); }
    Font* getHeaderFont() const { return m_header.getFont(); }
    void setListDrawMode(eDrawMode mode) { repaintIf(m_list.setDrawMode(mode)); }
    void setListColor(uint32_t colour) { repaintIf(m_list.setColor(colour)); }
    void setListPictureID(uint32_t id) { repaintIf(Control::setPanelItemPictureID(m_list, id)); }
    void setListFontID(uint32_t id);
    void setListHorzAlignment(eAlignment a) { repaintIf(m_list.setHorzAlignment(a)); }
    void setListVertAlignment(eAlignment a) { repaintIf(m_list.setVertAlignment(a)); }
    void setListTextBorderTop(int32_t v) { m_list.setTextBorderTop(v), repaintIf(true); }
    void setListTextBorderBottom(int32_t v) { m_list.setTextBorderBottom(v), repaintIf(true); }
    void setListTextBorderLeft(int32_t v) { m_list.setTextBorderLeft(v), repaintIf(true); }
    void setListTextBorderRight(int32_t v) { m_list.setTextBorderRight(v), repaintIf(true); }
    void setListSelectedFontID(uint32_t id);
    void setListDisabledFontID(uint32_t id);
    void setListSelectionColor(uint32_t colour) { m_list.setSelectedColor(colour), repaintIf(true); }
    void setListDisabledColor(uint32_t colour) { m_list.setDisabledColor(colour), repaintIf(true); }
    void setListDrawSelectedOnTop(bool on) { m_list.setDrawSelectedOnTop(on), repaintIf(true); }
    void setListDrawDisabledOnTop(bool on) { m_list.setDrawDisabledOnTop(on), repaintIf(true); }
    void setListDrawSelectionUsingSelectionFont(bool on)
    {
        m_list.setDrawSelectionUsingSelectionFont(on);
        repaintIf(true);
    }
    void setListExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_list.setExternalPicture(picture, manager);
        repaintIf(true);
    }
    void setListPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setListText(const char* text) { repaintIf(m_list.setText(text)); }
    void setListText(const std::string& text) { repaintIf(m_list.setText(text)); }
    const std::string& getListText() const { return m_list.getText(); }
    void setListTextPropertiesFrom(const DETAIL::TextItem& item);
    void setListTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item);
    void setListSelectableTextPanelPropertiesFrom(const DETAIL::SelectableTextPanelItem& item);
    eDrawMode getListDrawMode() const { return m_list.getDrawMode(); }
    uint32_t getListPictureID() const { return m_list.getPictureID(); }
    QV::UIA::Picture* getListPicture() const { return m_list.getPicture(); }
    eAlignment getListHorzAlignment() const { return m_list.getHorzAlignment(); }
    eAlignment getListVertAlignment() const { return m_list.getVertAlignment(); }
    int32_t getListTextBorderTop() const { return m_list.getTextBorderTop(); }
    int32_t getListTextBorderBottom() const { return m_list.getTextBorderBottom(); }
    int32_t getListTextBorderLeft() const { return m_list.getTextBorderLeft(); }
    int32_t getListTextBorderRight() const { return m_list.getTextBorderRight(); }
    uint32_t getListSelectedFontID() const { return m_list.getSelectedFontID(); }
    uint32_t getListDisabledFontID() const { return m_list.getDisabledFontID(); }
    uint32_t getListDisabledColor() const { return m_list.getDisabledColor(); }
    bool getListDrawDisabledOnTop() const { return m_list.getDrawDisabledOnTop(); }
    uint32_t getListColor() const { return m_list.getColor(); }
    uint32_t getListFontID() const { return m_list.getFontID(); }
    Font* getListFont() const { return m_list.getFont(); }
    uint32_t getListSelectionColor() const { return m_list.getSelectedColor(); }
    bool getListDrawSelectedOnTop() const { return m_list.getDrawSelectedOnTop(); }
    void setBackgroundDrawMode(eDrawMode mode) { repaintIf(m_background.setDrawMode(mode)); }
    void setBackgroundColor(uint32_t colour) { repaintIf(m_background.setColor(colour)); }
    void setBackgroundPictureID(uint32_t id) { repaintIf(Control::setPanelItemPictureID(m_background, id)); }
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_background.setExternalPicture(picture, manager);
        repaintIf(true);
    }
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item);
    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }

    // ---- Settings ----
    void setSelectionMode(eSelectionMode mode) { m_eSelectionMode = mode; }
    eSelectionMode getSelectionMode() const { return m_eSelectionMode; }
    // Only stores the flag. Unlike the look setters, this one and setGridColor() request no
    // repaint, so the change appears when something else causes one.
    void setGrid(bool on) { m_bGrid = on; }
    bool getGrid() const { return m_bGrid; }
    void setGridColor(uint32_t colour) { m_uGridColor = colour; }
    uint32_t getGridColor() const { return m_uGridColor; }
    void setColumnSort(bool on) { m_bColumnSort = on; }
    bool getColumnSort() const { return m_bColumnSort; }
    void setIconSpacing(int spacing) { m_iIconSpacing = spacing; }
    int getIconSpacing() const { return m_iIconSpacing; }
    // Only the id is stored; m_icon1, the reference to the picture itself, is not touched by this
    // call, and no repaint is requested.
    void setIcon1PictureID(uint32_t id) { m_uIcon1PictureID = id; }
    uint32_t getIcon1PictureID() const { return m_uIcon1PictureID; }
    void setIcon2PictureID(uint32_t id) { m_uIcon2PictureID = id; }
    uint32_t getIcon2PictureID() const { return m_uIcon2PictureID; }
    void enableDragSource(bool on) { m_bDragSource = on; }
    void enableDropTarget(bool on) { m_bDropTarget = on; }
    void setLineSpacing(int spacing) { m_iLineSpacing = spacing, repaintIf(true); }
    void setColumnSpacing(int spacing) { m_iColumnSpacing = spacing, repaintIf(true); }
    // The argument is the opposite of the stored flag: setHideHeader(true) sets m_bHasHeader to
    // false.
    void setHideHeader(bool hide) { m_bHasHeader = !hide, repaintIf(true); }
    // Asks the virtual hasHeader() instead of reading m_bHasHeader, so a derived class that
    // overrides hasHeader() also determines this answer.
    bool getHideHeader() const { return !hasHeader(); }
    int getIconsWidth() const;
    int getIconHeight() const;

    // ---- Conveniences over the engine ----
    bool isSelected(int row) const { return getRowSelected(row); }
    void setSelection(int row, bool selected, bool notify, bool);
    void clearSelection(bool notify) { clearSelections(notify); }
    // Returns a row only when exactly one is selected, and relies on the anchor row being that
    // row. With one row selected and the anchor at 5 the result is 5; with none or with three
    // selected it is -1. So -1 does not prove that the selection is empty.
    int getSelectedEntry() const { return getNumSelectedRows() == 1 ? m_iAnchorRow : -1; }
    void cancelEditMode() { endEditMode(false); }
    // The last argument is ignored and the result is always true, so it does not tell whether the
    // view actually moved.
    bool scrollToView(int row, int col, bool)
    {
        scrollToCell(row, col);
        return true;
    }
    // Passes on the direction the column has at the moment of the call; no new direction is chosen
    // here.
    void sortByColumn(int col) { sortColumn(col, getCurrentSortDirection(col)); }
    int getColumnSortDirection(int col) const;
    void setColumnSortDirection(int col, int direction);

    TextEditControl* getTextEdit() const;
    ValueEditControl* getValueEdit() const;
    using Control::isSelected;

protected:
    // The common end of the look setters. It takes the setter's result, so a setter reporting no
    // change causes no invalidation.
    void repaintIf(bool changed)
    {
        if (changed)
            invalidate(0);
    }
    // Whether the cell in view column 0 shows icons instead of text.
    bool isIconCell(int row, int col) const;
    // Gives an editor the cell's rectangle and shows and enables it.
    void placeEditor(Control& editor, int row, int col);
    void copyListLookTo(TextEditControl& edit);
    // The line height counts the spacing between rows, while the engine's standard row height is
    // set without it. With a line height of 20 and a spacing of 2, the standard row height becomes
    // 18. Call this again after a change that affects getLineHeight(), or the rows keep their old
    // height.
    void applyLineHeight() { setStandardRowHeight(getLineHeight() - getLineSpacing()); }

    DETAIL::TextPanelItem m_header;
    DETAIL::SelectableTextPanelItem m_list;
    // A plain panel without text, which is why the background setters cover draw mode, colour and
    // picture but have no font, alignment or text border.
    DETAIL::PanelItem m_background;
    // setSelectionMode() merely assigns this field. Rows already selected stay selected, so code
    // switching to a stricter mode should clear the selection itself.
    eSelectionMode m_eSelectionMode = eSelectionSingle;
    int m_iColumnSpacing = 2;
    int m_iLineSpacing = 2;
    uint32_t m_uGridColor = 0xFF808080;
    bool m_bGrid = false;
    bool m_bColumnSort = true;
    bool m_bHasHeader = true;
    // Dragging and dropping are separate switches, both off until enableDragSource() or
    // enableDropTarget() is called.
    bool m_bDragSource = false;
    bool m_bDropTarget = false;
    int m_iIconSpacing = 1;
    uint32_t m_uIcon1PictureID = 0;
    DETAIL::PanelItem::PictureRef m_icon1;
    DETAIL::PanelItem::PictureRef m_icon2;
    // Members are initialised in declaration order, so this id is set after both picture
    // references. An initialiser of m_icon2 must not read it.
    uint32_t m_uIcon2PictureID = 0;
};

} // namespace QV::KGL::DETAIL
