/*
 * Shows one cue point of the panel's deck and lets the user rename it, retype it or jump to
 * another. What is shown is decided in getCurrentStoredCuePoint from the deck's lock and selection
 * controls, and the display and edit methods all ask it again, so no cue point is cached here.
 * Edits change a copy, which takes effect only when it is handed back to the deck object. Button
 * presses open the two menus, whose choices come back through the same onControlEvent under the
 * menus' own IDs. The transport buttons bypass that path: they are bound straight to deck controls
 * and rebound at each deck mode change.
 */
#include "Base/GUI/Panels/DetailFormCueEdit.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"

#include <cstdio>

namespace Base::GUI::Panels
{

// The number is matched against a cue point's m_type and also travels as the menu entry's user
// data, so text and number must stay paired. The -1 of "Floating" is no stored type: changeCueType
// takes it as the request to give up the stored point.
const DetailFormCueEdit::CueType DetailFormCueEdit::s_types[6] = {
    {"Floating", -1}, {"Cue", 0}, {"In", 1}, {"Out", 2}, {"Load", 3}, {"Grid", 4},
};

namespace
{
constexpr int kCueIcons = 164;
// Bounds both the selectable slots, 0 to 9, and the length of the list menu.
constexpr int kStoredCues = 10;
} // namespace

DetailFormBase* DetailFormCueEdit::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormCueEdit>(app, area, kFormID);
}

DetailFormCueEdit::~DetailFormCueEdit()
{
    m_accessors.reset(true);
}

void DetailFormCueEdit::reloadForm()
{
    DetailFormBase::reloadForm();
    listenTo({kListButton, kName, kTypeButton});
    setIcon(kPrevious, kCueIcons, 6);
    setIcon(kNext, kCueIcons, 4);
    setIcon(kCuePause, kCueIcons, 2);
    setIcon(kCuePlay, kCueIcons, 0);
    m_listMenu.addEventListener(this);
    m_listMenu.setID(kListMenuID);
    m_typeMenu.addEventListener(this);
    m_typeMenu.setID(kTypeMenuID);
    // Clearing first keeps a second reload from doubling the entries. The list menu is not filled
    // here, because its content depends on the deck at the moment it is opened.
    m_typeMenu.clear();
    for (const CueType& type : s_types)
        m_typeMenu.addEntry(type.text, "", type.type);
    // Forced, because m_lastIndex starts at 0: with slot 0 already held, an unforced update would
    // find no difference and leave the fields unfilled.
    update(true);
}

void DetailFormCueEdit::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    // The old deck's bindings must go before the new ones are made, or the buttons would stay tied
    // to both decks.
    m_accessors.reset(true);
    // Deck modes count from 1 and channels from 0: mode 3 gives channel 2, while mode 0 gives -1.
    const int channel = newMode > 0 ? newMode - 1 : -1;
    bindSwitch(m_accessors, kDeckCuePlayInstant, kCuePlay, channel, Access::eAccessTrigger, Access::eAccessNone, false);
    bindSwitch(m_accessors, kDeckCuePlay, kCuePlay, channel, Access::eAccessNone, Access::eAccessHold, true);
    // The pause button gets three bindings: hold on its own control, hold on cue play in the other
    // access slot, and one with no access at all that only sets the last flag.
    bindSwitch(m_accessors, kDeckCuePause, kCuePause, channel, Access::eAccessHold, Access::eAccessNone, false);
    bindSwitch(m_accessors, kDeckCuePlay, kCuePause, channel, Access::eAccessNone, Access::eAccessHold, false);
    bindSwitch(m_accessors, kDeckCuePause, kCuePause, channel, Access::eAccessNone, Access::eAccessNone, true);
    bindSwitch(m_accessors, kLockCuePoint, kLock, channel, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kDeckCueSet, kSet, channel, Access::eAccessTrigger, Access::eAccessNone, false);
    bindSwitch(m_accessors, kDeckCuePrev, kPrevious, channel, Access::eAccessTrigger, Access::eAccessNone, false);
    bindSwitch(m_accessors, kDeckCueNext, kNext, channel, Access::eAccessTrigger, Access::eAccessNone, false);
}

void DetailFormCueEdit::onDeckFocusChange(int, int)
{
    update(true);
}

bool DetailFormCueEdit::getCurrentStoredCuePoint(int& index, CuePoint& cuePoint)
{
    const int selected = deckValue(kSelectCuePoint);
    if (m_deckObject == nullptr)
    {
        // Nothing is read from a deck that is not there.
        index = -1;
        cuePoint = CuePoint();
        return false;
    }
    // A selection alone is not enough; the lock must be on too. With slot 3 selected and the lock
    // on, the result is index 3 and true; with the lock off it is index -1, the deck's active
    // point and false.
    if (deckValue(kLockCuePoint) != 0 && selected >= 0 && selected < kStoredCues)
    {
        index = selected;
        cuePoint = m_deckObject->getCuePoint(selected);
        return true;
    }
    index = -1;
    cuePoint = m_deckObject->getActiveCuePoint();
    return false;
}

// Builds both texts from the arguments alone, so the name field and the list menu show a point in
// the same form.
void DetailFormCueEdit::getCueLabel(int index, const CuePoint& cuePoint, std::string& name, std::string& type)
{
    if (index < 0)
    {
        name = " --- ";
        type = "Floating";
        return;
    }
    char number[16];
    // Slots are shown counting from 1: index 3 becomes "04: ".
    std::snprintf(number, sizeof number, "%02i: ", index + 1);
    name = number;
    // A negative position marks a slot without a cue point; it keeps its number but gets dashes
    // for a name.
    if (cuePoint.m_pos < 0.0)
    {
        name += " --- ";
        type = "Floating";
        return;
    }
    name += cuePoint.getLabel();
    // Stays in place when the point's type is not in the table.
    type = "???";
    for (const CueType& entry : s_types)
        if (entry.type == int(cuePoint.m_type))
            type = entry.text;
}

void DetailFormCueEdit::updateCueInfo()
{
    int index = -1;
    CuePoint cuePoint;
    getCurrentStoredCuePoint(index, cuePoint);
    std::string name, type;
    getCueLabel(index, cuePoint, name, type);
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(getControl(kName)))
        edit->setText(name);
    setLabelText(kType, type);
}

void DetailFormCueEdit::update(bool force)
{
    int index = -1;
    CuePoint cuePoint;
    const bool stored = getCurrentStoredCuePoint(index, cuePoint);
    // Only slot numbers are compared. Edits that keep the slot therefore refresh the texts by
    // calling updateCueInfo themselves.
    if (!force && index == m_lastIndex)
        return;
    m_lastIndex = index;
    // The floating point has no slot to write a name to, so its name field is disabled.
    setControlEnable(kName, stored);
    updateCueInfo();
}

void DetailFormCueEdit::updateCuePointList()
{
    m_listMenu.clear();
    const int count = m_deckObject != nullptr ? m_deckObject->getCuePoints() : 0;
    for (int i = 0; i < count && i < kStoredCues; ++i)
    {
        std::string name, type;
        getCueLabel(i, m_deckObject->getCuePoint(i), name, type);
        // The slot number goes along as user data, which the menu handler later writes to the
        // selection control.
        m_listMenu.addEntry(name.c_str(), "", i);
    }
}

void DetailFormCueEdit::changeCueName(const std::string& text)
{
    int index = -1;
    CuePoint cuePoint;
    // A floating point is left unnamed. This check also covers the absent deck, so m_deckObject
    // can be used below.
    if (!getCurrentStoredCuePoint(index, cuePoint))
        return;
    // The copy holds the whole point, so writing it back changes the label and keeps position and
    // type.
    cuePoint.setLabel(text.c_str());
    m_deckObject->setCuePoint(index, cuePoint);
}

void DetailFormCueEdit::changeCueType(int type)
{
    int index = -1;
    CuePoint cuePoint;
    const bool stored = getCurrentStoredCuePoint(index, cuePoint);
    if (type == -1)
    {
        // The deck logic deletes the stored point and the panel falls back to the floating one.
        if (stored)
            writeDeck(kLockCuePoint, 0);
    }
    else if (stored)
    {
        cuePoint.m_type = uint32_t(type);
        m_deckObject->setCuePoint(index, cuePoint);
    }
    else if (m_deckObject != nullptr)
    {
        // The deck logic stores the retyped floating point as a new one and selects it.
        CuePoint active = m_deckObject->getActiveCuePoint();
        active.m_type = uint32_t(type);
        // The retyped point has to be in place before the lock is written, since the lock is what
        // makes the deck store it.
        m_deckObject->setActiveCuePoint(active);
        writeDeck(kLockCuePoint, 1);
    }
    updateCueInfo();
}

void DetailFormCueEdit::popupBelow(QV::KGL::PopupMenu& menu, uint32_t anchor)
{
    const QV::KGL::Control* control = getControl(anchor);
    // Without its anchor on the form, the menu does not open.
    if (control == nullptr)
        return;
    const QV::GP::Rect& rect = control->getRect();
    menu.m_iMinWidth = rect.width();
    menu.popup(QV::GP::Point(rect.left(), rect.top()), this, true, true);
}

bool DetailFormCueEdit::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == kName)
    {
        auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(getControl(kName));
        if (eventID == QV::KGL::kControlEventSelectionChanged && data != nullptr)
        {
            // Typing into the edit must not fire key assignments.
            if (m_app != nullptr)
                m_app->enableKeyboardCharFilter(data->m_bSelected);
            // Leaving the field puts the numbered text back in place of the bare label.
            if (!data->m_bSelected)
            {
                updateCueInfo();
                return DetailFormBase::onControlEvent(controlID, eventID, data);
            }
            // While being edited, the field holds the bare label, "Intro" instead of "04: Intro".
            // Otherwise the number would be saved as part of the name.
            const int selected = deckValue(kSelectCuePoint);
            if (edit != nullptr && m_deckObject != nullptr && selected >= 0 && selected < kStoredCues)
                edit->setText(m_deckObject->getCuePoint(selected).getLabel());
            return true;
        }
        if (eventID == QV::KGL::kControlEventEditEnded || eventID == QV::KGL::kControlEventValueChanged)
        {
            // Lifted for both ways an edit can finish, so that key assignments work again.
            if (m_app != nullptr)
                m_app->enableKeyboardCharFilter(false);
            // Only a value change stores the text; an edit that merely ended falls through to the
            // refresh below and the typed text is replaced.
            if (eventID == QV::KGL::kControlEventValueChanged && data != nullptr && data->m_pEventData != nullptr &&
                edit != nullptr)
                changeCueName(edit->getText());
            updateCueInfo();
        }
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    }
    if (eventID != QV::KGL::kControlEventValueChanged)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    // Only the menus' events carry a menu's choice; the buttons' carry the switch's.
    const bool fromMenu = controlID == kTypeMenuID || controlID == kListMenuID;
    const auto* chosen = fromMenu ? static_cast<QV::KGL::PopupMenuEventData*>(data) : nullptr;
    switch (controlID)
    {
    case kTypeButton: popupBelow(m_typeMenu, kType); return true;
    case kListButton:
        // Refilled at every opening, so that the names and the number of points are current.
        updateCuePointList();
        popupBelow(m_listMenu, kName);
        return true;
    case kTypeMenuID:
        // Missing event data or an index without an entry changes nothing, yet the event counts as
        // handled.
        if (const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_typeMenu.getEntry(chosen->index) : nullptr)
            changeCueType(entry->userData);
        return true;
    case kListMenuID:
        if (const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_listMenu.getEntry(chosen->index) : nullptr)
        {
            // The selection is written first because the jump goes to whichever point is selected
            // at that time.
            writeDeck(kSelectCuePoint, entry->userData);
            writeDeck(kJumpToSelected, 1);
        }
        return true;
    default: return DetailFormBase::onControlEvent(controlID, eventID, data);
    }
}

} // namespace Base::GUI::Panels
