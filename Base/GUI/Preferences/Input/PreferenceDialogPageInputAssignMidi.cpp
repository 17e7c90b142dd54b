/*
 * Lets the user tie the selected MIDI assignment to a controller, channel and mode, and edits the
 * options of that mode. Widget changes arrive in onControlEvent, which writes them to the accessor
 * and then redraws from it, so the accessor holds the state and the widgets mirror it. Learning
 * takes another path: onMidiController queues messages on the audio thread, and takeLearned
 * applies them later on the main thread. The two threads share the ring and two atomic flags.
 * create has to run before the menus and sub-forms can show anything, and learning must be off
 * before the page is destroyed.
 */
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignMidi.h"

#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "mapping/midi/ControlAccessorMidi.h"

namespace Base::GUI::Preferences
{

namespace
{

using Midi = mapping::midi::ControlAccessorMidi;
using mapping::midi::ControlAccessorManagerMidi;

// Controller numbers share one range: 0 to 127 are control changes, 256 plus the note number are
// notes, and 512 is pitch bend. Note 60 is therefore 316. The controller popup stores these
// numbers as entry data, and onControlEvent passes them to setController unchanged.
constexpr int kPitchBend = 512;
constexpr int kNoteBase = 256;

// The text is copied into a std::string before the local String goes out of scope, so the result
// stays valid for the caller.
std::string controllerName(int midiChannel, int controller, bool withChannel)
{
    String name;
    ControlAccessorManagerMidi::getMidiControllerName(name, midiChannel, controller, withChannel);
    return std::string(static_cast<const char*>(name));
}

// A selector's position 0 to 255 as 0 to 1.
float selectorShare(QV::KGL::SelectorControl* selector)
{
    return selector != nullptr ? float(selector->getIndex()) / 255.0f : 0.0f;
}

} // namespace

PreferenceDialogPageInputAssignMidi::PreferenceDialogPageInputAssignMidi(IAppBase* app)
    : PreferenceDialogPageInputAssign(app)
{
}

PreferenceDialogPageInputAssignMidi::~PreferenceDialogPageInputAssignMidi()
{
    // Unregisters the page if a learn is still running; otherwise the audio thread could call into
    // a destroyed object. The application must still exist at this point, because manager() asks
    // it for the MIDI manager.
    setMidiLearn(false);
}

ControlAccessorManagerMidi* PreferenceDialogPageInputAssignMidi::manager() const
{
    return m_pApp != nullptr ? m_pApp->getControlAccessorManagerMidi() : nullptr;
}

// No selection and an accessor of another kind both give null, so callers need a single test
// before they touch MIDI properties.
Midi* PreferenceDialogPageInputAssignMidi::currentMidi() const
{
    return dynamic_cast<Midi*>(getCurrentAccessor());
}

// An unknown ID falls back to the empty form, so the returned reference is valid for whatever ID
// is passed.
QV::KGL::Form& PreferenceDialogPageInputAssignMidi::getModeForm(uint32_t formID)
{
    switch (formID)
    {
    case kButtonForm:
        return m_buttonForm;
    case kFaderForm:
        return m_faderForm;
    case kRotaryForm:
        return m_rotaryForm;
    case kLedForm:
        return m_ledForm;
    default:
        return m_noneForm;
    }
}

bool PreferenceDialogPageInputAssignMidi::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    setORBMode(eORBPerRequest);
    // Looks up a menu button in the given form, styles it and subscribes the page to it. A control
    // that is absent or of another class gives null, which is why later uses of the menu pointers
    // are guarded.
    const auto takeMenu = [this](QV::KGL::Form& form, uint32_t id)
    {
        auto* button = dynamic_cast<QV::KGL::ButtonMenuControl*>(form.getControl(id));
        if (button != nullptr)
        {
            initButtonMenu(*button);
            button->addEventListener(this);
        }
        return button;
    };
    m_pControllerMenu = takeMenu(*this, eControllerMenu);
    if (m_pControllerMenu != nullptr)
        buildMidiControlPopup(m_pControllerMenu->m_menu);
    m_pMidiChannelMenu = takeMenu(*this, eMidiChannelMenu);
    if (m_pMidiChannelMenu != nullptr)
        buildMidiChannelPopup(m_pMidiChannelMenu->m_menu);
    m_pModeMenu = takeMenu(*this, eModeMenu);
    PreferenceDialogPageInputAssign::setData(this, m_pApp != nullptr ? m_pApp->getControlManager() : nullptr, manager(),
                                             true, true);
    listenTo({eLearn, eClear, eLearnOmni});

    auto* tabs = dynamic_cast<QV::KGL::TabSubFormControl*>(getControl(eModeForms));
    const std::pair<uint32_t, std::vector<uint32_t>> subForms[] = {
        {kButtonForm, {eButtonInvert, eButtonAutoRepeat}},
        {kFaderForm, {eFaderInvert, eFaderSoftTakeover}},
        {kRotaryForm, {eRotaryInvert, eRotarySensitivity, eRotaryAcceleration, eRotarySensitivityField,
                       eRotaryAccelerationField}},
        {kNoneForm, {}},
        {kLedForm, {eLedOff, eLedOn}},
    };
    // Each form must be created before its controls can be looked up, so the listeners and the
    // resolution menu are attached inside the loop, after form.create. The page subscribes to the
    // sub-form controls itself, and their events reach the same onControlEvent as those of the
    // main form.
    for (const auto& [formID, controls] : subForms)
    {
        QV::KGL::Form& form = getModeForm(formID);
        form.setResourceManager(getResourceManager());
        form.create(formID);
        if (tabs != nullptr)
            tabs->addForm(&form, false);
        for (uint32_t id : controls)
            if (QV::KGL::Control* c = form.getControl(id))
                c->addEventListener(this);
        if (formID == kButtonForm)
            m_pResolutionMenu = takeMenu(form, eButtonResolution);
    }
    // Nothing is known about a selection here, so the page starts on the empty form;
    // updateMidiMode switches it once an assignment is shown.
    if (tabs != nullptr)
        tabs->activateForm(&m_noneForm);
    return true;
}

void PreferenceDialogPageInputAssignMidi::getData()
{
    // Learning stops before the base class runs its part, so messages still in the ring are no
    // longer written to an assignment: takeLearned discards them while m_bLearning is false.
    setMidiLearn(false);
    PreferenceDialogPageInputAssign::getData();
}

// Builds the text from channel and controller alone. That is why changes to those two go through
// refresh, which updates the list too, while changes to invert or sensitivity need just
// updateAssignment. An accessor that is not MIDI leaves the text empty.
void PreferenceDialogPageInputAssignMidi::getListAssignedLabel(String& out, mapping::ControlAccessor* accessor)
{
    auto* midi = dynamic_cast<Midi*>(accessor);
    out = String();
    if (midi != nullptr)
        ControlAccessorManagerMidi::getMidiControllerName(out, midi->getMidiChannel(), midi->getController(), true);
}

// An unlisted mode leaves the output as the caller passed it in, so callers start with a fresh
// String.
void PreferenceDialogPageInputAssignMidi::getMidiModeLabel(String& out, unsigned mode)
{
    switch (mode)
    {
    case 0:
        out = "Button";
        break;
    case 1:
        out = "Analog Fader / Knob";
        break;
    case 3:
        out = "Rotary (3Fh;41h)";
        break;
    case 4:
        out = "Rotary (7Fh;01h)";
        break;
    case 128:
        out = "LED";
        break;
    default:
        break;
    }
}

// Channels count from zero inside and from one on screen: 0 reads "CH 1" and 15 reads "CH 16".
// Negative values mean that any channel matches.
void PreferenceDialogPageInputAssignMidi::getMidiChannelLabel(String& out, int channel)
{
    if (channel < 0)
        out = "OMNI";
    else
        out.format(L"CH %i", channel + 1);
}

// Offers the modes that fit the access type: 1, 3 and 4 for direct access, 128 for output and 0
// for the rest. updateAssignment enforces the same grouping, so the two must be changed together,
// or a mode picked here would be overwritten at the next redraw. Without an accessor the menu
// stays empty.
void PreferenceDialogPageInputAssignMidi::buildMidiModePopup(QV::KGL::PopupMenu& menu, Midi* accessor)
{
    menu.clear();
    if (accessor == nullptr)
        return;
    std::vector<unsigned> modes;
    if (accessor->getAccessType() == mapping::ControlAccessorBase::eAccessDirect)
        modes = {1, 3, 4};
    else if (accessor->getAccessType() == mapping::ControlAccessorBase::eAccessOutput)
        modes = {128};
    else
        modes = {0};
    for (unsigned mode : modes)
    {
        String label;
        getMidiModeLabel(label, mode);
        menu.addEntry(static_cast<const char*>(label), nullptr, int(mode));
    }
}

void PreferenceDialogPageInputAssignMidi::buildMidiChannelPopup(QV::KGL::PopupMenu& menu)
{
    menu.clear();
    // The entry data is the channel value itself, so -1 goes straight into setMidiChannel and
    // reads back as OMNI.
    menu.addEntry("OMNI", nullptr, -1);
    for (int channel = 0; channel < 16; ++channel)
    {
        String label;
        getMidiChannelLabel(label, channel);
        menu.addEntry(static_cast<const char*>(label), nullptr, channel);
    }
}

// Builds a two-level menu: eight groups of 16 control changes, nine groups of 12 notes, and pitch
// bend as a direct entry. Submenus are heap objects, so the ones from an earlier build are deleted
// before new ones are made.
void PreferenceDialogPageInputAssignMidi::buildMidiControlPopup(QV::KGL::PopupMenu& menu)
{
    menu.clear();
    menu.deleteSubMenus(true);
    menu.m_iFixedWidth = 50;
    const auto group = [&menu](const std::string& title)
    {
        auto* sub = new QV::KGL::PopupMenu();
        initPopupMenu(*sub);
        // The group title carries -1, which onControlEvent ignores, so choosing a title assigns
        // nothing. The menu takes the submenu if setSubMenu succeeds; if it refuses, the submenu
        // is deleted here and the caller skips filling it.
        if (!menu.setSubMenu(menu.addEntry(title.c_str(), nullptr, -1), sub))
        {
            delete sub;
            return static_cast<QV::KGL::PopupMenu*>(nullptr);
        }
        return sub;
    };
    for (int first = 0; first < 128; first += 16)
    {
        String title;
        title.format(L"CC %i - %i", first, first + 15);
        if (QV::KGL::PopupMenu* sub = group(static_cast<const char*>(title)))
            for (int cc = first; cc < first + 16; ++cc)
            {
                String entry;
                entry.format(L"CC %i", cc);
                sub->addEntry(static_cast<const char*>(entry), nullptr, cc);
            }
    }
    // Groups start at notes 12, 24 and so on up to 108, so the menu covers notes 12 to 119. For
    // first = 60 the title spans 316 to 327 and the entries carry those numbers. Channel 0 is just
    // a placeholder, as the name is requested without its channel.
    for (int first = 12; first < 120; first += 12)
    {
        const std::string title =
            controllerName(0, kNoteBase + first, false) + " - " + controllerName(0, kNoteBase + first + 11, false);
        if (QV::KGL::PopupMenu* sub = group(title))
            for (int note = first; note < first + 12; ++note)
                sub->addEntry(controllerName(0, kNoteBase + note, false).c_str(), nullptr, kNoteBase + note);
    }
    menu.addEntry(controllerName(0, kPitchBend, false).c_str(), nullptr, kPitchBend);
}

// Redraws the editor from the selected accessor, and first corrects the accessor where its mode no
// longer fits its access type. It can therefore modify the assignment, not just display it. With
// no MIDI assignment selected the labels read "---" and the menus are disabled.
void PreferenceDialogPageInputAssignMidi::updateAssignment()
{
    Midi* midi = currentMidi();
    std::string text = "---";
    if (midi != nullptr)
    {
        text = controllerName(midi->getMidiChannel(), midi->getController(), true);
        const unsigned mode = midi->getMode();
        // The access type can change without the mode following. An assignment in mode 0 that
        // becomes direct gets mode 1 here, while 3 or 4 would be kept. This has to come before
        // updateMidiMode, which picks the sub-form from the mode.
        switch (midi->getAccessType())
        {
        case mapping::ControlAccessorBase::eAccessDirect:
            if (mode == 0 || mode == 128)
                midi->setMode(1);
            break;
        case mapping::ControlAccessorBase::eAccessOutput:
            if (mode != 128)
                midi->setMode(128);
            break;
        default:
            if (mode != 0)
                midi->setMode(0);
            break;
        }
    }
    if (m_pMidiChannelMenu != nullptr)
    {
        String label("---");
        if (midi != nullptr)
            getMidiChannelLabel(label, midi->getMidiChannel());
        m_pMidiChannelMenu->setText(static_cast<const char*>(label));
        m_pMidiChannelMenu->setEnable(midi != nullptr);
    }
    const bool invert = midi != nullptr && midi->getInvert();
    // The three forms have their own invert switch for one shared property, so all are set
    // together and agree whichever form is shown next.
    for (auto [form, id] : {std::pair{&m_buttonForm, uint32_t(eButtonInvert)}, {&m_faderForm, uint32_t(eFaderInvert)},
                            {&m_rotaryForm, uint32_t(eRotaryInvert)}})
        if (auto* s = dynamic_cast<QV::KGL::SwitchControl*>(form->getControl(id)))
            s->setIndex(invert ? 1 : 0);
    if (auto* s = dynamic_cast<QV::KGL::SwitchControl*>(m_faderForm.getControl(eFaderSoftTakeover)))
        s->setIndex(midi != nullptr && midi->getSoftTakeOver() ? 1 : 0);
    showResolution(m_pResolutionMenu, midi);
    // Repeat applies to step commands, so the switch is enabled for increment and decrement alone.
    const bool step = midi != nullptr && (midi->getAccessType() == mapping::ControlAccessorBase::eAccessIncrement ||
                                          midi->getAccessType() == mapping::ControlAccessorBase::eAccessDecrement);
    if (auto* s = dynamic_cast<QV::KGL::SwitchControl*>(m_buttonForm.getControl(eButtonAutoRepeat)))
    {
        s->setIndex(midi != nullptr && midi->getRepeat() ? 1 : 0);
        s->setEnable(step);
    }
    // Without an accessor these controls keep their last values, which is harmless because
    // updateMidiMode then shows the empty form instead of theirs.
    if (midi != nullptr)
    {
        const auto setSelector = [this](uint32_t id, float share)
        {
            // Scales a share to a selector position and cuts off the fraction: 0.5 gives 127.5 and
            // so position 127. Negative shares are raised to 0 first, since converting a negative
            // float to an unsigned integer is undefined in C++.
            if (auto* s = dynamic_cast<QV::KGL::SelectorControl*>(m_rotaryForm.getControl(id)))
                s->setIndex(uint32_t(std::max(0.0f, share) * 255.0f));
        };
        const auto setField = [](QV::KGL::Form& form, uint32_t id, const QV::KGL::Value& value)
        {
            if (auto* f = dynamic_cast<QV::KGL::ValueEditControl*>(form.getControl(id)))
                f->setValue(value, false, 0, nullptr, true);
        };
        setSelector(eRotarySensitivity, midi->getSensitivity());
        // The field shows percent, so 0.5 appears as 50; onControlEvent multiplies by 0.01 on the
        // way back.
        setField(m_rotaryForm, eRotarySensitivityField, QV::KGL::Value(midi->getSensitivity() * 100.0f));
        setSelector(eRotaryAcceleration, midi->getAcceleration());
        setField(m_rotaryForm, eRotaryAccelerationField, QV::KGL::Value(midi->getAcceleration() * 100.0f));
        setField(m_ledForm, eLedOn, QV::KGL::Value(midi->getOnValue(), QV::KGL::eValueModeInt));
        setField(m_ledForm, eLedOff, QV::KGL::Value(midi->getOffValue(), QV::KGL::eValueModeInt));
    }
    updateMidiMode();
    if (m_pControllerMenu != nullptr)
    {
        m_pControllerMenu->setText(text.c_str());
        m_pControllerMenu->setEnable(midi != nullptr);
    }
}

// Shows the mode label and the matching sub-form. The mode popup is rebuilt each time because its
// entries depend on the access type of the selected accessor. A mode outside the switch leaves the
// current sub-form in place.
void PreferenceDialogPageInputAssignMidi::updateMidiMode()
{
    Midi* midi = currentMidi();
    auto* tabs = dynamic_cast<QV::KGL::TabSubFormControl*>(getControl(eModeForms));
    if (midi == nullptr)
    {
        if (tabs != nullptr)
            tabs->activateForm(&m_noneForm);
        if (m_pModeMenu != nullptr)
        {
            m_pModeMenu->setText("---");
            m_pModeMenu->setEnable(false);
        }
        return;
    }
    if (m_pModeMenu != nullptr)
    {
        String label;
        getMidiModeLabel(label, midi->getMode());
        m_pModeMenu->setText(static_cast<const char*>(label));
        m_pModeMenu->setEnable(true);
        buildMidiModePopup(m_pModeMenu->m_menu, midi);
    }
    QV::KGL::Form* shown = nullptr;
    switch (midi->getMode())
    {
    case 0:
        shown = &m_buttonForm;
        break;
    case 1:
        shown = &m_faderForm;
        break;
    case 3:
    case 4:
        shown = &m_rotaryForm;
        break;
    case 128:
        shown = &m_ledForm;
        break;
    default:
        break;
    }
    if (tabs != nullptr && shown != nullptr)
        tabs->activateForm(shown);
}

// Starts or stops a learn, on the main thread. The sink is touched only when the state changes, so
// repeated calls neither register twice nor remove twice. The order of the steps matters in both
// directions.
void PreferenceDialogPageInputAssignMidi::setMidiLearn(bool on)
{
    if (on != m_bLearning)
    {
        m_bLearning = on;
        if (ControlAccessorManagerMidi* midi = manager())
        {
            if (on)
            {
                // What a learn left unread belongs to the previous one.
                while (m_learned.getOccupied() > 0)
                    m_learned.release();
                // The ring is emptied and the flag opened before the page is registered, so the
                // first callback already finds a clean queue and an open gate.
                m_bLearnOpen.store(true, std::memory_order_release);
                midi->addCallbackSink(this);
            }
            else
            {
                // Closing the gate first makes callbacks that arrive during removal return without
                // queuing anything.
                m_bLearnOpen.store(false, std::memory_order_release);
                // Returns once the audio thread can no longer call this page.
                midi->removeCallbackSink(this);
            }
        }
    }
    // Runs even when the state did not change, so the switch on screen agrees with the request in
    // either case.
    setSwitchControlActive(eLearn, on);
}

// Does no locking and leaves the accessor alone. When the ring is full the message is dropped,
// because waiting would stall audio. The handled flag is left as it came in.
void PreferenceDialogPageInputAssignMidi::onMidiController(int channel, int controller, bool&)
{
    if (!m_bLearnOpen.load(std::memory_order_acquire) || m_learned.getFree() == 0)
        return;
    Learned& slot = m_learned.getWriteSlot();
    // With omni learning on, the incoming channel is replaced by -1, so the assignment will read
    // OMNI whichever channel sent the message.
    slot.channel = m_bLearnAsOmni.load(std::memory_order_relaxed) ? -1 : channel;
    slot.controller = controller;
    // The slot must be completely written before publish, as the main thread may read it right
    // afterwards.
    m_learned.publish();
}

void PreferenceDialogPageInputAssignMidi::takeLearned()
{
    bool any = false;
    Learned last;
    while (m_learned.getOccupied() > 0)
    {
        // The entry is copied before release, because a released slot may be overwritten by the
        // audio thread. Draining goes on even when learning has ended, but then nothing is
        // applied. Three queued messages thus cause one assignment and one redraw, not three.
        last = m_learned.getReadSlot();
        m_learned.release();
        any = true;
    }
    // Every message overwrote the one before: the last one is what the assignment keeps.
    if (any && m_bLearning)
        learnMidiController(last.channel, unsigned(last.controller));
}

// Learning stays on afterwards, so a later message replaces this one until the user switches it
// off. The redraw runs even if no MIDI assignment is selected.
void PreferenceDialogPageInputAssignMidi::learnMidiController(int channel, unsigned controller)
{
    if (Midi* midi = currentMidi())
    {
        midi->setMidiChannel(channel);
        midi->setController(int(controller));
    }
    refresh();
}

void PreferenceDialogPageInputAssignMidi::refresh()
{
    updateAccessorList();
    updateAccessor();
}

// Handles value changes in two stages. The learn switches work without a selected assignment;
// everything in the second switch needs one. With none selected the event is reported as handled
// and dropped.
bool PreferenceDialogPageInputAssignMidi::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                         QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    Midi* midi = currentMidi();
    int value = 0;
    const auto field = [](QV::KGL::Form& form, uint32_t id)
    {
        auto* f = dynamic_cast<QV::KGL::ValueEditControl*>(form.getControl(id));
        return f != nullptr ? f->getValue() : QV::KGL::Value(0.0f);
    };
    switch (controlID)
    {
    case eLearnOmni:
        if (auto* s = control<QV::KGL::SwitchControl>(eLearnOmni))
            m_bLearnAsOmni.store(s->getIndex() != 0, std::memory_order_relaxed);
        return true;
    case eLearn:
        if (auto* s = control<QV::KGL::SwitchControl>(eLearn))
            setMidiLearn(s->getIndex() != 0);
        return true;
    default:
        break;
    }
    if (midi == nullptr)
        return true;
    switch (controlID)
    {
    // The selector and the percent field edit the same property. updateAssignment afterwards
    // writes the new value to both, so they stay in step.
    case eRotaryAcceleration:
        midi->setAcceleration(selectorShare(dynamic_cast<QV::KGL::SelectorControl*>(m_rotaryForm.getControl(controlID))));
        updateAssignment();
        break;
    case eModeMenu:
        if (chosenUserData(m_pModeMenu, value))
            midi->setMode(unsigned(value));
        updateMidiMode();
        break;
    case eMidiChannelMenu:
        if (chosenUserData(m_pMidiChannelMenu, value))
        {
            midi->setMidiChannel(value);
            refresh();
        }
        break;
    case eClear:
        // Minus one lies below all numbers the controller popup offers, and as a channel it means
        // OMNI.
        midi->setController(-1);
        midi->setMidiChannel(-1);
        refresh();
        break;
    case eControllerMenu:
    {
        // The chosen entry may sit in a submenu: the button reports the entry's own datum.
        const QV::KGL::PopupMenu* chosen = m_pControllerMenu != nullptr ? m_pControllerMenu->m_menu.getSelectedMenu() : nullptr;
        const auto* entry = chosen != nullptr ? chosen->getEntry(chosen->m_iSelected) : nullptr;
        // Zero must pass this test because it is control change 0, a real choice; group titles
        // carry -1 and are ignored.
        if (entry != nullptr && entry->userData >= 0)
        {
            midi->setController(entry->userData);
            refresh();
        }
        break;
    }
    case eButtonAutoRepeat:
        midi->setRepeat(!midi->getRepeat());
        updateAssignment();
        break;
    case eButtonResolution:
        if (chosenUserData(m_pResolutionMenu, value))
            midi->setResolution(value);
        updateAccessorList();
        break;
    case eButtonInvert:
    case eFaderInvert:
    case eRotaryInvert:
        // One case serves three switches by flipping the stored property instead of reading the
        // switch that fired. The redraw then sets all three to the result.
        midi->setInvert(!midi->getInvert());
        updateAssignment();
        break;
    case eRotaryAccelerationField:
        midi->setAcceleration(field(m_rotaryForm, controlID).getFloat() * 0.01f);
        updateAssignment();
        break;
    case eFaderSoftTakeover:
        midi->setSoftTakeOver(!midi->getSoftTakeOver());
        updateAssignment();
        break;
    case eRotarySensitivity:
        midi->setSensitivity(selectorShare(dynamic_cast<QV::KGL::SelectorControl*>(m_rotaryForm.getControl(controlID))));
        updateAssignment();
        break;
    case eRotarySensitivityField:
        midi->setSensitivity(field(m_rotaryForm, controlID).getFloat() * 0.01f);
        updateAssignment();
        break;
    case eLedOff:
        // LED values are taken as whole numbers without scaling, unlike the percent fields.
        midi->setOffValue(field(m_ledForm, controlID).getInt());
        updateAssignment();
        break;
    case eLedOn:
        midi->setOnValue(field(m_ledForm, controlID).getInt());
        updateAssignment();
        break;
    default:
        return false;
    }
    return true;
}

} // namespace Base::GUI::Preferences
