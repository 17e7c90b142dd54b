// The mix automation's side of the engine block, against a store double that keeps every tick
// of the registered controls in memory and writes them back on replay.
#include "engine/MixAutomation.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace
{

// Keeps one tick for each recordAutomatedValues() call and plays them back in order through
// getAutomatedValues(). A tick is a flat array with four slots per control, control i and channel
// ch at i * 4 + ch, so it holds up to 48 controls of up to 4 channels. Controls are kept as plain
// pointers and must live as long as ticks are recorded or replayed.
class MemoryStore : public engine::MixAutomation
{
public:
    MemoryStore() { m_ticks.reserve(4096); }
    // Controls registered with skipTicks are accepted but get no slot, so a replay does not write
    // them.
    bool addControl(Control* control, bool takeOver, bool skipTicks) override
    {
        if (!skipTicks)
            m_controls.push_back(control);
        return true;
    }
    bool getAutomate() override { return m_replay; }
    bool getRecord() override { return m_record; }
    // Only the change from off to on asks for a reposition. Tests that set m_replay directly start
    // a replay without one.
    void setAutomate(bool on) override
    {
        if (on && !m_replay)
            m_reposition = true;
        m_replay = on;
    }
    void setRecord(bool on) override { m_record = on; }
    void setRewrite(bool) override {}
    bool getRewrite() override { return false; }
    // Reading and stepping are separate: apply writes tick m_next into the controls and advance
    // moves on, so a caller can stay on the same tick. False means that replay is off or the ticks
    // have run out.
    bool getAutomatedValues(bool advance, bool apply, unsigned* posA, unsigned* posB) override
    {
        if (!m_replay || m_next >= m_ticks.size())
            return false;
        const Tick& tick = m_ticks[m_next];
        if (apply)
            for (size_t i = 0; i < m_controls.size(); ++i)
                for (unsigned ch = 0; ch < m_controls[i]->getChannels(); ++ch)
                    m_controls[i]->setValue(ch, tick.values[i * 4 + ch]);
        if (posA)
            *posA = 0xFFFFFFFFu;
        if (posB)
            *posB = 0xFFFFFFFFu;
        if (advance)
            ++m_next;
        return true;
    }
    void recordAutomatedValues() override
    {
        // Audio thread: the ticks were reserved, a tick is a fixed array.
        Tick tick{};
        for (size_t i = 0; i < m_controls.size(); ++i)
            for (unsigned ch = 0; ch < m_controls[i]->getChannels(); ++ch)
                tick.values[i * 4 + ch] = m_controls[i]->getValue(ch);
        m_ticks.push_back(tick);
    }
    SmartPtr<ContentEntry> getCurrentDeckEntry(int deck) override { return m_wanted[deck]; }
    void setCurrentDeckEntry(int deck, const SmartPtr<ContentEntry>& entry) override { m_told[deck] = entry.get(); }
    void setControlRewrite(unsigned, unsigned char, bool) override {}
    bool isRepositionPending() override { return m_reposition; }
    void clearRepositionPending() override { m_reposition = false; }
    bool isOldMixFile() override { return m_old; }

    struct Tick
    {
        std::array<int, 4 * 48> values;
    };
    std::vector<Control*> m_controls;
    std::vector<Tick> m_ticks;
    size_t m_next = 0;
    bool m_replay = false, m_record = false, m_reposition = false, m_old = false;
    SmartPtr<ContentEntry> m_wanted[5];
    ContentEntry* m_told[5] = {};
};

class EngineAutomationTest : public enginefixture::EngineTest
{
protected:
    void SetUp() override
    {
        enginefixture::EngineTest::SetUp();
        m_engine.setMixAutomation(&m_store);
    }
    Control* automation(engine::EAutomationControl id) { return m_engine.getAutomationControl(id); }
    // Replays a single tick that holds the current automation control values, without repositioning.
    void replayCurrent()
    {
        // Set the automation controls before calling this, as the tick is a snapshot of them.
        // m_next is rewound because an earlier replay may have moved it. With one tick, a second
        // advancing block would find no data.
        m_store.m_ticks.clear();
        m_store.recordAutomatedValues();
        m_store.m_next = 0;
        m_store.m_replay = true;
    }
    double position(int d) { return deck(d)->getPlayPosition(false, 0, true); }
    MemoryStore m_store;
};

TEST_F(EngineAutomationTest, ReplayedSpeedsShowAsTempoKeyAndDirection)
{
    m_engine.setTimeStretchMode(2);
    block();
    struct Case
    {
        int keyLock, speed, stretch, tempo, key, reverse;
    };
    // Speed 2048 with stretch 4096 shows as 32768 for both tempo and key. The sign appears only as
    // reverse, and a speed of 0 leaves both at 32768. In the key-lock case the key is 32768 * 2253
    // / 2048 = 36048.
    const Case cases[] = {
        {0, 2048, 4096, 32768, 32768, 0},
        {0, -2048, 4096, 32768, 32768, 1},
        {0, 0, 4096, 32768, 32768, 0},
        {1, 2253, 4096, 42139, 36048, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        ctl(engine::DeckTimeStretchOn)->setValue(0, c.keyLock);
        automation(engine::AutoSpeed)->setValue(0, c.speed);
        automation(engine::AutoStretch)->setValue(0, c.stretch);
        replayCurrent();
        // The display follows one block after the replay is seen, so the tick is doubled to keep
        // the replay supplied for the second block.
        m_store.m_ticks.push_back(m_store.m_ticks.back());
        block(); // the replay is seen
        block(); // and shown
        EXPECT_EQ(ctl(engine::DeckTempo)->getValue(0), c.tempo);
        EXPECT_EQ(ctl(engine::DeckKey)->getValue(0), c.key);
        EXPECT_EQ(ctl(engine::DeckReverse)->getValue(0), c.reverse);
        m_store.m_replay = false;
        block();
    }
}

TEST_F(EngineAutomationTest, ReplayedPositionsAreFollowedBySpeedOrByAJump)
{
    loadTrack(0, sine("a.wav", 10.0, 440.0), 120.0f);
    block();
    deck(0)->setPlayPosition(2000.0);
    block();
    // Milliseconds times 44.1 gives samples at 44.1 kHz, the unit of the automation position.
    // Speed 0 keeps the deck still, so a change of position comes from following the mix.
    const int here = static_cast<int>(position(0) * 44.1);
    automation(engine::AutoSpeed)->setValue(0, 0);
    automation(engine::AutoStretch)->setValue(0, 4096);
    struct Case
    {
        int offset;
        bool old;
        bool jumps;
    };
    // At standstill 100 samples are caught up by speed, while 300, or 1000 in an old file, make
    // the deck jump.
    for (const Case& c : {Case{100, false, false}, Case{300, false, true}, Case{1000, true, true}})
    {
        SCOPED_TRACE(c.offset);
        deck(0)->setPlayPosition(2000.0);
        m_store.m_old = c.old;
        automation(engine::AutoPosition)->setValue(0, here + c.offset);
        // INT_MAX stands for no cue point or loop here; after the replay the active cue point has
        // to be negative.
        automation(engine::AutoCue)->setValue(0, INT_MAX);
        automation(engine::AutoLoopStart)->setValue(0, INT_MAX);
        automation(engine::AutoLoopEnd)->setValue(0, INT_MAX);
        replayCurrent();
        block();
        // 100 samples are 2.27 ms, well outside the 0.5 ms tolerance, so a deck that stayed put
        // would fail.
        if (c.jumps)
            EXPECT_NEAR(position(0) * 44.1, here + c.offset, 2.0);
        else // closed by a speed offset within about a block
            EXPECT_NEAR(position(0), 2000.0 + c.offset / 44.1, 0.5);
        EXPECT_LT(deck(0)->getActiveCuePoint().m_pos, 0.0) << "an empty cue point";
        m_store.m_replay = false;
        block();
    }
    // At double speed an old mix file allows 2 x 512 + 128 samples.
    deck(0)->setPitch(2.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(3);
    deck(0)->setPlayPosition(2000.0);
    m_store.m_old = true;
    automation(engine::AutoPosition)->setValue(0, static_cast<int>(2000.0 * 44.1) + 1000);
    replayCurrent();
    block();
    EXPECT_NEAR(position(0), 2000.0, 2.5 * blockMs()) << "1,000 samples lie within 1,152: no jump";
}

TEST_F(EngineAutomationTest, AJumpInTheMixHoldsTheDecksUntilTheMainThreadHasLoadedTheTracks)
{
    const auto path = sine("a.wav", 6.0, 440.0);
    loadTrack(0, path, 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(50);
    SmartPtr<ContentEntry> wanted = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    // Deck 1 is asked for an entry that the test has not loaded there. That difference keeps the
    // reposition pending however many blocks run.
    m_store.m_wanted[1] = wanted;
    m_store.recordAutomatedValues();
    m_store.m_ticks.resize(2000, m_store.m_ticks.back());
    // This goes through setAutomate() and not m_replay because the reposition request is needed.
    // The 2000 equal ticks make sure that the decks are not held merely for want of data.
    m_store.setAutomate(true);
    ASSERT_TRUE(m_store.isRepositionPending());

    blocks(blocksFor(600.0));
    EXPECT_TRUE(m_engine.m_loads.empty()) << "never loaded on the audio thread";
    EXPECT_TRUE(m_store.isRepositionPending()) << "a track is still wanted";
    EXPECT_FALSE(deck(0)->isRunning()) << "the decks are held";
    // The main thread's timer takes the request.
    m_engine.fetchDeckLoadRequest(1);
    ASSERT_EQ(m_engine.m_loads.size(), 1u);
    EXPECT_EQ(m_engine.m_loads[0].entry, wanted);
    m_store.m_wanted[1] = nullptr; // the double's application does not load it
    block();
    EXPECT_FALSE(m_store.isRepositionPending());
    EXPECT_EQ(m_store.m_next, 0u) << "the wait does not advance the mix";
}

TEST_F(EngineAutomationTest, RecordingWritesTheDecksStateIntoTheAutomationControls)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(20);
    m_store.m_record = true;
    blocks(100);
    ASSERT_EQ(m_store.m_ticks.size(), 100u);
    EXPECT_NEAR(automation(engine::AutoPosition)->getValue(0), position(0) * 44.1, 200.0);
    EXPECT_EQ(automation(engine::AutoSpeed)->getValue(0), 2048);
    EXPECT_EQ(automation(engine::AutoLoopStart)->getValue(0), INT_MAX) << "no active loop";
    EXPECT_EQ(automation(engine::AutoLoopEnd)->getValue(0), INT_MAX);
    EXPECT_EQ(m_store.m_told[0], m_engine.getDeckSet().getCurrentEntry(0).get());
}

TEST_F(EngineAutomationTest, ARecordedMixReplaysToTheSameOutput)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 8.0, 880.0), 120.0f);
    block();
    m_store.m_record = true;
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::XFader)->setValue(0, 0);
    blocks(200);
    ctl(engine::DeckPlayPause)->setValue(1, 1);
    ctl(engine::XFader)->setValue(0, 128);
    ctl(engine::DeckVolume)->setValue(0, 100);
    blocks(200);
    m_store.m_record = false;
    // The recorded stretch is the last 400 blocks of the master output, one per tick, and the
    // replay below is cut the same way so that both line up.
    const std::vector<float> recorded(m_master.left.end() - 400 * m_frames, m_master.left.end());

    // Back to the start: both decks stopped at 0 with the start's controls.
    for (int d = 0; d < 2; ++d)
    {
        ctl(engine::DeckPlayPause)->setValue(d, 0);
        deck(d)->setPlayPosition(0.0);
    }
    blocks(2);
    // Setting the fields directly skips the reposition request, so the replay starts at tick 0
    // without holding the decks.
    m_store.m_next = 0;
    m_store.m_replay = true;
    blocks(400);
    const std::vector<float> replayed(m_master.left.end() - 400 * m_frames, m_master.left.end());
    // Compared as the level of every 20 ms.
    const size_t window = 882;
    // Comparing levels instead of samples lets the two runs differ slightly in phase. A last
    // partial window is left out.
    for (size_t from = 0; from + window <= recorded.size(); from += window)
    {
        double a = 0.0, b = 0.0;
        for (size_t i = from; i < from + window; ++i)
            a += recorded[i] * recorded[i], b += replayed[i] * replayed[i];
        EXPECT_NEAR(std::sqrt(a / window), std::sqrt(b / window), 0.03) << "at " << from / 44.1 << " ms";
    }

    // The data runs out: the replay ends, and the next block hands the decks back to their controls.
    ctl(engine::DeckScratch)->testAndClearDirty(0, Control::eDirtySinkClass1);
    // All 400 ticks are used up, so the store has nothing more to give and the engine turns the
    // replay off. The dirty flag was cleared just before, so finding it set afterwards shows a
    // fresh write to the scratch control.
    block();
    EXPECT_FALSE(m_store.getAutomate());
    block();
    EXPECT_EQ(ctl(engine::DeckScratch)->getValue(0), 32768);
    EXPECT_TRUE(ctl(engine::DeckScratch)->isDirty(0, Control::eDirtySinkClass1));
    EXPECT_EQ(ctl(engine::DeckScratchMode)->getValue(0), 0);
}

} // namespace
