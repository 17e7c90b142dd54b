// MIDI input bytes as the machine's ports deliver them: packets parsed by the MIDI device into the
// engine's event ring, then each short message taken by the MIDI mapping and each system message
// by the MIDI clock. Input: packets, each a byte (bit 0 the source, the rest the length) and that
// many bytes.
#include "ab/src/MidiClock.h"
#include "ab/src/VSATypes.h"
#include "ab/src/vsa/VSAMidiDevice.h"
#include "controls/ControlManager.h"
#include "gp/src/FileTypeManager.h"
#include "mapping/AssignableControls.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "qvxml/src/Init_XML.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>

namespace
{

// The device requires a callback, but the events are taken from its ring instead, so this one does
// nothing.
void ignoreEvent(QV::AB::VSAEvent&, long, void*, void*) {}

// Two input ports and no outputs; packets come from the target, not from a backend.
class PortsOnly : public plat::midi::MidiSystem
{
public:
    // The sink is not kept: the target calls the device's onPacket itself, so nothing ever arrives
    // through this backend.
    bool open(plat::midi::InputSink*) override { return true; }
    void close() override {}
    // Matches the two ports enabled in the target and the source numbers 0 and 1 that a packet's
    // header bit can give.
    int getSourceCount() const override { return 2; }
    int getDestinationCount() const override { return 0; }
    std::string getSourceName(int i) const override { return i == 0 ? "Pad A" : "Pad B"; }
    std::string getDestinationName(int) const override { return {}; }
    void connectSource(int, bool) override {}
    void connectDestination(int, bool) override {}
    bool send(int, const uint8_t*, size_t) override { return false; }
};

// Builds the mapping on the first call and returns the same object from then on. It is never
// deleted, so whatever state it gathers carries over from one input to the next.
mapping::midi::ControlAccessorManagerMidi& midiMapping()
{
    static mapping::midi::ControlAccessorManagerMidi* s_midi = []
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        QV::GP::FileTypeManager::init();
        mapping::ControlAccessorManager::init();
        auto* controls = new ControlManager;
        controls->createControl("Deck Play/Pause", 100, 4, Control::eKindToggle, 0, 1, 0);
        controls->createControl("Deck Volume", 102, 4, Control::eKindContinuous, 0, 255, 255);
        controls->createControl("Deck Tempo", 123, 4, Control::eKindCentred, 0, 65536, 32768);
        controls->createControl("Loop Length Select", 2384, 4, Control::eKindStepped, -1, 3, -1);
        Control* play = controls->getControlByID(100);
        Control* volume = controls->getControlByID(102);
        Control* tempo = controls->getControlByID(123);
        Control* loop = controls->getControlByID(2384);
        mapping::ControlAccessorManagerInput::init(controls);
        mapping::registerAssignableControls();
        auto* midi = new mapping::midi::ControlAccessorManagerMidi;
        using Access = mapping::ControlAccessorBase;
        // The last argument selects the MIDI message: kNoteBase + 36 stands for note 36, and so
        // stays apart from the plain numbers 7 and 16 used below.
        midi->createAccessor(0, play, Access::eAccessToggle, 0, 0, 0, mapping::midi::ControlAccessorMidi::kNoteBase + 36);
        midi->createAccessor(0, volume, Access::eAccessDirect, 1, 0, -1, 7);
        midi->createAccessor(0, tempo, Access::eAccessDirect, 0, 0, 2, mapping::midi::ControlAccessorMidi::kPitchBend);
        midi->createAccessor(0, loop, Access::eAccessIncrement, 2, 0, 0, 16);
        return midi;
    }();
    return *s_midi;
}

} // namespace

// Each packet is handed to the device and the ring is emptied before the next one, so events are
// consumed in order and do not pile up over a long input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mapping::midi::ControlAccessorManagerMidi& midi = midiMapping();
    // The callback pointer and the ring are declared before the device that points to them, so
    // they are destroyed after it.
    QV::AB::VSAMidiIOProc proc = &ignoreEvent;
    QV::AB::VSAEventRing ring;
    QV::AB::VSAMidiDevice device(QV::AB::kVSAMidiDevice, "MIDI", &proc, std::make_unique<PortsOnly>());
    device.m_eventRing = &ring;
    if (device.doAcquire(true) != 0)
        return 0;
    for (int port = 0; port < 2; ++port)
    {
        // Both ports are described as active and enabled before the first packet is sent; the
        // braces set the fields not assigned here to zero.
        QV::AB::VSAOnePort record{};
        record.entry.index = port;
        record.entry.direction = 0;
        record.entry.active = 1;
        record.entry.enabled = 1;
        device.setProperty("PortDescription", &record, sizeof record);
    }
    QV::AB::MidiClock clock;
    clock.setSampleRate(44100.0);
    clock.setExternalSync(true);
    clock.setBufferStart(512);

    int32_t read = 0;
    uint64_t stamp = 1000;
    int offset = 0;
    size_t at = 0;
    while (at < size)
    {
        // The low bit is the source and the upper seven bits the length, 0 to 127, cut to what is
        // left. For example, 0x07 means source 1 and length 3, but length 2 if only two bytes
        // follow. The subtraction cannot wrap, because at is below size.
        const int source = data[at] & 1;
        const size_t length = std::min<size_t>(data[at] >> 1, size - at - 1);
        device.onPacket(source, data + at + 1, length, stamp);
        // Counts the header byte too, so even an empty packet moves on and the loop ends.
        at += 1 + length;
        stamp += 500;
        while (!ring.empty(read))
        {
            const QV::AB::VSAEvent& event = ring.at(read);
            // Advanced before the length check, so that a skipped event is not met again. The ring
            // learns of the new position only after the inner loop, while event still refers to
            // its slot.
            read = (read + 1) % ring.capacity;
            if (event.length < 1 || event.length > 3)
                continue;
            const uint8_t status = event.data.bytes[0];
            // From 0xF0 up are MIDI system messages, which carry no channel; lower statuses go to
            // the mapping. The offset runs from 0 to 511 and starts over, counting across packets.
            if (status >= 0xF0)
                clock.scanMidiTC(event, offset++ % 512);
            else
            {
                const char message[3] = {static_cast<char>(status), static_cast<char>(event.data.bytes[1]),
                                         static_cast<char>(event.data.bytes[2])};
                midi.processMidiIn(message);
            }
        }
        ring.setReadPos(read);
    }
    return 0;
}
