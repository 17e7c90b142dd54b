/*
 * Routes incoming MIDI messages to controls and sends the state of controls back out as MIDI.
 * Input is decoded to a channel, a controller number and a value, offered to the callbacks, and
 * then matched against the accessors of all pages. It walks snapshots, while edits to the callback
 * list publish a new one. Output is a separate pass that first refreshes the keys input uses for
 * matching, then sends an event for each output accessor whose control changed or whose focused
 * deck did.
 */
#include "mapping/midi/ControlAccessorManagerMidi.h"

#include "ab/src/Event.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "controls/Control.h"
#include "foundation/String.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace mapping::midi
{

int ControlAccessorManagerMidi::addAccessor(int page, Control* control, ControlAccessorBase::eAccessType type,
                                            int channel)
{
    // Direct access starts in absolute mode, the other types as a button; channel and controller
    // stay open until assigned.
    const unsigned mode = type == ControlAccessorBase::eAccessDirect ? ControlAccessorMidi::eModeAbsolute
                                                                     : ControlAccessorMidi::eModeButton;
    if (createAccessor(page, control, type, channel, mode, ControlAccessorMidi::kAnyChannel,
                       ControlAccessorMidi::kNoController) == nullptr)
        return -1;
    return getAccessors(page) - 1;
}

ControlAccessorMidi* ControlAccessorManagerMidi::createAccessor(int page, Control* control,
                                                                ControlAccessorBase::eAccessType type,
                                                                int channel, unsigned mode, int midiChannel,
                                                                int controller)
{
    if (!AccessorPages<ControlAccessorMidi>::isPage(page) || control == nullptr)
        return nullptr;
    auto* accessor = new ControlAccessorMidi(control, type, channel, mode, midiChannel, controller);
    // Done before append, since input may walk the page as soon as the accessor is in it.
    accessor->setEditCount(&m_uEdits);
    m_pages.append(page, accessor);
    return accessor;
}

void ControlAccessorManagerMidi::duplicateAccessor(int page, int index)
{
    const ControlAccessorMidi* original = m_pages.at(page, index);
    if (original == nullptr)
        return;
    auto* copy = new ControlAccessorMidi(*original);
    // The copy needs the manager's edit count before it is inserted, just as a newly created
    // accessor does.
    copy->setEditCount(&m_uEdits);
    m_pages.insert(page, index + 1, copy);
    if (copy->getRepeat())
        ControlAccessorManager::addRepeatAccessor(copy);
}

bool ControlAccessorManagerMidi::processMidiIn(const char* message)
{
    // Three bytes are read whatever the message kind, so the caller must supply at least three.
    const auto status = static_cast<uint8_t>(message[0]);
    const auto data1 = static_cast<uint8_t>(message[1]);
    const auto data2 = static_cast<uint8_t>(message[2]);
    int controller;
    unsigned value;
    unsigned range = 127;
    // The high half of the status byte is the message kind, the low half the channel from 0: 0x93
    // is a note on for channel 3, shown to users as ch4.
    switch (status & 0xF0)
    {
    case 0xB0:
        controller = data1 & 0x7F;
        value = data2 & 0x7F;
        break;
    case 0x90:
        controller = ControlAccessorMidi::kNoteBase + (data1 & 0x7F);
        // How hard a key is struck does not matter: any velocity but 0 counts as 127. A note on
        // with velocity 0 is a release by MIDI convention.
        value = data2 != 0 ? 127 : 0;
        break;
    case 0x80:
        controller = ControlAccessorMidi::kNoteBase + (data1 & 0x7F);
        value = 0;
        break;
    case 0xE0:
        controller = ControlAccessorMidi::kPitchBend;
        // Only the upper seven bits of the bend are used; the fine part in data1 is dropped.
        value = data2 & 0x7F;
        // A lever resting near the middle reads exactly the middle.
        if (value == 0x3F || value == 0x41)
            value = 0x40;
        // Out of 128 the middle, 64, is exactly half; out of 127 it would lie slightly above.
        range = 128;
        break;
    default:
        return false;
    }
    const int midiChannel = status & 0x0F;

    bool handled = false;
    {
        // The block ends this reader before the accessors are walked, so a thread changing the
        // callback list waits no longer than the callbacks take. All callbacks are called, even
        // after one has set handled.
        const SharedSnapshot<Callbacks>::Reader callbacks(m_callbacks);
        for (ControlAccessorManagerMidiCallback* callback : *callbacks)
            callback->onMidiController(midiChannel, controller, handled);
    }
    if (handled)
        return true;

    const int current = getCurrentPage();
    // One snapshot serves the whole walk, so keys[i] and accessors[i] describe the same accessor.
    const AccessorPages<ControlAccessorMidi>::Reader snapshot = m_pages.read();
    // The key arrays spare a visit to every accessor that cannot match, unless an input changed
    // in place since they were taken.
    const bool keyed = m_pages.keysCurrent(*snapshot);
    // Pages other than the current one are visited too: their direct accessors need a soft
    // takeover reset and their held buttons a release.
    for (int page = 0; page < kPages; ++page)
    {
        const std::vector<ControlAccessorMidi*>& accessors = snapshot->pages[static_cast<size_t>(page)];
        const std::vector<uint32_t>& keys = snapshot->keys[static_cast<size_t>(page)];
        for (size_t i = 0; i < accessors.size(); ++i)
        {
            if (keyed && !ControlAccessorMidi::matchKey(keys[i], midiChannel, controller))
                continue;
            ControlAccessorMidi* accessor = accessors[i];
            // The key test only narrows the search; this one decides, and with outdated keys it is
            // asked for every accessor.
            if (!accessor->isMidiController(midiChannel, controller, false))
                continue;
            if (accessor->getAccessType() == ControlAccessorBase::eAccessDirect)
            {
                if (page == current)
                {
                    accessor->processRaw(range, value);
                    handled = true;
                }
                else
                {
                    // The hardware moved while this page was not in use, so the takeover value
                    // kept for it is discarded.
                    accessor->resetSoftTakeOverValue();
                }
            }
            else if (value != 0)
            {
                // Only the current page takes a press, but the release below looks at the mark
                // alone, so a button held across a page change is still let go. A zero for an
                // unpressed button is ignored.
                if (page == current)
                {
                    accessor->setPressed(true);
                    accessor->process(1, 1);
                    handled = true;
                }
            }
            else if (accessor->isPressed())
            {
                accessor->setPressed(false);
                accessor->process(1, 0);
                handled = true;
            }
        }
    }
    return handled;
}

void ControlAccessorManagerMidi::processMidiOut()
{
    // Comes before the early return because input needs fresh keys even when no output is linked.
    m_pages.refreshKeys();
    if (m_pInterface == nullptr || m_ports.empty())
        return;
    const int focused = Control::s_iFocusedDeck.load(std::memory_order_relaxed);
    // When the focus moves, accessors following it must show another deck whose value may not have
    // changed, so they are sent even if clean.
    const bool focusChanged = focused != m_iLastFocusedDeck;
    m_iLastFocusedDeck = focused;

    struct Output
    {
        ControlAccessorMidi* accessor;
        unsigned channel;
        bool forced;
    };
    // Collected first and sent later, because several accessors can show the same control and
    // channel. Clearing the bit at the first one would hide the change from the rest.
    std::vector<Output> outputs;
    std::set<std::pair<Control*, unsigned>> dirty;
    for (const std::vector<ControlAccessorMidi*>& page : m_pages.current())
    {
        for (ControlAccessorMidi* accessor : page)
        {
            if (accessor->getAccessType() != ControlAccessorBase::eAccessOutput)
                continue;
            Control* control = accessor->getControl();
            const bool follows = accessor->getChannel() == ControlAccessor::kFocusedDeck;
            // A control with a single channel uses channel 0, whatever the accessor says.
            const unsigned channel = control->getChannels() <= 1
                                         ? 0u
                                         : static_cast<unsigned>(follows ? focused : accessor->getChannel());
            const bool forced = follows && focusChanged;
            if (control->isDirty(channel, Control::eDirtyMidiOut))
                dirty.emplace(control, channel);
            outputs.push_back({accessor, channel, forced});
        }
    }
    // The bit is cleared before the value is read: a change made after this still finds its
    // bit set on the next pass, so no lamp is left stale.
    for (const auto& [control, channel] : dirty)
        control->testAndClearDirty(channel, Control::eDirtyMidiOut);
    for (const Output& output : outputs)
    {
        Control* control = output.accessor->getControl();
        if (!output.forced && dirty.count({control, output.channel}) == 0)
            continue;
        // Output knows two states: any value but 0 sends the on value.
        const int value = control->getValue(output.channel) != 0 ? output.accessor->getOnValue()
                                                                 : output.accessor->getOffValue();
        QV::AB::MidiEvent event;
        if (!output.accessor->getMidiOutEvent(value, event))
            continue;
        for (const int port : m_ports)
        {
            // The same event goes to each port; only the port number changes between sends.
            event.m_iWord = port;
            m_pInterface->sendMidiEvent(&event);
        }
    }
}

void ControlAccessorManagerMidi::linkVSAInterface(QV::AB::InterfaceVSA* host, const std::vector<int>& ports)
{
    // The pointer is kept and used by later output passes, so the host must live until another is
    // linked; nullptr turns output off.
    m_pInterface = host;
    m_ports = ports;
}

bool ControlAccessorManagerMidi::getMidiControllerName(String& out, int midiChannel, int controller,
                                                       bool withChannel)
{
    // Channels count from 0 inside and from 1 in the text: channel 0 reads "(ch1)".
    const bool showChannel = withChannel && midiChannel != ControlAccessorMidi::kAnyChannel;
    const std::string channel = " (ch" + std::to_string(midiChannel + 1) + ")";
    std::string text;
    if (controller == ControlAccessorMidi::kNoController)
    {
        text = "-";
    }
    else if (controller >= 0 && controller < ControlAccessorMidi::kNoteBase)
    {
        text = "CC " + std::to_string(controller);
    }
    else if (controller >= ControlAccessorMidi::kNoteBase && controller < ControlAccessorMidi::kPitchBend)
    {
        static const char* const s_names[12] = {"A-", "A#", "H-", "C-", "C#", "D-",
                                                "D#", "E-", "F-", "F#", "G-", "G#"};
        const int k = controller - ControlAccessorMidi::kNoteBase - 9;
        const std::string name = k >= 0 && k <= 122 ? s_names[k % 12] + std::to_string(k / 12) : "???";
        text = "Note " + name;
    }
    else if (controller == ControlAccessorMidi::kPitchBend)
    {
        text = "Pitch Bend";
    }
    else
    {
        // A number outside the known ranges leaves out as it was.
        return true;
    }
    if (showChannel && controller != ControlAccessorMidi::kNoController)
        text += channel;
    out = String(text.c_str());
    return true;
}

void ControlAccessorManagerMidi::addCallbackSink(ControlAccessorManagerMidiCallback* callback)
{
    m_callbacks.update(
        [callback](Callbacks& callbacks)
        {
            // A callback added twice is kept once, so it hears each message once.
            if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
                callbacks.push_back(callback);
        });
}

void ControlAccessorManagerMidi::removeCallbackSink(ControlAccessorManagerMidiCallback* callback)
{
    // After this returns, no walk can still call the callback and it may be destroyed. The
    // exception is a call from inside onMidiController: it does not wait, and the walk under way
    // may still reach the callback.
    m_callbacks.update(
        [callback](Callbacks& callbacks)
        { callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end()); });
}

ControlAccessor* ControlAccessorManagerMidi::newFileAccessor(Control* control,
                                                             ControlAccessorBase::eAccessType type)
{
    const unsigned mode = type == ControlAccessorBase::eAccessDirect ? ControlAccessorMidi::eModeAbsolute
                                                                     : ControlAccessorMidi::eModeButton;
    auto* accessor = new ControlAccessorMidi(control, type, 0, mode, ControlAccessorMidi::kAnyChannel,
                                             ControlAccessorMidi::kNoController);
    // File accessors do not pass through createAccessor, so they get the edit count here.
    accessor->setEditCount(&m_uEdits);
    return accessor;
}

void ControlAccessorManagerMidi::replacePages(std::array<std::vector<ControlAccessor*>, kPages>& pages)
{
    AccessorPages<ControlAccessorMidi>::Pages next;
    // The new pages are built aside and handed over in one call. The unchecked cast needs pointers
    // made by newFileAccessor above.
    for (int page = 0; page < kPages; ++page)
        for (ControlAccessor* accessor : pages[static_cast<size_t>(page)])
            next[static_cast<size_t>(page)].push_back(static_cast<ControlAccessorMidi*>(accessor));
    m_pages.replace(std::move(next));
}

void ControlAccessorManagerMidi::destroyFileAccessor(ControlAccessor* accessor)
{
    AccessorPages<ControlAccessorMidi>::destroy(static_cast<ControlAccessorMidi*>(accessor));
}

} // namespace mapping::midi
