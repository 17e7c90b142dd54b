// A controller on the ALSA sequencer, plugged in before the layer starts, is one of the MIDI
// device's ports, and its notes reach the layer's MIDI procedure converted, from its own index.
#include "ab/src/vsa/VSA.h"
#include "tests/support/SeqClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unistd.h>

using namespace QV::AB;

namespace
{

// Guards g_events, which recordMidi fills while the test body waits on g_arrived.
std::mutex g_mutex;
std::condition_variable g_arrived;
std::vector<VSAEvent> g_events;

void recordMidi(VSAEvent& event, long, void*, void*)
{
    std::lock_guard lock(g_mutex);
    g_events.push_back(event);
    g_arrived.notify_all();
}

class SequencerPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!seqtest::sequencerAvailable())
            GTEST_SKIP() << seqtest::c_szNoSequencer;
        g_events.clear();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT or a skip too, so the procedure is taken out here, before the
        // layer is freed, and not at the end of the test body.
        VSASetMidiIOProc(nullptr);
        VSAFree();
    }
};

TEST_F(SequencerPortTest, APluggedInControllerIsAMidiPortWhoseNotesArrive)
{
    // The process id keeps the port name distinct when several runs share one sequencer.
    const std::string name = "Layer Pad " + std::to_string(getpid());
    seqtest::SeqClient pad(name, name + " MIDI 1");
    ASSERT_TRUE(pad.ok());
    ASSERT_EQ(VSAInit(0x10001, nullptr), 0);
    long size = 0;
    long settable = 0;
    ASSERT_EQ(VSAGetPropertyInfo("MIDIDeviceList", &size, &settable), 0);
    ASSERT_GE(size, 4);
    int32_t midi = 0;
    ASSERT_EQ(VSAGetProperty("MIDIDeviceList", &midi, &size), 0);
    ASSERT_EQ(VSAAcquire(midi, 1), 0);
    VSASetMidiIOProc(recordMidi);

    ASSERT_EQ(VSAGetDevicePropertyInfo("PortDescription", midi, &size, &settable), 0);
    std::vector<char> record(static_cast<size_t>(size));
    ASSERT_EQ(VSAGetDeviceProperty("PortDescription", midi, record.data(), &size), 0);
    int32_t count = 0;
    std::memcpy(&count, record.data(), 4);
    VSAOnePort port;
    // Stays -1 when no entry matches, which the assertion after the loop catches.
    port.entry.index = -1;
    for (int32_t k = 0; k < count; ++k)
    {
        VSAPortEntry e;
        // The record is a 4-byte count followed by entries 76 bytes apart, so entry 2 starts at
        // byte 156. Copying avoids reading an entry at an unaligned address.
        std::memcpy(&e, record.data() + 4 + 76 * k, sizeof e);
        if (e.direction == 0 && name + " MIDI 1" == e.name)
            port.entry = e;
    }
    ASSERT_GE(port.entry.index, 0) << "the controller is listed as an input";
    port.entry.enabled = 1;
    port.entry.active = 1;
    ASSERT_EQ(VSASetDeviceProperty("PortDescription", midi, &port, sizeof port), 0);

    snd_seq_event_t note;
    snd_seq_ev_clear(&note);
    // Channel 2 gives the status byte 0x90 + 2 = 0x92. Velocity 0 must arrive as a note-on with a
    // zero, not rewritten as a note-off (0x82).
    snd_seq_ev_set_noteon(&note, 2, 64, 0);
    ASSERT_TRUE(pad.send(note));
    {
        std::unique_lock lock(g_mutex);
        // The predicate covers a note that arrived before the wait began; after two seconds
        // without one, the size check fails.
        g_arrived.wait_for(lock, std::chrono::seconds(2), [] { return !g_events.empty(); });
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].port, port.entry.index);
        EXPECT_EQ(g_events[0].length, 3);
        EXPECT_EQ(std::vector<uint8_t>(g_events[0].data.bytes, g_events[0].data.bytes + 3),
                  (std::vector<uint8_t>{0x92, 64, 0}));
    }
    VSAAcquire(midi, 0);
}

} // namespace
