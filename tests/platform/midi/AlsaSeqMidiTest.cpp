// The sequencer backend against real sequencer clients that stand in for controllers: ports
// listed by name, input converted and stamped on our own thread, output sent as events.
#include "platform/audio/MonotonicClock.h"
#include "platform/midi/AlsaSeqMidi.h"
#include "platform/midi/SeqEventCodec.h"
#include "foundation/RealTimeScope.h"
#include "tests/support/SeqClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

using plat::midi::AlsaSeqMidi;
using Bytes = std::vector<uint8_t>;

namespace
{

struct Packet
{
    int source;
    Bytes bytes;
    uint64_t stampUs;
    std::thread::id thread;
};

class RecordingSink : public plat::midi::InputSink
{
public:
    void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) override
    {
        std::lock_guard lock(m_mutex);
        m_packets.push_back({source, Bytes(bytes, bytes + count), stampUs, std::this_thread::get_id()});
        m_changed.notify_all();
    }
    // The packets so far once there are at least n, or after a patience of two seconds.
    std::vector<Packet> waitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(2), [&] { return m_packets.size() >= n; });
        return m_packets;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Packet> m_packets;
};

int indexOf(const AlsaSeqMidi& midi, const std::string& name, bool source)
{
    const int n = source ? midi.getSourceCount() : midi.getDestinationCount();
    for (int i = 0; i < n; ++i)
        if ((source ? midi.getSourceName(i) : midi.getDestinationName(i)) == name)
            return i;
    return -1;
}

snd_seq_event_t noteOn(int note, int velocity)
{
    snd_seq_event_t e;
    snd_seq_ev_clear(&e);
    snd_seq_ev_set_noteon(&e, 0, note, velocity);
    return e;
}

class AlsaSeqMidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!seqtest::sequencerAvailable())
            GTEST_SKIP() << seqtest::c_szNoSequencer;
        // Two identical controllers, as a DJ with one for each side has; the process id keeps
        // apart the pads of test programs that run at the same time.
        for (auto& client : m_pads)
            client = std::make_unique<seqtest::SeqClient>(m_name, m_name + " MIDI 1");
        ASSERT_TRUE(m_pads[0]->ok() && m_pads[1]->ok());
        ASSERT_TRUE(m_midi.open(&m_sink));
    }

    // A controller's port repeats its client's name, so its name alone is listed.
    int pad(int which, bool source) const
    {
        return indexOf(m_midi, m_name + " MIDI 1" + (which == 1 ? " (2)" : ""), source);
    }

    const std::string m_name = "Test Pad " + std::to_string(getpid());

    RecordingSink m_sink;
    AlsaSeqMidi m_midi;
    std::unique_ptr<seqtest::SeqClient> m_pads[2];
};

TEST_F(AlsaSeqMidiTest, IdenticalControllersAreListedApartInTheSequencersOrder)
{
    EXPECT_GE(pad(0, true), 0);
    EXPECT_GT(pad(1, true), pad(0, true));
    EXPECT_GE(pad(0, false), 0);
    EXPECT_GT(pad(1, false), pad(0, false));
}

TEST_F(AlsaSeqMidiTest, InputOfAConnectedSourceArrivesConvertedAndStampedOnTheSequencerThread)
{
    const int source = pad(1, true);
    ASSERT_GE(source, 0);
    m_midi.connectSource(source, true);
    Bytes sysEx{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    snd_seq_event_t bend;
    snd_seq_ev_clear(&bend);
    snd_seq_ev_set_pitchbend(&bend, 4, 0);
    snd_seq_event_t clock;
    snd_seq_ev_clear(&clock);
    clock.type = SND_SEQ_EVENT_CLOCK;
    snd_seq_event_t exclusive;
    snd_seq_ev_clear(&exclusive);
    snd_seq_ev_set_sysex(&exclusive, sysEx.size(), sysEx.data());

    const uint64_t before = plat::audio::monotonicMicros();
    m_pads[0]->send(noteOn(1, 1)); // not connected: never arrives
    for (const snd_seq_event_t& e : {noteOn(36, 0), bend, clock, exclusive})
        ASSERT_TRUE(m_pads[1]->send(e));
    std::vector<Packet> packets = m_sink.waitFor(4);
    const uint64_t after = plat::audio::monotonicMicros();
    ASSERT_EQ(packets.size(), 4u);
    const Bytes expected[] = {{0x90, 36, 0}, {0xE4, 0x00, 0x40}, {0xF8}, sysEx};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(packets[i].bytes, expected[i]) << i;
        EXPECT_EQ(packets[i].source, source);
        // The sequencer's clock may tick in milliseconds.
        EXPECT_GE(packets[i].stampUs + 2000, before);
        EXPECT_LE(packets[i].stampUs, after);
        EXPECT_NE(packets[i].thread, std::this_thread::get_id());
    }

    // Disconnected, its input stops; connected again, it flows again.
    m_midi.connectSource(source, false);
    m_pads[1]->send(noteOn(40, 1));
    m_midi.connectSource(source, true);
    m_pads[1]->send(noteOn(41, 1));
    packets = m_sink.waitFor(5);
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[4].bytes, (Bytes{0x90, 41, 1}));
}

TEST_F(AlsaSeqMidiTest, MessagesSentFromTheAudioThreadReachTheDestinationAsEvents)
{
    const int destination = pad(0, false);
    ASSERT_GE(destination, 0);
    const Bytes messages[] = {{0xB0, 7, 100}, {0xF8}, {0xFA}, {0x90, 60, 0}};
    EXPECT_FALSE(m_midi.send(destination, messages[0].data(), 3)) << "not connected yet";
    m_midi.connectDestination(destination, true);
    bool sent[std::size(messages)] = {};
    {
        QV::RealTimeScope audioThread;
        for (size_t i = 0; i < std::size(messages); ++i)
            sent[i] = m_midi.send(destination, messages[i].data(), messages[i].size());
    }
    for (bool s : sent)
        EXPECT_TRUE(s);
    plat::midi::SeqEventCodec codec;
    for (const Bytes& m : messages)
    {
        snd_seq_event_t event;
        ASSERT_TRUE(m_pads[0]->receive(event, 2000));
        const std::span<const uint8_t> bytes = codec.toBytes(event);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), m);
    }
    snd_seq_event_t stray;
    EXPECT_FALSE(m_pads[1]->receive(stray, 50)) << "the other pad was not addressed";
    EXPECT_EQ(m_midi.getDropped(), 0u);
}

} // namespace
