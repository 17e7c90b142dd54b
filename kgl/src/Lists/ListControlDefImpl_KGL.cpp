// The grid list's default implementation: look, settings, editors, drawing and record.
#include "kgl/src/Lists/ListControlDefImpl_KGL.h"

#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <vector>

namespace QV::KGL::DETAIL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// The in-place text editor of the grid; a class of its own so that it can be told apart.
class ListTextEditControl : public TextEditControl
{
};

// An icon that is not loaded counts as zero, so the size sums below need no case for it. The same
// holds for the width.
int defFrameHeight(const PanelItem::PictureRef& ref)
{
    return ref.get() != nullptr ? ref.get()->getAnimationHeight() : 0;
}

int defFrameWidth(const PanelItem::PictureRef& ref)
{
    return ref.get() != nullptr ? ref.get()->getAnimationWidth() : 0;
}

// The length handed to the font is in bytes, not characters. Without a font each text measures 0.
int defTextWidth(const Font* font, const std::string& text)
{
    return font != nullptr ? font->getStringWidth(text.c_str(), static_cast<int32_t>(text.size())) : 0;
}

} // namespace

// The look set here needs no form; pictures and fonts are loaded later in onInit.
ListControlDefImpl::ListControlDefImpl()
{
    m_header.setDrawMode(eDrawModeColor);
    m_list.setDrawMode(eDrawModeColor);
    m_background.setDrawMode(eDrawModeColor);
    setPaneBordersAll(3);
    applyStaticDefaultSetup();
}

ListControlDefImpl::~ListControlDefImpl() = default;

// ---- Text fitting ----

void ListControlDefImpl::shrinkString(std::string& text, int width, const Font* font)
{
    // A text that fits is left untouched, and so is any text when there is no font to measure
    // with.
    if (font == nullptr || defTextWidth(font, text) <= width)
        return;
    // Character starts: a cut never splits a character.
    std::vector<size_t> starts;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are no place to cut. Of the two
    // bytes C3 A9 only the first is recorded.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // Keeping k characters and a "~" (k below the character count); widths grow with k, so the
    // largest k that fits is found by halves. Even one character and "~" too wide gives "~"
    // alone, and a lone "~" too wide gives nothing.
    auto candidate = [&](size_t kept) { return text.substr(0, starts[kept]) + "~"; };
    size_t lo = 0;
    // The whole text is already known to be too wide, so at most all characters but the last are
    // kept.
    size_t hi = starts.empty() ? 0 : starts.size() - 1;
    // A text made only of continuation bytes has no place to cut, and candidate would index an
    // empty vector.
    if (starts.empty())
    {
        text.clear();
        return;
    }
    while (lo < hi)
    {
        // Rounded up so that lo = mid always moves forward; with lo 4 and hi 5, rounding down
        // would give 4 for ever. At 10 per character and width 55, "Overture" tries 4 (50, fits),
        // 6 (70) and 5 (60), and ends as "Over~".
        const size_t mid = (lo + hi + 1) / 2;
        if (defTextWidth(font, candidate(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string cut = candidate(lo);
    text = defTextWidth(font, cut) <= width ? cut : std::string();
}

// ---- Sizes ----

int ListControlDefImpl::getLineHeight() const
{
    // The tallest of both icons and the text item decides, and the spacing comes on top. Spacing
    // 2, icons 16 and 24 high and an item height of 18 give 26. The result changes when an icon is
    // loaded, hence the second applyLineHeight in onInit.
    return m_iLineSpacing +
           std::max({defFrameHeight(m_icon1), defFrameHeight(m_icon2), m_list.getItemHeight()});
}

// Each loaded icon brings its own spacing, the last one too: two icons 16 wide with spacing 4 take
// 40.
int ListControlDefImpl::getIconsWidth() const
{
    int width = 0;
    if (m_icon1.get() != nullptr)
        width += defFrameWidth(m_icon1) + m_iIconSpacing;
    if (m_icon2.get() != nullptr)
        width += defFrameWidth(m_icon2) + m_iIconSpacing;
    return width;
}

int ListControlDefImpl::getIconHeight() const
{
    return std::max(defFrameHeight(m_icon1), defFrameHeight(m_icon2));
}

// Measures the text of each row, so the cost grows with the row count. The heading's text is not
// measured, and the result never falls below the minimum width.
int ListControlDefImpl::getOptimalColumnWidth(int col)
{
    const int minimum = getMinColumnWidth(col);
    const Font* font = m_list.getFont();
    if (font == nullptr)
        return minimum;
    const int dataCol = getDataColumn(col);
    // The text item's side borders are added to each text, as the bare text width would leave no
    // room for them.
    const int insets = m_list.getTextBorderLeft() + m_list.getTextBorderRight();
    int widest = minimum;
    AlphaNumericalValue value;
    const int rows = getNumRows();
    for (int row = 0; row < rows; ++row)
    {
        getCellValue(row, dataCol, value);
        widest = std::max(widest, defTextWidth(font, value.getString()) + insets);
    }
    return widest;
}

// ---- Drawing ----

bool ListControlDefImpl::isIconCell(int row, int col) const
{
    // The test is on the view column, so icons stay in the leftmost column whichever data column
    // is shown there.
    if (col != 0)
        return false;
    // An index of -1 means that the row has no such icon. One icon with both an index and a loaded
    // picture is enough to make this an icon cell, which then shows no text.
    return (getIcon1Index(row) != -1 && m_icon1.get() != nullptr) ||
           (getIcon2Index(row) != -1 && m_icon2.get() != nullptr);
}

bool ListControlDefImpl::highlightCellIfSelected(int row, int col) const
{
    return !isIconCell(row, col);
}

bool ListControlDefImpl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    // The background under the whole control, each update rectangle drawn under its own clip.
    const auto drawUnder = [&](const Rect& r)
    {
        const Rect& rect = getRect();
        // The update rectangle is cut down to the control, while the picture is still laid out
        // over the full control rectangle. A partial repaint therefore meets the rest without a
        // seam.
        const Rect clip(std::max(r.left(), rect.left()), std::max(r.top(), rect.top()),
                        std::min(r.right(), rect.right()), std::min(r.bottom(), rect.bottom()));
        if (!clip.isEmpty())
            m_background.draw(picture, rect, 0, clip);
    };
    // A region without single rectangles is described by its bounds alone, so those are drawn
    // instead.
    if (region.getItemCount() == 0)
        drawUnder(region.getBounds());
    for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
        drawUnder(item->value);
    // Comes last, because the cells and the grid go on top of the background.
    return ListControlBase::onDraw(picture, region);
}

void ListControlDefImpl::drawHeaderCell(QV::UIA::Picture& picture, int col, const Rect& rect)
{
    std::string text = getHeaderText(getDataColumn(col));
    // Shortened to the room between the text borders, so a heading too long for its column ends in
    // "~" instead of being cut inside a letter.
    shrinkString(text, rect.width() - m_header.getTextBorderLeft() - m_header.getTextBorderRight(),
                 m_header.getFont());
    m_header.PanelItem::draw(picture, rect, 0, rect);
    m_header.drawText(picture, rect, rect, text.c_str(), false, 0);
}

void ListControlDefImpl::drawListCell(QV::UIA::Picture& picture, int row, int col, const Rect& rect)
{
    drawListCellTextLen(picture, row, col, rect, rect.width());
}

// textWidth limits only the text; the cell's face fills the whole rect. Derived lists pass less
// than the cell's width to keep the text clear of what they draw at the right end.
void ListControlDefImpl::drawListCellTextLen(QV::UIA::Picture& picture, int row, int col, const Rect& rect,
                                             int textWidth)
{
    const bool iconCell = isIconCell(row, col);
    std::string text;
    if (!iconCell)
    {
        AlphaNumericalValue value;
        getCellValue(row, getDataColumn(col), value);
        text = value.getString();
        shrinkString(text, textWidth, m_list.getFont());
    }
    // Drawn for icon cells too, with an empty text, so that they get the same face and the
    // selected or disabled look under their icons.
    m_list.draw(picture, rect, rect, text.c_str(), getRowSelected(row), !getRowEnabled(row));
    if (!iconCell)
        return;
    const int icon1 = getIcon1Index(row);
    const int icon2 = getIcon2Index(row);
    if (icon1 != -1 && m_icon1.get() != nullptr)
        picture.putPicture(rect.left(), rect.top(), *m_icon1.get(), static_cast<unsigned>(icon1), nullptr);
    // The second icon keeps its place even in rows that have no first icon, so the icons line up
    // down the column. With a first icon 16 wide and spacing 4 it starts 20 from the left.
    if (icon2 != -1 && m_icon2.get() != nullptr)
        picture.putPicture(rect.left() + m_iIconSpacing + defFrameWidth(m_icon1), rect.top(), *m_icon2.get(),
                           static_cast<unsigned>(icon2), nullptr);
}

bool ListControlDefImpl::isCellDragSource(int, int col) const
{
    // In a value cell a drag moves the slider if the value editor has one, so the cell is a drag
    // source only in the mode without a slider. m_bDragSource decides for the other cell types.
    if (getCellType(getDataColumn(col)) == kGridCellValue)
    {
        const ValueEditControl* edit = getValueEdit();
        return edit != nullptr && edit->getSliderMode() == ValueEditControl::eSliderNone;
    }
    return m_bDragSource;
}

// ---- Editors ----

TextEditControl* ListControlDefImpl::getTextEdit() const
{
    // Fetched by id at each call and checked by its type. The result is null before onInit and
    // after onDestroy, so the callers test it.
    Form* origin = getEmbeddedForm();
    return origin != nullptr ? dynamic_cast<TextEditControl*>(origin->getControl(kGridTextEditID)) : nullptr;
}

ValueEditControl* ListControlDefImpl::getValueEdit() const
{
    Form* origin = getEmbeddedForm();
    return origin != nullptr ? dynamic_cast<ValueEditControl*>(origin->getControl(kGridValueEditID))
                             : nullptr;
}

// Brings a parked editor over the cell. leaveEditMode undoes this by moving it back to the corner
// and hiding it.
void ListControlDefImpl::placeEditor(Control& editor, int row, int col)
{
    editor.setPosition(getCellPos(row, col));
    editor.setVisible(true);
    editor.setEnable(true);
}

// Runs at the start of each text edit, so changes to the list's look since the last edit are
// picked up and the editor needs no updates in between.
void ListControlDefImpl::copyListLookTo(TextEditControl& edit)
{
    // The cell's face as the list draws it: a list painted with a picture edits on that picture.
    edit.setDrawMode(m_list.getDrawMode());
    edit.setPictureID(m_list.getPictureID());
    edit.setColor(m_list.getColor());
    edit.setFontID(m_list.getFontID());
    edit.setHorzAlignment(m_list.getHorzAlignment());
    edit.setVertAlignment(m_list.getVertAlignment());
    edit.setTextBorderLeft(m_list.getTextBorderLeft());
    edit.setTextBorderRight(m_list.getTextBorderRight());
    edit.setTextBorderTop(m_list.getTextBorderTop());
    edit.setTextBorderBottom(m_list.getTextBorderBottom());
}

void ListControlDefImpl::onSetupValueEditControl(ValueEditControl& edit, int row, int viewCol)
{
    placeEditor(edit, row, viewCol);
    edit.setFontID(m_list.getFontID());
    AlphaNumericalValue value;
    getCellValue(row, getDataColumn(viewCol), value);
    const Value& number = value.getNumericalValue();
    // A cell that holds text has no number mode of its own, so its text is edited as a float. A
    // numeric cell keeps the mode of its number.
    const eValueMode mode = value.isText() ? eValueModeFloat : number.getMode();
    edit.setTextEntry(true);
    edit.setValueMode(mode);
    // Mode and limits go in before the value, since one editor serves all value cells and still
    // carries the settings of the cell edited last.
    edit.setValueMin(Value::getMin(mode));
    edit.setValueMax(Value::getMax(mode));
    edit.setValue(value.isText() ? Value(value.getFloat()) : number, false, 0, nullptr, true);
}

bool ListControlDefImpl::startEditMode(int row, int col)
{
    // The base decides whether this cell may be edited at all; if it refuses, no editor has been
    // touched.
    if (!ListControlBase::startEditMode(row, col))
        return false;
    const int type = getCellType(getDataColumn(col));
    Control* editor = nullptr;
    // At most one of the two is non-null. Both stay null for other cell types or when the editor
    // is missing, and the ready event then carries no editor.
    TextEditControl* text = type == kGridCellText ? getTextEdit() : nullptr;
    ValueEditControl* value = type == kGridCellValue ? getValueEdit() : nullptr;
    if (text != nullptr)
    {
        placeEditor(*text, row, col);
        copyListLookTo(*text);
        AlphaNumericalValue cell;
        getCellValue(row, getDataColumn(col), cell);
        text->setText(cell.getString());
        editor = text;
    }
    else if (value != nullptr)
    {
        onSetupValueEditControl(*value, row, col);
        editor = value;
    }
    EditorReadyEventData ready;
    ready.setRow(row);
    ready.setCol(col);
    ready.m_pEditor = editor;
    // The owner hears of the editor when it is placed and filled but not yet started, so it can
    // still adjust it. The slider mode is read only after this call for that reason.
    fireEvent(kGridEventEditorReady, &ready);
    const auto centre = [](const Rect& r)
    { return Point(r.left() + r.width() / 2, r.top() + r.height() / 2); };
    // A value editor with a slider is used with the mouse straight away; only one without a slider
    // is put into typing mode here. The centre of the editor serves as the point of the click.
    if (value != nullptr && value->getSliderMode() == ValueEditControl::eSliderNone)
        value->startEditMode(centre(value->getRect()));
    else if (text != nullptr)
        text->startEditMode(centre(text->getRect()));
    return true;
}

bool ListControlDefImpl::leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData)
{
    // Both editors are put away, whichever was in use, which spares keeping track of the open one.
    // This happens while the list still counts as editing; the base is called last and in either
    // case.
    if (isInEditMode())
    {
        Control* editors[] = {getTextEdit(), getValueEdit()};
        for (Control* editor : editors)
        {
            if (editor == nullptr)
                continue;
            // Hiding the editor ends its edit; the list must not hear of it as the user's.
            editor->removeEventListener(this);
            const Rect r = editor->getRect();
            editor->setPosition(Rect(0, 0, r.width(), r.height()));
            editor->setVisible(false);
            editor->setEnable(false);
            // Listening starts again at once, as the same editor instances serve the next edit.
            editor->addEventListener(this);
        }
    }
    return ListControlBase::leaveEditMode(notify, uiEventID, uiEventData);
}

bool ListControlDefImpl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Read before the base handles the event, because that call may open the editor. Only the
    // change from not editing to editing selects the text; later clicks in an open editor leave
    // its selection alone.
    const bool wasEditing = isInEditMode();
    const bool result = ListControlBase::onEvent(id, data);
    // An edit opened by a press, or by the wait after a slow second click, takes the whole text,
    // ready to be typed over.
    const auto* mouse =
        id == QV::UIA::kEventMouseButton ? static_cast<const QV::UIA::MouseButtonEventData*>(data) : nullptr;
    // A release and the other mouse buttons do not count, nor does an edit started by a key.
    const bool opener =
        id == QV::UIA::kEventTimer || (mouse != nullptr && mouse->m_uButton == QV::UIA::kMouseLeft &&
                                       mouse->m_uAction != QV::UIA::kMouseRelease);
    TextEditControl* text = getTextEdit();
    if (!wasEditing && isInEditMode() && opener && text != nullptr && text->isEnabled() &&
        text->isVisible() && text->getEditState() != TextEditControl::eIdle)
        text->selectAll();
    return result;
}

// ---- Life cycle ----

void ListControlDefImpl::onInit(Form* form)
{
    // The base goes first, as the embedded form that takes the editors is asked for further down.
    ListControlBase::onInit(form);
    initTextPanelItem(m_header);
    initSelectableTextPanelItem(m_list);
    initPanelItem(m_background);
    applyLineHeight();
    // The two editors are made together, so finding the text editor means that both exist and a
    // repeated onInit adds none.
    if (Form* origin = getEmbeddedForm(); origin != nullptr && origin->getControl(kGridTextEditID) == nullptr)
    {
        auto* text = new ListTextEditControl();
        text->setID(kGridTextEditID);
        origin->addControl(text);
        text->setFontID(m_list.getFontID());
        text->setVisible(false);
        text->setEnable(false);
        text->addEventListener(this);
        auto* value = new ValueEditControl();
        value->setID(kGridValueEditID);
        origin->addControl(value);
        value->setFontID(m_list.getFontID());
        value->setVisible(false);
        value->setEnable(false);
        // Value cells start out with a linear slider. In this mode startEditMode does not open the
        // text entry, and isCellDragSource refuses drags from them.
        value->setSliderMode(ValueEditControl::eSliderLinear);
        value->addEventListener(this);
    }
    if (form != nullptr && form->getPictureManager() != nullptr)
    {
        PictureManager& pictures = *form->getPictureManager();
        // Picture id 0 means that no icon is set, and the reference then stays empty and counts as
        // zero size.
        if (m_uIcon1PictureID != 0)
        {
            m_icon1.setID(m_uIcon1PictureID);
            m_icon1.load(pictures, form->getForceOriginalSkin());
        }
        if (m_uIcon2PictureID != 0)
        {
            m_icon2.setID(m_uIcon2PictureID);
            m_icon2.load(pictures, form->getForceOriginalSkin());
        }
    }
    // Needed a second time because the icon pictures are loaded only now, and getLineHeight takes
    // their height into account.
    applyLineHeight();
}

void ListControlDefImpl::onDestroy()
{
    if (Form* origin = getEmbeddedForm())
    {
        // The editors leave the embedded form before the base shuts down. getTextEdit and
        // getValueEdit give null from here on, and a later onInit makes new editors.
        origin->removeControl(kGridTextEditID);
        origin->removeControl(kGridValueEditID);
    }
    if (Form* form = getForm(); form != nullptr && form->getPictureManager() != nullptr)
    {
        // The icons go back to the picture manager that loaded them, which is reached through the
        // form, so this has to happen before the base's onDestroy.
        m_icon1.release(*form->getPictureManager());
        m_icon2.release(*form->getPictureManager());
    }
    deInitPanelItem(m_background);
    deInitSelectableTextPanelItem(m_list);
    deInitTextPanelItem(m_header);
    ListControlBase::onDestroy();
}

// ---- Look and conveniences ----

void ListControlDefImpl::setListFontID(uint32_t id)
{
    repaintIf(setTextItemFontID(m_list, id));
    // A new font can change the item height and with it the rows. Before the list has a form this
    // is left to onInit, which sets the line height anyway.
    if (getForm() != nullptr)
        applyLineHeight();
}

void ListControlDefImpl::setListSelectedFontID(uint32_t id)
{
    Form* form = getForm();
    // Without a form there is no font manager to load from, so null is passed and only the id can
    // take effect at this point.
    m_list.setSelectedFontID(id, form != nullptr ? form->getFontManager() : nullptr,
                             form != nullptr && form->getForceOriginalSkin());
    repaintIf(true);
}

void ListControlDefImpl::setListDisabledFontID(uint32_t id)
{
    Form* form = getForm();
    m_list.setDisabledFontID(id, form != nullptr ? form->getFontManager() : nullptr,
                             form != nullptr && form->getForceOriginalSkin());
    repaintIf(true);
}

// The copies load a changed picture or font afresh through the form's managers.
void ListControlDefImpl::setHeaderPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    // Compared before the copy, since afterwards both ids are equal. The other setters that copy
    // only a part of the properties follow the same order.
    const bool pictureChanged = item.getPictureID() != m_header.getPictureID();
    if (m_header.setPanelPropertiesFrom(item) || pictureChanged)
    {
        initTextPanelItem(m_header);
        repaintIf(true);
    }
}

void ListControlDefImpl::setHeaderTextPropertiesFrom(const DETAIL::TextItem& item)
{
    const bool fontChanged = item.getFontID() != m_header.getFontID();
    if (m_header.setTextPropertiesFrom(item) || fontChanged)
    {
        initTextPanelItem(m_header);
        repaintIf(true);
    }
}

void ListControlDefImpl::setHeaderTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item)
{
    // Panel and text are taken over together, and the item is set up again without asking whether
    // anything changed.
    m_header.setTextPanelPropertiesFrom(item);
    initTextPanelItem(m_header);
    repaintIf(true);
}

void ListControlDefImpl::setListPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    const bool pictureChanged = item.getPictureID() != m_list.getPictureID();
    // The copy stands first in the condition so that it is always carried out; with the operands
    // swapped, a changed picture id would skip it.
    if (m_list.setPanelPropertiesFrom(item) || pictureChanged)
    {
        initSelectableTextPanelItem(m_list);
        repaintIf(true);
    }
}

void ListControlDefImpl::setListTextPropertiesFrom(const DETAIL::TextItem& item)
{
    const bool fontChanged = item.getFontID() != m_list.getFontID();
    if (m_list.setTextPropertiesFrom(item) || fontChanged)
    {
        initSelectableTextPanelItem(m_list);
        repaintIf(true);
    }
}

void ListControlDefImpl::setListTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item)
{
    m_list.setTextPanelPropertiesFrom(item);
    initSelectableTextPanelItem(m_list);
    repaintIf(true);
}

void ListControlDefImpl::setListSelectableTextPanelPropertiesFrom(const DETAIL::SelectableTextPanelItem& item)
{
    // Takes over the selected and disabled look along with the panel and text, so the whole item
    // is set up again through the form's managers.
    m_list.setSelectableTextPanelPropertiesFrom(item);
    initSelectableTextPanelItem(m_list);
    repaintIf(true);
}

void ListControlDefImpl::setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    const bool pictureChanged = item.getPictureID() != m_background.getPictureID();
    if (m_background.setPanelPropertiesFrom(item) || pictureChanged)
    {
        initPanelItem(m_background);
        repaintIf(true);
    }
}

void ListControlDefImpl::setSelection(int row, bool selected, bool notify, bool)
{
    // A row already in the wanted state is left alone, so no selection event goes out for it even
    // when notify is set.
    if (getRowSelected(row) != selected)
        selectRow(row, selected, notify);
}

int ListControlDefImpl::getColumnSortDirection(int col) const
{
    // Turns the sort state into a sign: 1 for eSortFirst, -1 for eSortReverse and 0 for a column
    // that is not sorted. setColumnSortDirection takes the same numbers.
    switch (getCurrentSortDirection(col))
    {
    case eSortFirst:
        return 1;
    case eSortReverse:
        return -1;
    default:
        return 0;
    }
}

void ListControlDefImpl::setColumnSortDirection(int col, int direction)
{
    // Numbers other than 1 and -1 clear the sort, so 2 acts like 0.
    sortColumn(col, direction == 1 ? eSortFirst : direction == -1 ? eSortReverse : eSortNone);
}

// ---- Record ----

bool ListControlDefImpl::read(QV::GP::Stream& stream)
{
    // Only the Control part comes first in the record. The pane's part stands at the end of
    // version 12 and is missing from the older ones, so the base's read cannot be used as a whole.
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (!isStreamGood(stream))
        return false;
    // Versions 9 to 12 are read. A newer one is reported through rejectRecordVersion, an older one
    // fails without a message.
    if (version < 9 || version > 12)
    {
        if (version > 12)
            return rejectRecordVersion("kgl/src/Lists/ListControlDefImpl_KGL",
                                       "Invalid List control resource version!", version);
        return false;
    }
    if (version == 12)
    {
        // The fields have no names or lengths in the stream, so this order must match the version
        // 12 branch of write exactly. A new field needs a new version number.
        if (!m_header.read(stream))
            return false;
        m_bHasHeader = stream.readBoolean();
        if (!m_list.read(stream))
            return false;
        m_bGrid = stream.readBoolean();
        m_uGridColor = stream.readU32();
        if (!m_background.read(stream))
            return false;
        m_eSelectionMode = static_cast<eSelectionMode>(stream.readS32());
        m_iStandardColumnWidth = stream.readS32();
        m_iColumnSpacing = stream.readS32();
        m_bColumnSort = stream.readBoolean();
        m_iStandardRowHeight = stream.readS32();
        m_iLineSpacing = stream.readS32();
        m_uIcon1PictureID = stream.readU32();
        m_uIcon2PictureID = stream.readU32();
        m_iIconSpacing = stream.readS32();
        // A pane record of another version fails the whole read: what follows it could not be
        // found again.
        if (!ScrollablePane::read(stream))
            return false;
        return isStreamGood(stream);
    }
    if (!m_header.read(stream))
        return false;
    // Version 11 holds the full selectable item, while 9 and 10 hold just its text panel part. The
    // selection colour and the on-top flag follow further down in all three.
    if (!(version == 11 ? m_list.read(stream) : m_list.readTextPanelItem(stream)))
        return false;
    m_eSelectionMode = static_cast<eSelectionMode>(stream.readS32());
    m_iColumnSpacing = stream.readS32();
    m_iLineSpacing = stream.readS32();
    m_iIconSpacing = stream.readS32();
    // Held in locals, because these old single colours have to be turned into settings of the
    // background, the scrollbars and the list item once the record is complete.
    const uint32_t background = stream.readU32();
    const uint32_t scrollbar = stream.readU32();
    const uint32_t selection = stream.readU32();
    // Two numbers with no counterpart in this class are read and dropped to keep the place in the
    // stream; write fills them with a constant.
    stream.readU32();
    stream.readU32();
    m_bGrid = stream.readBoolean();
    m_uGridColor = stream.readU32();
    m_uIcon1PictureID = stream.readU32();
    m_uIcon2PictureID = stream.readU32();
    setSortColumns(stream.readBoolean());
    const bool onTop = stream.readBoolean();
    // The locals are applied only when the stream is still good. The members read above have been
    // set by then, so a failed read leaves the list partly changed.
    if (!isStreamGood(stream))
        return false;
    m_background.setColor(background);
    // The old records have no draw mode for the background. A colour whose top byte is zero, such
    // as 0x00FFFFFF, is fully transparent and is turned into the mode that draws nothing.
    if ((background >> 24) == 0)
        m_background.setDrawMode(eDrawModeNone);
    setScrollbarFGColor(scrollbar);
    m_list.setSelectedColor(selection);
    m_list.setDrawSelectedOnTop(onTop);
    invalidate(0);
    // The spacing has just been replaced, and the row height is derived from it.
    applyLineHeight();
    return true;
}

bool ListControlDefImpl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    const uint32_t writeVersion = Lib::getWriteVersion();
    // For these three library versions the record is written as version 11, so that their readers
    // understand it; all others get version 12.
    const bool old = writeVersion == 0x3000000 || writeVersion == 0x3000004 || writeVersion == 0x3000005;
    if (old)
    {
        // Version 11 has no place for the header flag, the standard column width and row height,
        // the background's picture or the pane's own record, so these do not survive a round trip
        // through it.
        stream.writeU32(11);
        m_header.write(stream);
        m_list.write(stream);
        stream.writeS32(static_cast<int32_t>(m_eSelectionMode));
        stream.writeS32(m_iColumnSpacing);
        stream.writeS32(m_iLineSpacing);
        stream.writeS32(m_iIconSpacing);
        stream.writeU32(m_background.getColor());
        // The old record has a single scrollbar colour, so the horizontal one stands for both;
        // reading it back goes through setScrollbarFGColor.
        stream.writeU32(getHorzScrollbarFGColor());
        stream.writeU32(m_list.getSelectedColor());
        stream.writeU32(0xFF000000);
        stream.writeU32(0xFF000000);
        stream.writeBoolean(m_bGrid);
        stream.writeU32(m_uGridColor);
        stream.writeU32(m_uIcon1PictureID);
        stream.writeU32(m_uIcon2PictureID);
        // One flag covers all columns in the old record, and the first column answers for them. On
        // reading it is handed to setSortColumns.
        stream.writeBoolean(isColumnSortable(0));
        stream.writeBoolean(m_list.getDrawSelectedOnTop());
        return isStreamGood(stream);
    }
    // The order of fields from here on is the one the version 12 branch of read expects, with the
    // pane's record last.
    stream.writeU32(12);
    m_header.write(stream);
    stream.writeBoolean(m_bHasHeader);
    m_list.write(stream);
    stream.writeBoolean(m_bGrid);
    stream.writeU32(m_uGridColor);
    m_background.write(stream);
    stream.writeS32(static_cast<int32_t>(m_eSelectionMode));
    stream.writeS32(m_iStandardColumnWidth);
    stream.writeS32(m_iColumnSpacing);
    stream.writeBoolean(m_bColumnSort);
    stream.writeS32(m_iStandardRowHeight);
    stream.writeS32(m_iLineSpacing);
    stream.writeU32(m_uIcon1PictureID);
    stream.writeU32(m_uIcon2PictureID);
    stream.writeS32(m_iIconSpacing);
    ScrollablePane::write(stream);
    // The results of the single writes are not looked at one by one; the state of the stream at
    // the end tells whether they went through.
    return isStreamGood(stream);
}

} // namespace QV::KGL::DETAIL
