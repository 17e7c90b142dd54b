// The clock sent out as MIDI clock and network clock, with a host that records what MIDI goes
// out and a port manager double that records the network clock messages.
#include "engine/sync/ClockOutput.h"

#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/MidiOut.h"
#include "controls/ControlManager.h"
#include "engine/EngineControls.h"
#include "engine/sync/MasterClock.h"
#include "engine/sync/NetClockPort.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using engine::sync::ClockOutput;
using engine::sync::MasterClock;

// Stores the status byte of an outgoing MIDI event with the number of the block it went out in, so
// that a test can look up the clock phase of that block. The storage is reserved up front because
// events arrive under the real-time guard, where push_back should not have to allocate.
class MidiRecorder : public QV::AB::InterfaceVSA
{
public:
    MidiRecorder() : InterfaceVSA(0, 2) { m_sent.reserve(4096); }
    void sendMidiEvent(QV::AB::MidiEvent* event) override { m_sent.push_back({event->getStatus(), m_block}); }
    struct Sent
    {
        uint8_t status;
        int block;
    };
    std::vector<Sent> m_sent;
    int m_block = 0;
};

// Stands in for the network clock in both directions: a test sets the flags, tempo and phase to be
// received, and m_sent lists what the clock output sends, in order.
class PortDouble : public engine::sync::NetClockPort
{
public:
    PortDouble() { m_sent.reserve(256); }
    int getNetSyncState() override { return m_state; }
    bool fetchTempoReceived() override { return fetch(m_tempoReceived); }
    bool fetchStartReceived() override { return fetch(m_startReceived); }
    bool fetchContinueReceived() override { return fetch(m_continueReceived); }
    bool fetchStopReceived() override { return fetch(m_stopReceived); }
    double getClockTempo() override { return m_tempo; }
    double getClockTempoPhase() override { return m_phase; }
    void sendClockStart() override { m_sent.push_back(250); }
    void sendClockStop() override { m_sent.push_back(252); }
    void sendTempo(double bpm) override
    {
        m_sent.push_back(-1);
        m_lastTempo = bpm;
    }
    void tick(unsigned long frames, double rate) override
    {
        ++m_ticks;
        m_frames = frames;
        m_rate = rate;
    }

    // Reads and clears in one step, so a received message is reported once. A flag still set after
    // a block shows that nobody asked for it.
    static bool fetch(bool& flag)
    {
        const bool was = flag;
        flag = false;
        return was;
    }
    int m_state = 1;
    bool m_tempoReceived = false, m_startReceived = false, m_continueReceived = false, m_stopReceived = false;
    double m_tempo = 120.0, m_phase = 0.0, m_lastTempo = 0.0;
    std::vector<int> m_sent; // -1 "/__BPM", 250, 252
    int m_ticks = 0;
    unsigned long m_frames = 0;
    double m_rate = 0.0;
};

class ClockOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& c : engine::c_engineControls)
            m_controls.createControl(String(c.m_name), c.m_id, c.m_channels, c.m_kind, c.m_minimum, c.m_maximum,
                                     c.m_default);
        m_controls.createControl(String("Master Tempo Clock Send"), 2050, 1, 2, 0, 1, 0);
        m_clock.bind(m_controls, {nullptr, nullptr, nullptr, nullptr});
        // With -1 the clock is its own master, so no deck can affect tempo or phase here.
        ctl(engine::MasterTempoSelect)->setValue(0, -1);
        m_midi.setEnabled(true);
        m_midi.linkVSAInterface(&m_host, 1);
        // Creating the controls may leave the switch marked as changed. Clearing the mark means
        // the first change the engine sees is one the test made.
        clockSend()->testAndClearDirty(0, Control::eDirtyEngine);
    }
    Control* ctl(unsigned id) { return m_controls.getControlByID(id); }
    Control* clockSend() { return ctl(2050); }
    std::vector<int> blocksOf(uint8_t status)
    {
        std::vector<int> r;
        for (const auto& s : m_host.m_sent)
            if (s.status == status)
                r.push_back(s.block);
        return r;
    }

    // Length of a 128-frame block at 44.1 kHz, about 2.9 ms, or 0.0058 beats at 120 BPM. The block
    // counts and phase tolerances below follow from it.
    const float m_ms = 128.0f * 1000.0f / 44100.0f;
    ControlManager m_controls;
    MasterClock m_clock;
    MidiRecorder m_host;
    MidiOut m_midi;
    PortDouble m_port;
};

// The clock output built over the fixture's controls.
class ClockSendTest : public ClockOutputTest
{
protected:
    void SetUp() override
    {
        ClockOutputTest::SetUp();
        m_sender = std::make_unique<ClockOutput>(m_clock, clockSend(), m_midi, &m_port);
    }
    // One engine block. The sender runs before the clock advances, so it works with the phase the
    // clock had on entry. The clock is not advanced while the sender takes the phase from the
    // network, or it would move on from the phase just set. The block number goes up last, so
    // recorded events carry the number of the block that sent them.
    void block()
    {
        {
            QV::RealTimeScope guard;
            m_sender->run(m_ms, 128, 44100.0);
            if (!m_sender->followNetworkPhase())
                m_clock.update(m_ms);
        }
        ++m_host.m_block;
    }
    // Declared in the derived fixture, so it is destroyed before the clock, MIDI output and port
    // it was built with.
    std::unique_ptr<ClockOutput> m_sender;
};

TEST_F(ClockSendTest, TenSecondsAt120BpmSend480ClocksWithStartOnTheBeat)
{
    m_port.m_state = 0;
    m_clock.setPhase(0.3f);
    clockSend()->setValue(0, 1);
    std::vector<float> phaseAt;
    // 3445 whole blocks, just under ten seconds.
    const int blocks = static_cast<int>(10.0 * 44100.0 / 128.0);
    for (int i = 0; i < blocks; ++i)
    {
        // Read before the block runs: entry n is the phase the sender saw in block n.
        phaseAt.push_back(m_clock.getPhase());
        block();
    }
    const auto starts = blocksOf(0xFA);
    ASSERT_EQ(starts.size(), 1u);
    // Seconds times beats per second gives the lead in beats. Only its fraction matters for the
    // phase, so whole beats are rounded away: 1.2 becomes 0.2.
    float lead = m_midi.getStartOffset() * 120.0f / 60.0f;
    lead -= std::round(lead);
    // The start can only fall on a block boundary. The tolerance is about half a block's 0.0058
    // beats, so the nearest block has to be chosen.
    EXPECT_LT(std::fabs(phaseAt[starts[0]] + lead), 0.003f) << "start on the beat, ahead by the lead";
    EXPECT_GT(starts[0], 0) << "not before the beat";
    const auto clocks = blocksOf(0xF8);
    // Ten seconds are 20 beats, and MIDI clock has 24 clocks a beat: 480. One either way is
    // allowed for the ends of the run.
    EXPECT_NEAR(static_cast<double>(clocks.size()), 480.0, 1.0);
    EXPECT_EQ(m_port.m_ticks, blocks);
    EXPECT_EQ(m_port.m_frames, 128u);

    clockSend()->setValue(0, 0);
    block();
    EXPECT_EQ(m_host.m_sent.back().status, 0xFC);
}

TEST_F(ClockSendTest, NetworkStartFollowsTheMidiStartOnTheBeatAndTempoChangesGoOutOnce)
{
    m_midi.setStartOffset(0.02f); // 20 ms: a lead of 0.04 beats at 120 BPM
    m_clock.setPhase(0.3f);
    clockSend()->setValue(0, 1);
    std::vector<float> phaseAt;
    // 400 blocks are about 1.16 s or 2.3 beats. The run passes more than one beat, so a start
    // repeated on the next beat would show up.
    for (int i = 0; i < 400; ++i)
    {
        phaseAt.push_back(m_clock.getPhase());
        block();
    }
    const auto starts = blocksOf(0xFA);
    ASSERT_EQ(starts.size(), 1u);
    // Tempo and start, nothing else: an unchanged tempo is not sent again during the 400 blocks.
    ASSERT_EQ(m_port.m_sent.size(), 2u);
    EXPECT_EQ(m_port.m_sent[0], -1) << "switching on sends the tempo at once";
    EXPECT_EQ(m_port.m_sent[1], 250);
    EXPECT_FALSE(m_sender->isNetStartPending());

    m_clock.setInternalClockTempo(125.0f);
    // The second block would reveal a tempo sent twice; only one message may be added by the two.
    block();
    block();
    ASSERT_EQ(m_port.m_sent.size(), 3u);
    EXPECT_NEAR(m_port.m_lastTempo, 125.0, 1e-3);

    clockSend()->setValue(0, 0);
    block();
    EXPECT_EQ(m_port.m_sent.back(), 252);
    EXPECT_EQ(m_host.m_sent.back().status, 0xFC);
}

// The start offset is the setting's milliseconds in seconds: 100 ms at 120 BPM starts a fifth of a
// beat early, and 600 ms (a beat and a fifth) as well, on the beat before.
TEST_F(ClockSendTest, TheMidiStartLeadsTheBeatByTheStartOffset)
{
    for (const float offset : {0.1f, 0.6f})
    {
        SCOPED_TRACE(offset);
        // Drops the events of the previous offset, whose start would otherwise be counted as well.
        m_host.m_sent.clear();
        m_midi.setStartOffset(offset);
        m_clock.setPhase(0.3f);
        clockSend()->setValue(0, 1);
        const int first = m_host.m_block;
        std::vector<float> phaseAt;
        for (int i = 0; i < 400; ++i)
        {
            phaseAt.push_back(m_clock.getPhase());
            block();
        }
        const auto starts = blocksOf(0xFA);
        ASSERT_EQ(starts.size(), 1u);
        // The host's block number runs on across both offsets while phaseAt begins anew, hence the
        // subtraction. At 120 BPM 0.1 s is 0.2 beats and 0.6 s is 1.2 beats, so both starts fall
        // at phase -0.2.
        EXPECT_NEAR(phaseAt[size_t(starts[0] - first)], -0.2f, 0.003f);
        clockSend()->setValue(0, 0);
        block();
    }
}

TEST_F(ClockSendTest, WithoutMidiClockTheNetworkStartGoesAloneAndStopNeedsNoStart)
{
    m_midi.setEnabled(false);
    m_clock.setPhase(0.3f);
    clockSend()->setValue(0, 1);
    // About 0.58 s or 1.16 beats. From phase 0.3 the next beat is 0.7 beats away, so it is passed
    // within the loop.
    for (int i = 0; i < 200; ++i)
        block();
    EXPECT_TRUE(m_host.m_sent.empty());
    EXPECT_EQ(std::count(m_port.m_sent.begin(), m_port.m_sent.end(), 250), 1);

    // Switching off before any start still sends MIDI Stop.
    m_midi.setEnabled(true);
    m_clock.setPhase(0.3f);
    clockSend()->setValue(0, 0);
    block();
    clockSend()->setValue(0, 1);
    // A single block moves the phase from 0.3 to about 0.306, so the switch goes off again while
    // the start is still waiting.
    block();
    clockSend()->setValue(0, 0);
    block();
    ASSERT_FALSE(m_host.m_sent.empty());
    EXPECT_EQ(m_host.m_sent.back().status, 0xFC);
    EXPECT_TRUE(blocksOf(0xFA).empty());
}

TEST_F(ClockSendTest, FollowingARemoteClockTakesItsStartStopTempoAndPhase)
{
    m_port.m_state = 2;
    // Start and tempo arrive together while the switch is off. The start has to be handled first,
    // since a tempo is left waiting as long as the switch is off.
    m_port.m_startReceived = true;
    m_port.m_tempoReceived = true;
    m_port.m_tempo = 131.0;
    block();
    EXPECT_EQ(clockSend()->getValue(0), 1);
    EXPECT_NEAR(m_clock.getInternalClockTempo(), 131.0f, 1e-3f);

    // The network start pends until a beat; then the phase is the network clock's, wrapped.
    m_port.m_phase = 0.7;
    block(); // the switch's change is taken in the next block
    EXPECT_TRUE(m_sender->isNetStartPending());
    // 200 blocks at 131 BPM are about 1.27 beats, enough to reach a beat from any phase. The limit
    // keeps a start that never comes from hanging the test.
    for (int i = 0; i < 200 && m_sender->isNetStartPending(); ++i)
        block();
    ASSERT_FALSE(m_sender->isNetStartPending());
    block();
    // 0.7 lies beyond half a beat and becomes 0.7 - 1 = -0.3. The match is exact because the
    // clock's own update is skipped in this block.
    EXPECT_NEAR(m_clock.getPhase(), -0.3f, 1e-6f);

    m_port.m_stopReceived = true;
    block();
    EXPECT_EQ(clockSend()->getValue(0), 0);
    // Already off: a stop leaves it off but still has the GUI redraw the switch.
    clockSend()->testAndClearDirty(0, Control::eDirtyGUI);
    m_port.m_stopReceived = true;
    m_port.m_tempoReceived = true;
    block();
    EXPECT_EQ(clockSend()->getValue(0), 0);
    EXPECT_TRUE(clockSend()->isDirty(0, Control::eDirtyGUI));
    EXPECT_TRUE(m_port.m_tempoReceived) << "the tempo waits while the switch is off";
}

} // namespace
