// The track editor's input aids: switches that turn on when a field changes, the tab order, the
// name and key menus and the editor's Return and Escape.
#include "Base/GUI/Browser/BrowserTrackEdit.h"

#include "app/api/IAppBase.h"
#include "foundation/StringTable.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <iterator>

namespace Base::GUI::Browser
{

// Both spellings of a black key have their own entry, such as G# and Ab, so the same pitch can be
// picked under either name. doKeyPopup() runs through the table twice, once as it stands and once
// with "m" added.
const char* const BrowserTrackEdit::s_pchKeyScale[17] = {
    "Ab", "A", "A#", "Bb", "B", "C", "C#", "Db", "D", "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#",
};

namespace
{

constexpr uint32_t kKeyEscape = 1;
constexpr uint32_t kKeyTab = 6;
constexpr uint32_t kKeyReturn = 13;
constexpr int kMenuHeight = 200;

// Control IDs in the order Tab visits them, which is not numeric order. Each ID here is also in
// exactly one of the two field tables below, so a field added to the order needs an entry there
// too, or its text reads as empty.
const uint32_t arrTabOrder[] = {3, 58, 7, 13, 4, 80, 76, 18, 29, 33, 35, 16, 10,
                                20, 22, 56, 37, 44, 46, 48, 39, 24, 50, 52, 53};
constexpr int nTabOrderItems = int(std::size(arrTabOrder));

const uint32_t kTextFieldIDs[] = {3, 4, 7, 10, 13, 16, 18, 20, 22, 24, 39, 58, 76};
const uint32_t kValueFieldIDs[] = {29, 33, 35, 37, 44, 46, 48, 50, 52, 53, 56, 80};

// The key event that ended an edit, or null.
const QV::UIA::KeyEventData* endingKey(const QV::KGL::ControlEventData* data)
{
    // The cast below is valid only for a key-down event, so an edit that ended any other way, or
    // without event data, yields null.
    if (data == nullptr || data->m_uEventID != QV::UIA::kEventKeyDown || data->m_pEventData == nullptr)
        return nullptr;
    return static_cast<const QV::UIA::KeyEventData*>(data->m_pEventData);
}

} // namespace

// Finds the switch paired with a field by a linear search. Callers pass the result straight on, so
// 0 is what they hand over for a field without a switch.
uint32_t BrowserTrackEdit::switchOf(uint32_t fieldID)
{
    for (const SwitchField& pair : s_automaticButton)
        if (pair.fieldID == fieldID)
            return pair.switchID;
    return 0;
}

bool BrowserTrackEdit::isTextField(uint32_t id)
{
    return std::find(std::begin(kTextFieldIDs), std::end(kTextFieldIDs), id) != std::end(kTextFieldIDs);
}

bool BrowserTrackEdit::isValueField(uint32_t id)
{
    return std::find(std::begin(kValueFieldIDs), std::end(kValueFieldIDs), id) != std::end(kValueFieldIDs);
}

// Serves both the snapshot taken on selection and the comparison when the edit ends. An ID in
// neither table reads as empty both times and so never counts as changed.
std::string BrowserTrackEdit::getTextFieldString(uint32_t id) const
{
    if (isTextField(id))
        return getTextEdit(id);
    if (isValueField(id))
        if (auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(id)))
            return edit->getText();
    return std::string();
}

void BrowserTrackEdit::onTabPressed(uint32_t currentID, bool backwards)
{
    uint32_t target = 0;
    // The all-ones ID stands for no current field: Tab then starts at the first entry and
    // Shift+Tab at the last.
    if (currentID == 0xFFFFFFFFu)
        target = backwards ? arrTabOrder[nTabOrderItems - 1] : arrTabOrder[0];
    else
    {
        const auto* found = std::find(std::begin(arrTabOrder), std::end(arrTabOrder), currentID);
        if (found == std::end(arrTabOrder))
            return;
        const int at = int(found - std::begin(arrTabOrder));
        // Stepping back adds the count less one instead of subtracting one, which keeps the index
        // from going negative. With 25 entries, back from index 0 gives 24 % 25 = 24 (field 53),
        // and forward from 24 gives 25 % 25 = 0 (field 3).
        target = arrTabOrder[(at + (backwards ? nTabOrderItems - 1 : 1)) % nTabOrderItems];
    }
    QV::KGL::Control* control = getControl(target);
    if (control == nullptr)
        return;
    const QV::GP::Point corner = control->getRect().lt;
    if (auto* text = dynamic_cast<QV::KGL::TextEditControl*>(control))
        text->startEditMode(corner);
    else if (auto* value = dynamic_cast<QV::KGL::ValueEditControl*>(control))
        value->startEditMode(corner);
}

// Fills the shared choice menu with the usable names of a map and opens it under the field.
// m_choiceField and m_choiceTexts remember what was offered, so that onChoice() can turn the
// picked index back into text.
void BrowserTrackEdit::doSelectPopup(const NameMap& names, uint32_t menuID, uint32_t fieldID)
{
    QV::KGL::Control* field = getControl(fieldID);
    // Tracks without the value stand in the collection's maps under its "unknown" name, which
    // is no name to give a track.
    const String unknown = StringTable::get("IDS_COLLECTION_UNKNOWN_NAME");
    auto isName = [&](const String& name) { return !name.isEmpty() && !name.isEqual(unknown); };
    // Checked before the menu is touched: with nothing to offer, a menu that is already open keeps
    // its entries and its target field.
    const bool anyName = std::any_of(names.begin(), names.end(), [&](const auto& name) { return isName(name.first); });
    if (!anyName || field == nullptr)
        return;
    if (m_choiceMenu.isOpen())
        m_choiceMenu.close(true);
    m_choiceMenu.setID(menuID);
    m_choiceMenu.clear();
    m_choiceTexts.clear();
    m_choiceField = fieldID;
    const QV::GP::Rect rect = field->getRect();
    m_choiceMenu.m_iFixedWidth = rect.width();
    m_choiceMenu.m_iMaxHeight = kMenuHeight;
    int number = 0;
    for (const auto& name : names)
    {
        if (!isName(name.first))
            continue;
        m_choiceTexts.emplace_back(static_cast<const char*>(name.first));
        // The number counts only the names kept, so it equals the name's position in m_choiceTexts
        // even when blank or unknown names were skipped before it.
        m_choiceMenu.addEntry(m_choiceTexts.back().c_str(), "", number++);
    }
    m_choiceMenu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
}

void BrowserTrackEdit::doKeyPopup()
{
    QV::KGL::Control* field = getControl(kKeyField);
    if (field == nullptr)
        return;
    if (m_choiceMenu.isOpen())
        m_choiceMenu.close(true);
    m_choiceMenu.setID(kMenuKeys);
    m_choiceMenu.clear();
    m_choiceTexts.clear();
    m_choiceField = kKeyField;
    const QV::GP::Rect rect = field->getRect();
    const QV::KGL::Control* button = getControl(kKeyButton);
    // The menu spans the field and the button beside it; without the button it is as wide as the
    // field.
    m_choiceMenu.m_iFixedWidth = rect.width() + (button != nullptr ? button->getRect().width() : 0);
    m_choiceMenu.m_iMaxHeight = kMenuHeight;
    m_choiceTexts.emplace_back("off");
    for (const char* key : s_pchKeyScale)
        m_choiceTexts.emplace_back(key);
    for (const char* key : s_pchKeyScale)
        m_choiceTexts.emplace_back(std::string(key) + "m");
    // The texts are complete before the first pointer is taken, so no later append can move a
    // string the menu was given. The order is "off", 17 plain keys, then 17 with "m", 35 in all.
    for (const std::string& text : m_choiceTexts)
        m_choiceMenu.addEntry(text.c_str(), "", -1);
    m_choiceMenu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
}

// Writes the picked text into the field that opened the menu and passes that field's switch along.
// In the key menu index 0 gives "off", 1 gives "Ab" and 18 gives "Abm". An index outside the
// texts, such as the -1 for a missing choice, changes nothing.
void BrowserTrackEdit::onChoice(int index)
{
    if (index < 0 || size_t(index) >= m_choiceTexts.size() || m_choiceField == 0)
        return;
    setTextEdit(switchOf(m_choiceField), m_choiceField, m_choiceTexts[size_t(index)]);
}

bool BrowserTrackEdit::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (eventID)
    {
    case QV::KGL::kControlEventSelectionChanged:
        if (m_pApp != nullptr)
            m_pApp->enableKeyboardCharFilter(data != nullptr && data->m_bSelected);
        // Remembers the text before editing; the edit-ended case compares against it.
        m_selectedFieldText = getTextFieldString(controlID);
        return true;
    case QV::KGL::kControlEventEditEnded:
    {
        if (m_pApp != nullptr)
            m_pApp->enableKeyboardCharFilter(false);
        const QV::UIA::KeyEventData* key = endingKey(data);
        // The mask drops the modifier bits, so Shift+Tab still matches the Tab code. A code of 0
        // means no key ended the edit.
        const uint32_t code = key != nullptr ? (key->m_uKey & 0xFFFF) : 0;
        // Return turns the switch on even when the text is unchanged; any other ending needs a
        // real difference from the snapshot.
        if (code == kKeyReturn || getTextFieldString(controlID) != m_selectedFieldText)
            setSwitch(switchOf(controlID), true);
        // A Tab code implies that key is not null, so it can be read here without another check.
        if (code == kKeyTab)
            onTabPressed(controlID, (key->m_uKey & QV::UIA::kModShift) != 0);
        return true;
    }
    case QV::KGL::kControlEventValueChanged:
        break;
    default:
        return true;
    }
    if (m_pApp != nullptr)
        m_pApp->enableKeyboardCharFilter(false);
    // The menu reports under the ID it was last opened with. The range check keeps any other ID
    // the menu may hold from being taken for a choice.
    if (controlID == m_choiceMenu.getID() && controlID >= kMenuArtists &&
        controlID <= kMenuKeys)
    {
        const auto* choice = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
        onChoice(choice != nullptr ? choice->index : -1);
        return true;
    }
    // The four name buttons each have the ID one above their field: 5 opens the menu for 4, 8 for
    // 7, 11 for 10 and 14 for 13.
    switch (controlID)
    {
    case 5:
        doSelectPopup(m_artists, kMenuArtists, 4);
        break;
    case 8:
        doSelectPopup(m_albums, kMenuReleases, 7);
        break;
    case 11:
        doSelectPopup(m_genres, kMenuGenres, 10);
        break;
    case 14:
        doSelectPopup(m_labels, kMenuLabels, 13);
        break;
    case kLocationButton:
        chooseLocation();
        break;
    case kKeyButton:
        doKeyPopup();
        break;
    case kShowCopies:
        setUIFields();
        break;
    case kPrevious:
    case kAll:
    case kNext:
        step(controlID);
        break;
    case kOk:
        onOk();
        break;
    case kCancel:
        onCancel();
        break;
    case kReadTag:
        onReadTag();
        break;
    case kWriteTag:
        onWriteTag();
        break;
    case kApply:
        onApply();
        break;
    default:
        break;
    }
    return true;
}

bool BrowserTrackEdit::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base form sees the event first, so Return and Escape act on the whole editor only when
    // the form has not used them.
    if (QV::KGL::ScrollableForm::onEvent(id, data))
        return true;
    if (id != QV::UIA::kEventKeyDown || data == nullptr)
        return false;
    const uint32_t code = static_cast<const QV::UIA::KeyEventData*>(data)->m_uKey & 0xFFFF;
    if (code == kKeyEscape)
    {
        onCancel();
        return true;
    }
    if (code == kKeyReturn)
    {
        onOk();
        return true;
    }
    return false;
}

} // namespace Base::GUI::Browser
