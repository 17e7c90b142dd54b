/*
 * Keeps the rows of a list with a fixed set of columns, with their selection, sorting, layout,
 * life cycle and stored record. Rows are held by unique pointers, so an Entry keeps its address
 * while its index changes. Whatever removes or reorders rows hands a table of new indices to
 * remapRows, which moves the anchor, drop and edit rows along. setSelection and clearSelection
 * change the selection and report it through send. The layout methods share the line height,
 * column widths and scroll offset. onInit relies on the picture IDs that read stores, and
 * onDestroy undoes what onInit set up.
 */
#include "kgl/src/Lists/ListControl_KGL.h"

#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/InPlaceEditor_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cctype>

namespace QV::KGL
{

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// The comparison value of two keys: the first differing pair of upper-cased bytes; keys of which
// one is a prefix of the other, and empty keys, compare equal.
int listCompareKeys(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        // The cast matters: toupper is undefined for most negative values, which a plain char may
        // hold. "Ab" against "aC" matches on the first letter and gives 'B' - 'C' = -1.
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

} // namespace

ListControl::ListControl()
{
    // A negative width hides a column, so none shows until it is given a width, and none can be
    // edited until its entry is 1.
    m_columnWidths.fill(-1);
    m_minColumnWidths.fill(0);
    m_sortDirections.fill(1);
    m_editableColumns.fill(0);
    setSelectable(true);
}

ListControl::~ListControl() = default;

void ListControl::doRegister()
{
    addControlClass(&ListControl::getClassID, &ListControl::createControl);
}

bool ListControl::send(uint32_t eventID, uint32_t cause, QV::UIA::EventData* data, int row, int column, bool header,
                       bool icon)
{
    // The event lives on the stack for the length of the call, so a listener must not keep its
    // address. The result carries the listeners' answer back, which the drop request relies on.
    ListEventData event(cause, data, row, column, header, icon);
    return notifyListeners(eventID, &event, false);
}

// ---- Rows ----

void ListControl::remapRows(const std::vector<int>& newIndexOf)
{
    // newIndexOf gives each old row its new index, or -1 if it goes; a row beyond the table also
    // becomes -1. Removing row 2 of 5 gives 0, 1, -1, 2, 3, so an anchor at 4 moves to 3.
    auto move = [&](int& row)
    {
        if (row >= 0)
            row = row < static_cast<int>(newIndexOf.size()) ? newIndexOf[static_cast<size_t>(row)] : -1;
    };
    move(m_iAnchorRow);
    move(m_iShownDropRow);
    move(m_iFoundDropRow);
    // If the edited row goes, editing ends without an event, since there is no cell left to
    // report.
    const int editRow = m_iEditRow;
    move(m_iEditRow);
    if (editRow >= 0 && m_iEditRow < 0)
        leaveEditMode(false, 0, nullptr);
}

int ListControl::addEntry()
{
    m_rows.push_back(std::make_unique<Entry>());
    invalidate(0);
    return getNumEntries() - 1;
}

void ListControl::resize(int count, bool)
{
    count = std::max(count, 0);
    const int now = getNumEntries();
    if (count == now)
        return;
    if (count < now)
    {
        std::vector<int> newIndexOf(static_cast<size_t>(now));
        for (int i = 0; i < now; ++i)
            newIndexOf[static_cast<size_t>(i)] = i < count ? i : -1;
        // The stored indices are moved before the rows are dropped, so none of them outlives its
        // entry.
        remapRows(newIndexOf);
        m_rows.resize(static_cast<size_t>(count));
    }
    else
    {
        while (getNumEntries() < count)
            m_rows.push_back(std::make_unique<Entry>());
    }
    invalidate(0);
}

void ListControl::removeEntry(int row)
{
    if (!rowExists(row))
        return;
    std::vector<int> newIndexOf(m_rows.size());
    for (int i = 0; i < getNumEntries(); ++i)
        newIndexOf[static_cast<size_t>(i)] = i < row ? i : (i == row ? -1 : i - 1);
    remapRows(newIndexOf);
    m_rows.erase(m_rows.begin() + row);
    invalidate(0);
}

void ListControl::clear()
{
    remapRows(std::vector<int>(m_rows.size(), -1));
    m_rows.clear();
    invalidate(0);
}

bool ListControl::setString(int row, int column, const char* text, const char* sortKey)
{
    if (!rowExists(row) || column < 0 || column >= kColumns)
        return false;
    // The open editor shows this very cell, so its text must follow the cell's.
    if (m_pEditor != nullptr && row == m_iEditRow && column == m_iEditColumn)
        m_pEditor->setEditText(text != nullptr ? text : "");
    Entry& entry = *m_rows[static_cast<size_t>(row)];
    entry.m_texts[static_cast<size_t>(column)] = text != nullptr ? text : "";
    // The key is replaced at each call: passing null drops an earlier key, and sorting falls back
    // to the text.
    entry.m_sortKeys[static_cast<size_t>(column)] = sortKey != nullptr ? sortKey : "";
    invalidate(0);
    return true;
}

bool ListControl::setUserData(int row, int value)
{
    if (!rowExists(row))
        return false;
    m_rows[static_cast<size_t>(row)]->m_iUserData = value;
    return true;
}

bool ListControl::setIcon1Index(int row, int frame)
{
    if (!rowExists(row))
        return false;
    m_rows[static_cast<size_t>(row)]->m_iIcon1 = frame;
    return true;
}

bool ListControl::setIcon2Index(int row, int frame)
{
    if (!rowExists(row))
        return false;
    m_rows[static_cast<size_t>(row)]->m_iIcon2 = frame;
    return true;
}

void ListControl::setHighlighted(int row, bool on)
{
    if (!rowExists(row) || m_rows[static_cast<size_t>(row)]->m_bHighlighted == on)
        return;
    m_rows[static_cast<size_t>(row)]->m_bHighlighted = on;
    invalidate(0);
}

void ListControl::clearHighlighted()
{
    for (auto& row : m_rows)
        row->m_bHighlighted = false;
    invalidate(0);
}

ListControl::Entry* ListControl::getEntry(int row) const
{
    // The pointer stays good when rows are sorted or other rows are removed, but ends with its own
    // row.
    return rowExists(row) ? m_rows[static_cast<size_t>(row)].get() : nullptr;
}

int ListControl::getListIndex(const Entry* entry) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (m_rows[static_cast<size_t>(i)].get() == entry)
            return i;
    return -1;
}

int ListControl::findFromUserData(int value) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (m_rows[static_cast<size_t>(i)]->m_iUserData == value)
            return i;
    return -1;
}

// ---- Selection ----

void ListControl::setSelection(int row, bool selected, bool notify, bool icon)
{
    if (!rowExists(row))
        return;
    // Outside mode 2 everything is cleared first, this row too, so selecting a row that is already
    // selected in mode 1 reports it deselected and then selected.
    if (selected && m_iSelectionMode != 2)
        clearSelection(notify);
    Entry& entry = *m_rows[static_cast<size_t>(row)];
    if (m_iSelectionMode == 0 || entry.m_bSelected == selected)
        return;
    if (selected)
    {
        m_iAnchorRow = row;
        entry.m_bSelected = true;
        // The number records the sequence of selecting: rows 5, 2 and 7 get 1, 2 and 3, and
        // deselecting row 2 leaves 1 and 3. clearSelection starts the count again.
        entry.m_iSelectionOrder = ++m_iSelectionCounter;
        if (notify)
            send(kListEventSelected, 0, nullptr, row, -1, false, icon);
    }
    else
    {
        if (m_iAnchorRow == row)
            m_iAnchorRow = -1;
        entry.m_bSelected = false;
        entry.m_iSelectionOrder = 0;
        if (notify)
            send(kListEventDeselected, 0, nullptr, row, -1, false, icon);
    }
    invalidate(0);
}

void ListControl::clearSelection(bool notify)
{
    for (int i = 0; i < getNumEntries(); ++i)
    {
        Entry& entry = *m_rows[static_cast<size_t>(i)];
        // Here the event goes out while the row is still marked, whereas setSelection changes the
        // mark first.
        if (notify && entry.m_bSelected)
            send(kListEventDeselected, 0, nullptr, i, -1, false, false);
        entry.m_bSelected = false;
        entry.m_iSelectionOrder = 0;
    }
    m_iAnchorRow = -1;
    m_iSelectionCounter = 0;
    invalidate(0);
}

int ListControl::getSelectedEntry() const
{
    if (m_iSelectionMode != 1)
        return -1;
    for (int i = 0; i < getNumEntries(); ++i)
        if (m_rows[static_cast<size_t>(i)]->m_bSelected)
            return i;
    return -1;
}

void ListControl::getSelectedEntrys(std::vector<Entry*>& out) const
{
    out.clear();
    // Entries come in row order, not in the order of selecting, and still belong to the list.
    for (const auto& row : m_rows)
        if (row->m_bSelected)
            out.push_back(row.get());
}

// ---- Sorting ----

void ListControl::sortByColumn(int column)
{
    if (column < 0 || column >= kColumns)
        return;
    const int direction = m_sortDirections[static_cast<size_t>(column)];
    if (direction == 0 || m_rows.size() < 2)
        return;
    const size_t c = static_cast<size_t>(column);
    // Row b goes before row a only when it compares strictly lower in the column's direction, so
    // rows that compare equal keep their order.
    auto before = [&](const Entry& b, const Entry& a)
    {
        // Keys count only when both rows have one; otherwise the texts are compared. With "pear"
        // before "apple" the value is 'P' - 'A' = 15: direction 1 puts "apple" first, while
        // direction -1 gives -15 and leaves them.
        const bool keys = !a.m_sortKeys[c].empty() && !b.m_sortKeys[c].empty();
        const int value = keys ? listCompareKeys(a.m_sortKeys[c], b.m_sortKeys[c])
                               : listCompareKeys(a.m_texts[c], b.m_texts[c]);
        return value * direction >= 1;
    };
    // A stable merge sort over the row order: O(n log n), and defined for any keys.
    const size_t n = m_rows.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::vector<size_t> scratch(n);
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            // Both bounds are cut to n for the last, shorter runs: with n 5, width 2 and lo 4, mid
            // and hi are both 5 and the lone element is just copied.
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi)
                scratch[k++] = before(*m_rows[order[j]], *m_rows[order[i]]) ? order[j++] : order[i++];
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
    std::vector<std::unique_ptr<Entry>> sorted(n);
    std::vector<int> newIndexOf(n);
    for (size_t k = 0; k < n; ++k)
    {
        sorted[k] = std::move(m_rows[order[k]]);
        // order lists the old indices by new place, and newIndexOf is its reverse: an order of 2,
        // 0, 1 gives 1, 2, 0.
        newIndexOf[order[k]] = static_cast<int>(k);
    }
    m_rows.swap(sorted);
    remapRows(newIndexOf);
}

// ---- Geometry ----

int ListControl::getIconHeight() const
{
    int height = 0;
    for (const auto* icons : {m_icon1.get(), m_icon2.get()})
        if (icons != nullptr)
            height = std::max(height, icons->getAnimationHeight());
    return height;
}

int ListControl::getIconsWidth() const
{
    int width = 0;
    // Each loaded icon set takes its width and a spacing in every row, used or not, so that the
    // texts line up.
    for (const auto* icons : {m_icon1.get(), m_icon2.get()})
        if (icons != nullptr)
            width += icons->getAnimationWidth() + m_iIconSpacing;
    return width;
}

int ListControl::getLineHeight() const
{
    return std::max(m_list.getItemHeight(), getIconHeight()) + m_iLineSpacing;
}

int ListControl::getLineWidth() const
{
    int width = 0;
    // Hidden columns take nothing, while a width of zero still adds the spacing: widths 50, -1 and
    // 30 with spacing 4 give 88.
    for (int w : m_columnWidths)
        if (w >= 0)
            width += w + m_iColumnSpacing;
    return width;
}

void ListControl::getTotalSize(int& width, int& height)
{
    width = getLineWidth();
    height = getNumEntries() * getLineHeight() + (m_bHeaderHidden ? 0 : getLineHeight());
}

Rect ListControl::getCellPos(int row, int column) const
{
    const Rect& area = getDrawArea();
    const Point offset = getScrollOffset();
    int left = area.left() + offset.x;
    for (int c = 0; c < column && c < kColumns; ++c)
        if (m_columnWidths[static_cast<size_t>(c)] > 0)
            left += m_columnWidths[static_cast<size_t>(c)] + m_iColumnSpacing;
    const int width = column >= 0 && column < kColumns ? m_columnWidths[static_cast<size_t>(column)] : 0;
    const int top = area.top() + offset.y + headerHeight() + row * getLineHeight();
    return Rect(left, top, left + width, top + getLineHeight() - m_iLineSpacing);
}

int ListControl::getNumEntriesVisible() const
{
    const int line = getLineHeight();
    // Only whole lines count, and a shown header takes one: a height of 95 with lines of 20 gives
    // 4 - 1 = 3.
    return line > 0 ? getDrawArea().height() / line - (m_bHeaderHidden ? 0 : 1) : 0;
}

int ListControl::getTopEntryVisible() const
{
    const int line = getLineHeight();
    if (line <= 0 || m_rows.empty())
        return 0;
    // The offset is negative once the list is scrolled down: -45 with lines of 20 gives row 2,
    // which shows in part at the top.
    return std::clamp(-getScrollOffset().y / line, 0, getNumEntries() - 1);
}

void ListControl::applyOffset(Point offset)
{
    // The offset is read back after setting, so the rubber band moves by the change that took
    // effect, not by the one asked for.
    const Point before = getScrollOffset();
    setScrollOffset(offset);
    const Point after = getScrollOffset();
    const int dx = after.x - before.x;
    const int dy = after.y - before.y;
    m_bandAnchor.x += dx;
    m_bandAnchor.y += dy;
    m_bandEnd.x += dx;
    m_bandEnd.y += dy;
}

bool ListControl::scrollToView(int row, int, bool centre)
{
    const int line = getLineHeight();
    const int y = row * line;
    const int view = getDrawArea().height() - headerHeight();
    const int offset = getScrollOffset().y;
    // Without centring, the list moves just far enough to show the row. For row 10 with lines of
    // 20, a view of 100 and offset 0, the result is -120, which puts the row at 80 to 100.
    // Centring puts its top at half the view.
    int wanted = offset;
    if (centre)
        wanted = view / 2 - y;
    else if (y + offset < 0)
        wanted = -y;
    else if (offset + y + line > view)
        wanted = view - y - line;
    if (wanted != offset)
    {
        applyOffset(Point(getScrollOffset().x, wanted));
        invalidate(0);
    }
    return true;
}

// ---- Life cycle ----

void ListControl::onInit(Form* form)
{
    ScrollablePaneControl::onInit(form);
    PictureManager* pictures = form != nullptr ? form->getPictureManager() : nullptr;
    if (pictures != nullptr)
    {
        if (m_uIcon1PictureID != 0)
        {
            m_icon1.setID(m_uIcon1PictureID);
            m_icon1.load(*pictures, form->getForceOriginalSkin());
        }
        if (m_uIcon2PictureID != 0)
        {
            m_icon2.setID(m_uIcon2PictureID);
            m_icon2.load(*pictures, form->getForceOriginalSkin());
        }
    }
    initTextPanelItem(m_header);
    initTextPanelItem(m_list);
    calcDrawArea();
    if (form != nullptr && InPlaceEditor::getFactory() != nullptr)
    {
        // The editor gets the list's own ID with the top bit set, and a layer one above the list
        // so that it lies over the cells.
        m_pEditor = InPlaceEditor::getFactory()(getID() | 0x80000000u, m_list.getFontID(), getFormLayer() + 1);
        if (m_pEditor != nullptr)
        {
            Control& editor = m_pEditor->getControl();
            // The pointer and the ID are kept besides m_pEditor, so that onDestroy can ask the
            // form whether it still holds the editor before touching it.
            m_pEditorControl = &editor;
            m_uEditorID = editor.getID();
            form->addControl(&editor);
            editor.setVisible(false);
            editor.addEventListener(this);
        }
    }
    setTimer(1, 0);
}

void ListControl::onDestroy()
{
    InPlaceEditor* editor = m_pEditor;
    // Cleared before the teardown, so that the event handlers find no editor from here on.
    m_pEditor = nullptr;
    Form* form = getForm();
    // The editor is touched only while the form still holds it: the form may have destroyed it
    // first.
    if (editor != nullptr && form != nullptr && form->getControl(m_uEditorID) == m_pEditorControl)
    {
        // The listener is removed first, so no event from the editor reaches the list while it
        // goes. Once detached from the form, the editor is the list's to delete.
        m_pEditorControl->removeEventListener(this);
        delete form->detachControl(m_uEditorID);
    }
    m_pEditorControl = nullptr;
    deleteTimer(1);
    PictureManager* pictures = form != nullptr ? form->getPictureManager() : nullptr;
    if (pictures != nullptr)
    {
        m_icon1.release(*pictures);
        m_icon2.release(*pictures);
    }
    deInitTextPanelItem(m_header);
    deInitTextPanelItem(m_list);
    ScrollablePaneControl::onDestroy();
}

// ---- Record ----

bool ListControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream) || version == 0)
        return false;
    if (version > 9)
        return DETAIL::rejectRecordVersion("kgl/src/Controls/ListControl_KGL", "Invalid List control resource version!",
                                           version);
    // Fields that a record's version does not have keep the values they had before the call; a
    // version 1 record ends after its number.
    if (version >= 2 && !m_header.read(stream))
        return false;
    // Versions 2 to 5 hold a plain text item for the rows, so only its font and alignments are
    // carried over.
    if (version >= 2 && version <= 5)
    {
        DETAIL::TextItem text;
        if (!text.read(stream))
            return false;
        m_list.setFontID(text.getFontID(), nullptr, false);
        m_list.setHorzAlignment(text.getHorzAlignment());
        m_list.setVertAlignment(text.getVertAlignment());
    }
    if (version >= 6 && !m_list.read(stream))
        return false;
    if (version >= 3)
        m_iSelectionMode = stream.readS32();
    if (version >= 4)
    {
        m_iColumnSpacing = stream.readS32();
        m_iLineSpacing = stream.readS32();
    }
    if (version >= 7)
        m_iIconSpacing = stream.readS32();
    if (version >= 5)
    {
        setBackgroundColor(stream.readU32());
        setForegroundColor(stream.readU32());
        m_uSelectionColor = stream.readU32();
        m_uHighlightColor = stream.readU32();
        // Versions 5 to 7 hold one more value here; it must be read and dropped, or all that
        // follows would be shifted.
        if (version <= 7)
            stream.readU32();
        m_uRubberBandColor = stream.readU32();
        m_bGridLines = stream.readBoolean();
        m_uGridColor = stream.readU32();
    }
    if (version >= 7)
    {
        m_uIcon1PictureID = stream.readU32();
        m_uIcon2PictureID = stream.readU32();
    }
    if (version >= 8)
        m_bSortOnHeaderClick = stream.readBoolean();
    if (version >= 9)
        m_bFillUnderCells = stream.readBoolean();
    // The plain reads above are checked together here, so on failure some fields may already have
    // changed.
    return DETAIL::isStreamGood(stream);
}

bool ListControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    // The fields follow in the order read expects for version 9; a new field needs a higher number
    // here and a higher limit in read.
    stream.writeU32(9);
    m_header.write(stream);
    m_list.write(stream);
    stream.writeS32(m_iSelectionMode);
    stream.writeS32(m_iColumnSpacing);
    stream.writeS32(m_iLineSpacing);
    stream.writeS32(m_iIconSpacing);
    stream.writeU32(getBackgroundColor());
    stream.writeU32(getForegroundColor());
    stream.writeU32(m_uSelectionColor);
    stream.writeU32(m_uHighlightColor);
    stream.writeU32(m_uRubberBandColor);
    stream.writeBoolean(m_bGridLines);
    stream.writeU32(m_uGridColor);
    stream.writeU32(m_uIcon1PictureID);
    stream.writeU32(m_uIcon2PictureID);
    stream.writeBoolean(m_bSortOnHeaderClick);
    stream.writeBoolean(m_bFillUnderCells);
    return DETAIL::isStreamGood(stream);
}

// ---- Appearance ----

void ListControl::copyPanel(DETAIL::TextPanelItem& target, const DETAIL::PanelItem& item)
{
    // The IDs are compared before the copy, because afterwards the target may already hold the new
    // one.
    const bool pictureChanged = item.getPictureID() != target.getPictureID();
    if (target.setPanelPropertiesFrom(item) || pictureChanged)
    {
        initTextPanelItem(target);
        invalidate(0);
    }
}

void ListControl::copyText(DETAIL::TextPanelItem& target, const DETAIL::TextItem& item)
{
    const bool fontChanged = item.getFontID() != target.getFontID();
    if (target.setTextPropertiesFrom(item) || fontChanged)
    {
        initTextPanelItem(target);
        invalidate(0);
    }
}

void ListControl::copyTextPanel(DETAIL::TextPanelItem& target, const DETAIL::TextPanelItem& item)
{
    target.setTextPanelPropertiesFrom(item);
    initTextPanelItem(target);
    invalidate(0);
}

} // namespace QV::KGL
