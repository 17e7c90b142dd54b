// Positioning in a recorded mix, the track numbers the recording gives the decks' tracks, the
// track markers and history rows derived from the stream, and the front cut.
#include "tests/recording/MixFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// Drives the automation store tick by tick through the fixture's controls and checks where seeks
// land and which values they bring back. Typically a test records a scripted mix while m_script
// keeps a snapshot per tick, stops recording, seeks, and compares the replayed controls with the
// snapshot of the tick it expects. Seek points lie 256 ticks apart, so a request between two of
// them falls back to the earlier one. m_script grows across calls, so its index equals the tick
// number only for the first recording of a test. The closing tests load the store instead, with
// large ticks and with a second thread.
class MixPositionTest : public mixfixture::MixStoreTest
{
protected:
    // ticks of recording with every deck audible on the centre of the crossfader; values vary
    // per tick so a restored state is recognisable. change(t) may alter the script.
    template <class Change> void recordTicks(uint32_t ticks, Change&& change)
    {
        if (!m_store.getRecord())
            m_store.setRecord(true);
        ctl(5)->setValue(0, 128);
        for (uint32_t t = 0; t < ticks; ++t)
        {
            ctl(1031)->setValue(0, static_cast<int>(t * 128));
            ctl(1035)->setValue(2, static_cast<int>(t % 50));
            // Runs after the default values and before record(), so the script can override them
            // and its changes belong to tick t, not to t + 1.
            change(t);
            record();
            // Taken after record(), so anything that call changes in the controls is part of the
            // expected state too.
            m_script.push_back(snapshot());
        }
    }
    void recordTicks(uint32_t ticks)
    {
        recordTicks(ticks, [](uint32_t) {});
    }
    void play(int deck, const char* file, int volume)
    {
        // A null file leaves the deck's track alone and changes only its controls.
        if (file)
            m_store.setCurrentDeckEntry(deck, track(file));
        ctl(100)->setValue(deck, volume > 0 ? 1 : 0);
        ctl(102)->setValue(deck, volume);
        ctl(128)->setValue(deck, 1);
    }
    // Applies the tick at the current position, as the engine's next pass does.
    std::vector<int> applyHere()
    {
        // Overwrites what the recording left in the controls, so that an old value cannot pass for
        // a restored one. Control 1024 is left out because it is not recorded by value.
        for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1034u, 1031u})
            for (unsigned ch = 0; ch < ctl(id)->getChannels(); ++ch)
                ctl(id)->setValue(ch, 3);
        // Replay is on for exactly one block, so a single tick has to bring back the whole state.
        // Callers set the position before each call.
        m_store.setAutomate(true);
        replay(m_store);
        m_store.setAutomate(false);
        return snapshot();
    }

    std::vector<std::vector<int>> m_script;
};

TEST_F(MixPositionTest, PositionsAreFullTicksAndStopBeforeTheEnd)
{
    recordTicks(2);
    m_store.setRecord(false);
    for (uint32_t to : {0u, 1u, 2u, 300u})
    {
        m_store.setPosition(to);
        EXPECT_EQ(m_store.getPosition(), 0u) << "2 ticks or fewer: " << to;
    }
    m_store.seekForward(3);
    EXPECT_EQ(m_store.getPosition(), 0u);

    m_store.reset(true);
    recordTicks(1000);
    m_store.setRecord(false);
    struct Case
    {
        uint32_t to, expected;
    };
    // The request is first rounded down to a multiple of 256 and only then compared with the
    // length: 1000 becomes 768, which is inside the mix, while 5000 becomes 4864, which is past
    // the end and lands on 1000 - 2 = 998.
    for (const Case& c : {Case{1000, 768}, Case{5000, 998}, Case{300, 256}, Case{0, 0}, Case{767, 512}, Case{768, 768}})
    {
        m_store.setPosition(c.to);
        EXPECT_EQ(m_store.getPosition(), c.expected) << c.to;
    }
    m_store.reset(true);
    recordTicks(512);
    m_store.setRecord(false);
    // 600 rounds down to 512, which equals the length and so is no valid tick; the position
    // becomes 512 - 2 = 510.
    m_store.setPosition(600);
    EXPECT_EQ(m_store.getPosition(), 510u) << "a floor at the end lands 2 before it";
    m_store.setPosition(256);
    // Seeks count in steps of 256 ticks. Two steps back from 256 would be negative, and the
    // position stops at 0.
    m_store.seekBackward(2);
    EXPECT_EQ(m_store.getPosition(), 0u);
    EXPECT_EQ(ctl(2109)->getValue(0), 0);
    m_store.seekForward(1);
    EXPECT_EQ(m_store.getPosition(), 256u);
    EXPECT_FALSE(m_store.isPositionStreamEnd());
    // The step to 512 reaches the length of the mix, which counts as the end of the stream.
    m_store.seekForward(1);
    EXPECT_TRUE(m_store.isPositionStreamEnd());
}

TEST_F(MixPositionTest, EveryFullTickRestoresTheWholeMixStateAlsoInARewrittenTake)
{
    recordTicks(1000, [&](uint32_t t) {
        // Each deck's volume moves for 100 ticks and then rests for 300. At tick 512 deck 1 is
        // moving, while deck 0 still holds 243 from tick 499, deck 2 holds 43 from 299 and deck 3
        // holds 143 from 399. A seek point holding only the changes of its own tick would miss
        // these.
        ctl(102)->setValue(t / 100 % 4, static_cast<int>(t % 256));
        ctl(5)->setValue(0, static_cast<int>(t / 7 % 256));
    });
    m_store.setRecord(false);
    for (uint32_t at : {0u, 256u, 512u, 768u})
    {
        m_store.setPosition(at);
        EXPECT_EQ(applyHere(), m_script[at]) << at;
    }

    // A take recorded during playback replaces the ticks from 100 on; its seek points stay on
    // multiples of 256.
    m_store.setPosition(0);
    m_store.setAutomate(true);
    // Playing 100 ticks brings the store to tick 100, so the take that starts next replaces the
    // mix from there, in the middle of a 256-tick span.
    for (uint32_t t = 0; t < 100; ++t)
        replay(m_store);
    m_store.setRecord(true);
    for (uint32_t t = 100; t < 1000; ++t)
    {
        replay(m_store);
        // Set after replay() and before record(): the replayed tick cannot overwrite it, and it
        // still goes into the same recorded tick.
        if (t >= 300)
            ctl(1035)->setValue(3, static_cast<int>(t)); // the DJ's new part of the mix
        record();
        m_script[t] = snapshot();
    }
    EXPECT_FALSE(replay(m_store)) << "the old take has run out";
    m_store.setAutomate(false);
    m_store.setRecord(false);
    EXPECT_EQ(m_store.getRecordedTicks(), 1000u);
    // Tick 256 is only the 156th after the start of the new take, so these positions fail if seek
    // points are counted from the take instead of from the start of the mix.
    for (uint32_t at : {256u, 512u, 768u})
    {
        m_store.setPosition(at);
        EXPECT_EQ(applyHere(), m_script[at]) << at;
    }
}

TEST_F(MixPositionTest, EveryTrackLoadedWhileRecordingTakesTheNextNumber)
{
    SmartPtr<ContentEntry> x = track("x.wav");
    SmartPtr<ContentEntry> y = track("y.wav");
    m_store.setRecord(true);
    std::vector<int> numbers;
    // Loading the track that is already on the deck keeps number 1. Coming back to x after y gives
    // it the new number 3, so the list holds x twice.
    for (const SmartPtr<ContentEntry>& entry : {x, x, y, x})
    {
        m_store.setCurrentDeckEntry(0, entry);
        record();
        numbers.push_back(ctl(1034)->getValue(0));
    }
    // An empty deck is recorded as number 0 and adds nothing to the track list.
    m_store.setCurrentDeckEntry(0, nullptr);
    record();
    numbers.push_back(ctl(1034)->getValue(0));
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 2, 3, 0}));
    m_store.setRecord(false);
    SmartPtr<ContentList> list = m_store.getTrackList();
    ASSERT_EQ(list->getEntryCount(), 3);
    EXPECT_TRUE(list->getEntry(0)->isEqual(x));
    EXPECT_TRUE(list->getEntry(1)->isEqual(y));
    EXPECT_TRUE(list->getEntry(2)->isEqual(x));
}

TEST_F(MixPositionTest, MarkersAreInTimeOrderAndQuietDecksMakeNone)
{
    // B plays from the start to the end; A comes in at 300 with X and changes to Z at 700; C
    // plays all along at volume 16, too quiet to count.
    recordTicks(1000, [&](uint32_t t) {
        if (t == 0)
        {
            play(1, "b.wav", 200);
            play(2, "c.wav", 16);
        }
        if (t == 300)
            play(0, "x.wav", 200);
        if (t == 700)
            play(0, "z.wav", 220);
    });
    m_store.setRecord(false);
    // Markers are seek points: the entry at 300 is rounded down to 256 and the change at 700 to
    // 512.
    EXPECT_EQ(m_store.getMarkers(), (std::vector<uint32_t>{0, 256, 512}));
    SmartPtr<ContentListHistory> history = m_store.getMixHistoryList();
    ASSERT_EQ(history->getEntryCount(), 3) << "no row for deck C";
    std::vector<int> decks;
    for (int row = 0; row < 3; ++row)
    {
        float start = 0, duration = 0;
        int date = 0, deck = -1;
        ASSERT_TRUE(history->getExtendedData(row, start, date, duration, deck));
        decks.push_back(deck);
        if (deck == 1)
        {
            // B's segment runs from tick 0 to tick 999, about 2.897 at 0.0029 a tick; the
            // tolerance is a little over three ticks.
            EXPECT_NEAR(duration, 999 * 0.0029, 0.01);
        }
    }
    // X on deck 0 closes first, at 700. Z and B both close at the end of the mix, deck 0 before
    // deck 1.
    EXPECT_EQ(decks, (std::vector<int>{0, 0, 1})) << "rows in the order the segments closed";
    EXPECT_TRUE(m_store.checkTracksAvailable(true));

    m_store.setPosition(600);
    EXPECT_EQ(m_store.getPosition(), 512u);
    EXPECT_EQ(m_store.getCurrentTrack(), 2);
    EXPECT_EQ(m_store.getPrevTrack(), 256u);
    // No marker follows 512, so the next track is given as the length of the mix.
    EXPECT_EQ(m_store.getNextTrack(), 1000u);
    m_store.seekPrevTrack();
    EXPECT_EQ(m_store.getPosition(), 256u);
    EXPECT_EQ(m_store.getCurrentTrack(), 1);
    m_store.seekPrevTrack();
    EXPECT_EQ(m_store.getPosition(), 0u);
    m_store.seekNextTrack();
    EXPECT_EQ(m_store.getPosition(), 256u);
    // getCurrentTrack() gives 0 for the first marker, yet seekToTrack(3) lands on the third of the
    // three markers, and seekToTrack(0) on the start.
    m_store.seekToTrack(3);
    EXPECT_EQ(m_store.getPosition(), 512u);
    m_store.seekToTrack(0);
    EXPECT_EQ(m_store.getPosition(), 0u);
    EXPECT_EQ(m_store.getCurrentTrack(), 0);
    EXPECT_FALSE(m_store.isRepositionPending()) << "only seeks during playback wait for the decks";
    m_store.setAutomate(true);
    // Cleared after playback is switched on, so the flag read below can only come from the seek.
    m_store.clearRepositionPending();
    m_store.seekToTrack(3);
    EXPECT_TRUE(m_store.isRepositionPending());
    m_store.setAutomate(false);

    std::filesystem::remove(m_dir / "z.wav");
    EXPECT_FALSE(m_store.checkTracksAvailable(true));
}

TEST_F(MixPositionTest, CuttingTheStartKeepsTheMixFromTheFullTickBeforeThePosition)
{
    recordTicks(1000, [&](uint32_t t) { ctl(102)->setValue(0, static_cast<int>(t % 200)); });
    m_store.setRecord(false);
    // The position becomes 256, so the cut removes 256 ticks and leaves 744; old tick 256 is the
    // new tick 0.
    m_store.setPosition(300);
    m_store.cut();
    EXPECT_EQ(m_store.getPosition(), 0u);
    EXPECT_EQ(m_store.getRecordedTicks(), 744u);
    m_store.setAutomate(true);
    for (uint32_t t = 256; t < 1000; ++t)
    {
        ASSERT_TRUE(replay(m_store));
        ASSERT_EQ(snapshot(), m_script[t]) << t;
    }
    EXPECT_FALSE(replay(m_store));
    m_store.setAutomate(false);
}

TEST_F(MixPositionTest, TheRecordBufferGrowsAheadOfTheAudioThread)
{
    // Every tick changes every channel: about 140 bytes a tick, megabytes in all, written under
    // the real-time guard at about twice real time while the store's grower keeps the room.
    m_store.setRecord(true);
    const uint32_t ticks = 20000;
    for (uint32_t t = 0; t < ticks; ++t)
    {
        // Each channel flips between two neighbouring values on every tick, so no channel can be
        // skipped as unchanged.
        for (unsigned id : {100u, 102u, 128u, 1035u, 1034u, 1031u})
            for (unsigned ch = 0; ch < 4; ++ch)
                ctl(id)->setValue(ch, static_cast<int>((t + ch) % 2) + 300 * (id == 1031u));
        record();
        // The pause gives the thread that enlarges the buffer time to run; this loop itself never
        // waits for room.
        if (t % 64 == 63)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_store.setRecord(false);
    EXPECT_EQ(m_store.getDroppedTicks(), 0u);
    EXPECT_EQ(m_store.getRecordedTicks(), ticks);
    EXPECT_GT(m_store.getRecordedSize(), 1000000u);
    // 19968 is 78 * 256, the last seek point below 20000.
    m_store.setPosition(19968);
    EXPECT_EQ(m_store.getPosition(), 19968u) << "every tick is whole";
}

} // namespace

namespace
{

TEST_F(MixPositionTest, TheAudioThreadNeverWaitsWhileTheMainThreadSwitchesTakes)
{
    recordTicks(3000, [&](uint32_t t) { ctl(102)->setValue(1, static_cast<int>(t % 256)); });
    m_store.setRecord(false);
    m_store.setPosition(0);
    m_store.setAutomate(true);
    std::atomic<bool> stop{false};
    // No ASSERT may stand between here and join(): it would return early, and destroying a running
    // std::thread ends the whole program.
    std::thread audio([&] {
        uint32_t t = 0;
        while (!stop)
        {
            {
                // A wait, an allocation or a log line in here aborts the test.
                QV::RealTimeScope guard;
                // The audio side switches replay off at the end of the data, while the main thread
                // may be switching the take at the same moment.
                if (!m_store.getAutomatedValues(true, true, nullptr, nullptr) && m_store.getAutomate())
                    m_store.setAutomate(false);
                ctl(1035)->setValue(1, static_cast<int>(++t % 1000));
                m_store.recordAutomatedValues();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int i = 0; i < 30; ++i)
    {
        m_store.setRecord(i % 2 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_store.setRecord(false);
    stop = true;
    // After the join only this thread uses the store, so the counts read below no longer move.
    audio.join();
    m_store.setAutomate(false);
    EXPECT_LT(m_store.getDroppedTicks(), 50u);
    // Whatever the interleaving, the mix is whole: it saves and loads back tick for tick.
    const uint32_t ticks = m_store.getRecordedTicks();
    // The tick count is read before saving because load() replaces the mix it is compared with.
    ASSERT_TRUE(m_store.save(name("takes.qrw"), false));
    ASSERT_TRUE(m_store.load(name("takes.qrw")));
    EXPECT_EQ(m_store.getRecordedTicks(), ticks);
}

} // namespace
