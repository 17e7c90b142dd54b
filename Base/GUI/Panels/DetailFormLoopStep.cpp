/*
 * Gives the three step panels their tables and the one body of code that runs on them. A Kind
 * fixes the menu entries, the short button names and the first ids of the setup and trigger
 * controls; the other ids are computed from the slot number. reloadForm fills the menu and makes
 * the panel a sink of the setup controls. A menu choice writes a step code there, and
 * updateButtons turns the codes into labels. Button events go through trigger, which sets the deck
 * control to 1 on a press and to 0 on the release.
 */
#include "Base/GUI/Panels/DetailFormLoopStep.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Panels
{

namespace
{

constexpr int kSlots = 3;

using Mode = DetailFormLoopStep::Mode;

// The finest step, the beat fractions every list shares, then the steps relative to the loop.
std::vector<Mode> stepList(Mode finest, std::initializer_list<Mode> loopSteps)
{
    // The codes number the entries and are not lengths: "1/2" is 3. Codes 0 to 8 are used up by
    // this part, so the steps relative to the loop start at 9.
    std::vector<Mode> modes = {finest,   {"1/8", 1}, {"1/4", 2}, {"1/2", 3}, {"1", 4},
                               {"3/2", 5}, {"2", 6},  {"3", 7},   {"4", 8}};
    modes.insert(modes.end(), loopSteps);
    return modes;
}

} // namespace

// The move list carries codes 10 and 9 in that order.
const DetailFormLoopStep::Kind DetailFormLoopMove::s_kind = {
    "Loop Move", 2075, 2206, stepList({"fine", 0}, {{"Loop 1/3", 10}, {"Loop 1/2", 9}, {"Loop", 12}}),
    {{9, "LP/2", "LP/2"}, {10, "LP/3", "LP/3"}}};
// Moving the start forward shortens the loop, so forward on code 9 reads "LP/2" and backward
// "LP*2"; the end panel has them the other way round.
const DetailFormLoopStep::Kind DetailFormLoopStart::s_kind = {
    "Loop Start", 2078, 2212, stepList({"cont", 0}, {{"Loop *,/ 2", 9}, {"Loop *,/ 3", 11}}),
    {{9, "LP/2", "LP*2"}, {11, "LP/3", "LP*3"}}};
const DetailFormLoopStep::Kind DetailFormLoopEnd::s_kind = {
    "Loop End", 2081, 2218, stepList({"cont", 0}, {{"Loop /,* 2", 9}, {"Loop /,* 3", 11}}),
    {{9, "LP*2", "LP/2"}, {11, "LP*3", "LP/3"}}};

DetailFormBase* DetailFormLoopMove::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormLoopMove>(app, area, kFormID);
}

DetailFormBase* DetailFormLoopStart::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormLoopStart>(app, area, kFormID);
}

DetailFormBase* DetailFormLoopEnd::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormLoopEnd>(app, area, kFormID);
}

void DetailFormLoopStep::reloadForm()
{
    DetailFormBase::reloadForm();
    listenTo({30, 31, 32, 33, 34, 35});
    m_menu.addEventListener(this);
    m_menu.clear();
    m_menu.setID(kMenuID);
    for (const Mode& mode : m_kind.modes)
        m_menu.addEntry(mode.label, "", mode.code);
    updateButtons();
    for (int slot = 0; slot < kSlots; ++slot)
        if (Control* setup = getAppControl(m_kind.firstSetup + unsigned(slot)))
            setup->addCallbackSink(this, 2, 0);
}

std::string DetailFormLoopStep::getModeName(bool forward, int code) const
{
    // Searched first, because these codes are in the mode list too, under the longer menu label.
    // Code 12 of the move panel has no special name and reads "Loop" on both buttons.
    for (const Special& special : m_kind.specials)
        if (special.code == code)
            return forward ? special.forward : special.backward;
    for (const Mode& mode : m_kind.modes)
        if (mode.code == code)
            return mode.label;
    return "???";
}

void DetailFormLoopStep::updateButtons()
{
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const Control* setup = getAppControl(m_kind.firstSetup + unsigned(slot));
        const int code = setup != nullptr ? setup->getValue(0) : -1;
        setLabelText(kFirstForward + uint32_t(slot), getModeName(true, code));
        setLabelText(kFirstBackward + uint32_t(slot), getModeName(false, code));
    }
}

void DetailFormLoopStep::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control != nullptr && control->getID() >= m_kind.firstSetup && control->getID() < m_kind.firstSetup + kSlots)
        updateButtons();
}

void DetailFormLoopStep::trigger(int slot, bool forward, bool on)
{
    // Forward and backward alternate: slot 1 backward on the move panel is 2206 + 2 + 1 = 2209.
    // Each panel takes six such ids, which is why the start panel begins at 2212.
    if (slot >= 0 && slot < kSlots)
        writeDeck(m_kind.firstForward + unsigned(slot) * 2 + (forward ? 0 : 1), on ? 1 : 0);
}

bool DetailFormLoopStep::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    if (controlID == kMenuID)
    {
        const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
        if (const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_menu.getEntry(chosen->index) : nullptr)
            writeControl(getAppControl(m_kind.firstSetup + unsigned(m_menuSlot)), 0, entry->userData);
        updateButtons();
        return true;
    }
    const bool backward = controlID >= kFirstBackward && controlID < kFirstBackward + kSlots;
    const bool forward = controlID >= kFirstForward && controlID < kFirstForward + kSlots;
    if (!backward && !forward)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    // Counts as a left press if mouseCause leaves these values alone.
    uint32_t button = QV::UIA::kMouseLeft, action = QV::UIA::kMousePress;
    mouseCause(data, button, action);
    // Id 34 is slot 1 forward and id 31 is slot 1 backward. Stored in the member because the menu
    // event needs the slot later.
    m_menuSlot = int(controlID - (backward ? kFirstBackward : kFirstForward));
    const bool on = action != QV::UIA::kMouseRelease;
    if (button != QV::UIA::kMouseRight)
        trigger(m_menuSlot, forward, on);
    else
    {
        // Right on backward moves forward while held; right on forward chooses the step.
        if (backward)
            trigger(m_menuSlot, true, on);
        else if (!on)
        {
            const QV::GP::Rect& rect = getControl(controlID)->getRect();
            m_menu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
        }
        setLit(controlID, on);
    }
    return true;
}

} // namespace Base::GUI::Panels
