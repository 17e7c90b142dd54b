/*
 * Drives two panels for a deck's loops: one sets loops of four chosen lengths, the other steps
 * through stored loops and names the selected one. A deck mode change resets the accessors and
 * binds the switches to the new channel, while reloadForm fills the menu and the labels. The
 * length buttons are handled by hand in onControlEvent: a left press writes to the deck, a right
 * release opens the menu, whose choice goes to the slot's setup control. The presets panel is a
 * sink of the setup and selection controls, so onControlValueChanged redraws labels and lights.
 */
#include "Base/GUI/Panels/DetailFormLoopPresets.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "engine/deck/AudioDeckBase.h"
#include "uia/src/WindowEventData.h"

#include <cstdio>

namespace Base::GUI::Panels
{

// The menu lists the entries in this order. Each length must stay unique, since
// getLoopLengthString finds a label by length alone: 12 eighths, one and a half beats, reads
// "3/2".
const DetailFormLoopPresets::Mode DetailFormLoopPresets::s_aModes[13] = {
    {"1/8", 1}, {"1/4", 2}, {"1/2", 4}, {"1", 8},   {"3/2", 12}, {"2", 16}, {"3", 24},
    {"4", 32},  {"6", 48},  {"8", 64},  {"12", 96}, {"16", 128}, {"32", 256},
};

namespace
{
// Must equal the size of kSlotButtons. The setup and loop length controls are numbered on from
// their first for as many slots: 2060 to 2063 and 2385 to 2388.
constexpr int kLengthSlots = 4;
constexpr int kLoopIcons = 164;
} // namespace

DetailFormBase* DetailFormLoopPresets::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormLoopPresets>(app, area, kFormID);
}

DetailFormLoopPresets::~DetailFormLoopPresets()
{
    m_accessors.reset(true);
}

void DetailFormLoopPresets::getLoopLengthString(unsigned length, std::string& text)
{
    // Stands when no entry matches, which covers the 0 that updateButtons passes for an absent
    // setup control.
    text = "free";
    for (const Mode& mode : s_aModes)
        if (mode.length == length)
            text = mode.label;
}

void DetailFormLoopPresets::reloadForm()
{
    DetailFormBase::reloadForm();
    // The slot buttons get no accessor, because left and right clicks do different things; their
    // events come to onControlEvent.
    for (uint32_t id : kSlotButtons)
        listenTo({id});
    // Emptied first, so that a second reload does not list the lengths twice. Each entry carries
    // its length as user data, ready to be written to a setup control.
    m_menu.clear();
    m_menu.setID(kMenuID);
    for (const Mode& mode : s_aModes)
        m_menu.addEntry(mode.label, "", int(mode.length));
    m_menu.addEventListener(this);
    updateButtons();
    update(true);
}

void DetailFormLoopPresets::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    m_accessors.reset(true);
    // Deck modes count from 1 and channels from 0, so mode 3 binds channel 2; a mode of 0 or below
    // names no fixed deck and gives -1.
    const int channel = newMode > 0 ? newMode - 1 : -1;
    bindSwitch(m_accessors, kLoopSetIn, kSetIn, channel, Access::eAccessToggle, Access::eAccessNone, false);
    bindSwitch(m_accessors, kLoopActiveOut, kActiveOut, channel, Access::eAccessToggle, Access::eAccessNone, false);
    bindSwitch(m_accessors, kLoopReloop, kReloop, channel, Access::eAccessTrigger, Access::eAccessNone, false);
    bindSwitch(m_accessors, kLoopLock, kLock, channel, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kLoopSnapBeat, kSnap, channel, Access::eAccessToggle, Access::eAccessHold, true);
    if (Control* select = getAppControl(kLoopLengthSelect))
        select->addCallbackSink(this, 2, newMode > 0 ? newMode - 1 : Control::kFocusedChannel);
    for (unsigned slot = 0; slot < kLengthSlots; ++slot)
        if (Control* setup = getAppControl(kFirstSetupLength + slot))
            setup->addCallbackSink(this, 2, 0);
    // Lights the selected slot at once, through the same path as a later change.
    if (Control* select = getAppControl(kLoopLengthSelect); select != nullptr && m_deck >= 0)
        onControlValueChanged(select, m_deck);
}

void DetailFormLoopPresets::onDeckFocusChange(int, int)
{
    update(true);
}

void DetailFormLoopPresets::updateButtons()
{
    for (unsigned slot = 0; slot < kLengthSlots; ++slot)
    {
        const Control* setup = getAppControl(kFirstSetupLength + slot);
        std::string text;
        getLoopLengthString(setup != nullptr ? unsigned(setup->getValue(0)) : 0u, text);
        setLabelText(kSlotButtons[slot], text);
    }
}

void DetailFormLoopPresets::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control == nullptr)
        return;
    if (control->getID() >= kFirstSetupLength && control->getID() < kFirstSetupLength + kLengthSlots)
        updateButtons();
    else if (control->getID() == kLoopLengthSelect && channel >= 0 && unsigned(channel) < control->getChannels())
    {
        // The value is the slot itself: 2 lights the third button and puts the others out, and -1
        // lights none.
        const int selected = control->getValue(unsigned(channel));
        for (int slot = 0; slot < kLengthSlots; ++slot)
            setLit(kSlotButtons[slot], slot == selected);
    }
}

bool DetailFormLoopPresets::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    if (controlID == kMenuID)
    {
        const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
        const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_menu.getEntry(chosen->index) : nullptr;
        if (m_deckObject == nullptr || entry == nullptr)
            return true;
        // With "4" chosen for slot 2 this writes 32 to control 2062, on channel 0 and so not per
        // deck.
        writeControl(getAppControl(kFirstSetupLength + unsigned(m_menuSlot)), 0, entry->userData);
        // The deck applies a new length to the selected slot's loop when the selection passes again.
        if (deckValue(kLoopLengthSelect) == m_menuSlot)
        {
            writeDeck(kLoopLengthSelect, -1);
            writeDeck(kLoopLengthSelect, m_menuSlot);
        }
        return true;
    }
    for (int slot = 0; slot < kLengthSlots; ++slot)
    {
        if (controlID != kSlotButtons[slot])
            continue;
        // Only a left press and a right release act. Other mouse actions, and events without mouse
        // data, are swallowed and do not reach the base class.
        uint32_t button = 0, action = 0;
        if (!mouseCause(data, button, action))
            return true;
        if (button == QV::UIA::kMouseRight && action == QV::UIA::kMouseRelease)
        {
            // Kept for the menu event, which comes later and tells the entry but not the button.
            m_menuSlot = slot;
            const QV::GP::Rect& rect = getControl(controlID)->getRect();
            m_menu.popup(QV::GP::Point(rect.left(), rect.top()), this, true, true);
        }
        else if (button == QV::UIA::kMouseLeft && action != QV::UIA::kMouseRelease)
            writeDeck(kFirstLoopLength + unsigned(slot), 1);
        return true;
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

void DetailFormLoopPresets::update(bool force)
{
    // Nothing to show of a deck that is not there.
    if (m_deckObject == nullptr)
        return;
    const bool open = deckValue(kLoopIsOpen) > 0;
    const bool running = m_deckObject->isCueLoopActiveRunning();
    const Control* cueLoop = getAppControl(kDeckCueLoop);
    const bool changed = cueLoop != nullptr && m_deck >= 0 && unsigned(m_deck) < cueLoop->getChannels() &&
                         cueLoop->isDirty(unsigned(m_deck), Control::eDirtyGUI);
    // An open loop never returns here, because each pass has to advance the blink counter.
    // Otherwise only a forced call, a dirty cue loop or a changed state repaints.
    if (!force && !changed && running == m_lastRunning && open == m_lastOpen && !open)
        return;
    m_lastRunning = running;
    m_lastOpen = open;
    setLit(kSetIn, running || open);
    if (!open)
        setLit(kActiveOut, deckValue(kDeckCueLoop) > 0);
    else
    {
        // An open loop blinks: 16 updates lit, 16 dark.
        m_blinkCounter = (m_blinkCounter + 1) & 31;
        setLit(kActiveOut, m_blinkCounter <= 15);
    }
}

DetailFormBase* DetailFormLoopManager::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormLoopManager>(app, area, kFormID);
}

DetailFormLoopManager::~DetailFormLoopManager()
{
    m_accessors.reset(true);
}

// The index counts from 0 and the label from 1: index 2 starting at 83500 ms gives "#3: 01:23".
// Fractions of a second are cut, a start before 0 reads 00:00, and minutes run on past 59 because
// there are no hours.
std::string DetailFormLoopManager::loopLabel(int index, double startMs)
{
    if (index < 0)
        return "---";
    const int seconds = std::max(0, int(float(startMs) * 0.001f));
    char text[32];
    std::snprintf(text, sizeof text, "#%d: %02d:%02d", index + 1, seconds / 60, seconds % 60);
    return text;
}

void DetailFormLoopManager::reloadForm()
{
    DetailFormBase::reloadForm();
    setIcon(kPrevious, kLoopIcons, 10);
    setIcon(kNext, kLoopIcons, 8);
    update(true);
}

void DetailFormLoopManager::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    m_accessors.reset(true);
    const int channel = newMode > 0 ? newMode - 1 : -1;
    bindSwitch(m_accessors, kLoopSelectPrev, kPrevious, channel, Access::eAccessTrigger, Access::eAccessNone, true);
    bindSwitch(m_accessors, kLoopJumpTo, kJump, channel, Access::eAccessHold, Access::eAccessToggle, true);
    bindSwitch(m_accessors, kLoopSelectNext, kNext, channel, Access::eAccessTrigger, Access::eAccessNone, true);
    // The same lock control as on the presets panel, so both panels switch one lock.
    bindSwitch(m_accessors, DetailFormLoopPresets::kLoopLock, kLock, channel, Access::eAccessToggle, Access::eAccessNone, true);
}

void DetailFormLoopManager::onDeckFocusChange(int, int)
{
    update(true);
}

void DetailFormLoopManager::update(bool)
{
    if (m_deckObject == nullptr)
        return;
    const int index = deckValue(kLoopSelect);
    // getCueLoop is asked only for indexes 0 to 9. With -1 the start does not matter, as the label
    // is "---".
    setLabelText(kLabel, loopLabel(index, index >= 0 && index < 10 ? m_deckObject->getCueLoop(index).m_start : 0.0));
}

} // namespace Base::GUI::Panels
