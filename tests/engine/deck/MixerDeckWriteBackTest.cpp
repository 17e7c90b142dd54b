// A deck's state written back into its collection entry: writeBackCue points, loops, bit rate, play time
// and the tempo reconciled between the two, also while the audio thread edits the writeBackCue tables.
#include "tests/engine/deck/DeckSetFixture.h"

#include "collection/ContentEntrySink.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace mixerdeckwritebacktest
{

using decksetfixture::MixerDeck;
using engine::deck::AudioDeckBase;
using MixerDeckWriteBackTest = decksetfixture::DeckSetTest;

AudioDeckBase::CuePoint writeBackCue(double ms, const char* label = "", uint32_t type = 0)
{
    AudioDeckBase::CuePoint p;
    p.m_pos = ms;
    p.m_type = type;
    p.setLabel(label);
    return p;
}

AudioDeckBase::CueLoop loop(double start, double end, int repeats = -1)
{
    AudioDeckBase::CueLoop l;
    l.m_start = start;
    l.m_end = end;
    l.m_repeatLimit = repeats;
    return l;
}

TEST_F(MixerDeckWriteBackTest, CopiesCuesLoopsBitRateAndPlayTime)
{
    m_set.updateEntryFromDeck(0); // no entry: nothing happens
    m_set.updateEntryFromDeck(-1);
    ContentEntryTrack* entry = asTrack(loadTone(0, 2.9, "0.5"));
    AudioDeckBase* deck = m_set.getDeck(0);
    ContentEntryTrack::CuePoint stale;
    stale.m_position = 777.0;
    entry->setCuePoint(2, stale);
    deck->addCuePoint(writeBackCue(1000.0, "Intro", 3));
    deck->addCuePoint(writeBackCue(2000.5, "A label too long to keep", 1));
    deck->addCueLoop(loop(500.0, 1500.0, 4));

    m_set.updateEntryFromDeck(0);
    ContentEntryTrack::CuePoint point;
    ASSERT_TRUE(entry->getCuePoint(0, point));
    EXPECT_EQ(point.m_position, 1000.0);
    EXPECT_EQ(point.m_label, String(L"Intro"));
    EXPECT_EQ(point.m_type, 3);
    ASSERT_TRUE(entry->getCuePoint(1, point));
    EXPECT_EQ(point.m_position, 2000.5);
    EXPECT_EQ(point.m_label, String(L"A label too lon"));
    EXPECT_FALSE(entry->hasCuePoint(2)) << "an empty deck point is copied as empty";
    ContentEntryTrack::LoopPoint l;
    ASSERT_TRUE(entry->getLoopPoint(0, l));
    EXPECT_EQ(l.m_start, 500.0);
    EXPECT_EQ(l.m_end, 1500.0);
    EXPECT_EQ(l.m_repeats, 4);
    EXPECT_FALSE(entry->hasLoopPoint(1));
    EXPECT_EQ(entry->getPlayTime(), 2) << "whole seconds, truncated";
    EXPECT_EQ(entry->getBitRate(), deck->getBitRate());
    EXPECT_GT(entry->getBitRate(), 0);

    // Unloading writes back first: the last edit survives in the entry.
    deck->deleteCuePoint(0);
    SmartPtr<ContentEntry> held = m_set.getCurrentEntry(0);
    ASSERT_TRUE(m_set.unloadDeck(0));
    ASSERT_TRUE(entry->getCuePoint(0, point));
    EXPECT_EQ(point.m_position, 2000.5);
    EXPECT_FALSE(entry->hasCuePoint(1));
}

// An edit of the deck's cue points or loops makes the entry tell its observers (the collection
// then falls due for storing) once; a write-back that changes nothing tells nobody.
TEST_F(MixerDeckWriteBackTest, AnEditOfThePointsIsToldOnce)
{
    struct Changes : ContentEntrySink
    {
        void onEntryChanged(SmartPtr<ContentEntry>, EContentListDirtyState level,
                            EContentEntryProperties property, const Value&) override
        {
            if (level == eContentListDirtyStateEdited && property == eContentEntryPropertyAll)
                ++count;
        }
        std::atomic<int> count{0};
    } changes;
    // The notifier runs from the application's start-up to its shutdown.
    ContentEntry::initSinkCS();
    loadTone(0, 1.0, "0.5");
    AudioDeckBase* deck = m_set.getDeck(0);
    m_set.updateEntryFromDeck(0);
    ContentEntry::addCallbackSink(&changes);
    m_set.updateEntryFromDeck(0);
    EXPECT_EQ(changes.count, 0);
    deck->addCuePoint(writeBackCue(400.0, "Cue", 3));
    m_set.updateEntryFromDeck(0);
    m_set.updateEntryFromDeck(0);
    EXPECT_EQ(changes.count, 1);
    deck->addCueLoop(loop(100.0, 300.0));
    m_set.updateEntryFromDeck(0);
    EXPECT_EQ(changes.count, 2);
    ContentEntry::removeCallbackSink(&changes);
    ContentEntry::deInitSinkCS();
}

TEST_F(MixerDeckWriteBackTest, TheBetterFoundedOrForcedTempoWins)
{
    ContentEntryTrack* entry = asTrack(loadTone(0, 1.0, "0.5"));
    AudioDeckBase* deck = m_set.getDeck(0);
    struct Side
    {
        float bpm, quality;
        bool force;
    };
    struct Case
    {
        const char* what;
        Side entryBefore, deckBefore, entryAfter, deckAfter;
    };
    const Case cases[] = {
        {"the entry knows better",
         {128.0f, 0.9f, false},
         {127.5f, 0.4f, false},
         {128.0f, 0.9f, false},
         {128.0f, 0.9f, false}},
        {"the deck knows better",
         {120.0f, 0.3f, false},
         {127.5f, 0.8f, false},
         {127.5f, 0.8f, false},
         {127.5f, 0.8f, false}},
        {"equal qualities copy nothing",
         {120.0f, 0.5f, false},
         {127.5f, 0.5f, false},
         {120.0f, 0.5f, false},
         {127.5f, 0.5f, false}},
        {"the entry is forced",
         {100.0f, 0.2f, true},
         {127.5f, 0.8f, false},
         {100.0f, 0.2f, false},
         {100.0f, 0.2f, false}},
        {"the deck is forced, once",
         {120.0f, 0.9f, false},
         {125.0f, 0.1f, true},
         {125.0f, 0.1f, false},
         {125.0f, 0.1f, false}},
    };
    for (const Case& c : cases)
    {
        entry->setBPM(c.entryBefore.bpm);
        entry->setBPMQuality(c.entryBefore.quality);
        entry->setForceBPM(c.entryBefore.force);
        deck->setBPM(c.deckBefore.bpm, c.deckBefore.quality, c.deckBefore.force);
        m_set.updateEntryFromDeck(0);
        EXPECT_FLOAT_EQ(entry->getBPM(), c.entryAfter.bpm) << c.what;
        EXPECT_FLOAT_EQ(entry->getBPMQuality(), c.entryAfter.quality) << c.what;
        EXPECT_EQ(entry->getForceBPM(), c.entryAfter.force) << c.what;
        EXPECT_FLOAT_EQ(deck->getBPM(), c.deckAfter.bpm) << c.what;
        EXPECT_FLOAT_EQ(deck->getBPMQuality(), c.deckAfter.quality) << c.what;
        EXPECT_EQ(deck->getForceBPM(), c.deckAfter.force) << c.what;
    }
}

// The analysis stores the entry's tempo and levels on its own thread while the application writes
// the deck back: the write-back reads the entry's numbers whole, and the deck takes the entry's
// better-founded tempo, one the analysis really stored.
TEST_F(MixerDeckWriteBackTest, TheEntrysNumbersAreReadWhileTheAnalysisStoresThem)
{
    ContentEntryTrack* entry = asTrack(loadTone(0, 1.0, "0.5"));
    AudioDeckBase* deck = m_set.getDeck(0);
    deck->setBPM(120.0f, 0.2f, false);
    std::atomic<bool> stop{false};
    std::thread analysis(
        [&]
        {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
            {
                entry->setBPM(i % 2 ? 126.0f : 128.0f);
                entry->setBPMQuality(0.9f);
                entry->setPeakDB(-1.0f - static_cast<float>(i % 2));
            }
        });
    while (entry->getBPMQuality() < 0.9f)
        std::this_thread::yield();
    for (int round = 0; round < 500; ++round)
        m_set.updateEntryFromDeck(0);
    stop = true;
    analysis.join();
    const float bpm = deck->getBPM();
    EXPECT_TRUE(bpm == 126.0f || bpm == 128.0f) << bpm;
    EXPECT_FLOAT_EQ(deck->getBPMQuality(), 0.9f);
}

// The audio thread inserts a point before all others and takes it out again, shifting the whole
// table each time, while the application writes the deck back: every table the entry receives
// is one the deck really held, never a half-shifted one with a point doubled or lost.
TEST_F(MixerDeckWriteBackTest, CueTablesAreCopiedWholeWhileTheAudioThreadEditsThem)
{
    ContentEntryTrack* entry = asTrack(loadTone(0, 1.0, "0.5"));
    AudioDeckBase* deck = m_set.getDeck(0);
    for (int i = 1; i <= 9; ++i)
    {
        deck->addCuePoint(writeBackCue(1000.0 * i, "P", 0));
        deck->addCueLoop(loop(1000.0 * i, 1000.0 * i + 500.0, i));
    }
    // The entry starts with the deck's tables: a write-back that finds the editors never pausing
    // leaves the entry as it was.
    m_set.updateEntryFromDeck(0);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            QV::RealTimeScope guard;
            while (!stop.load(std::memory_order_relaxed))
            {
                deck->addCuePoint(writeBackCue(500.0, "First", 1));
                deck->addCueLoop(loop(100.0, 200.0, 7));
                deck->deleteCuePoint(0);
                deck->deleteCueLoop(0);
            }
        });
    // A failed assertion leaves the test with the audio thread stopped.
    struct StopAudio
    {
        std::atomic<bool>& stop;
        std::thread& audio;
        ~StopAudio()
        {
            stop = true;
            audio.join();
        }
    } stopAudio{stop, audio};
    for (int round = 0; round < 3000; ++round)
    {
        m_set.updateEntryFromDeck(0);
        ContentEntryTrack::CuePoint p[10];
        ContentEntryTrack::LoopPoint l[10];
        for (int i = 0; i < 10; ++i)
        {
            entry->getCuePoint(i, p[i]);
            entry->getLoopPoint(i, l[i]);
        }
        const int pointShift = p[0].m_position == 500.0 ? 1 : 0;
        const int loopShift = l[0].m_start == 100.0 ? 1 : 0;
        for (int i = 1; i <= 9; ++i)
        {
            ASSERT_EQ(p[i - 1 + pointShift].m_position, 1000.0 * i) << "round " << round << " point " << i;
            ASSERT_EQ(l[i - 1 + loopShift].m_start, 1000.0 * i) << "round " << round << " loop " << i;
            ASSERT_EQ(l[i - 1 + loopShift].m_end, 1000.0 * i + 500.0) << "round " << round << " loop " << i;
            ASSERT_EQ(l[i - 1 + loopShift].m_repeats, i) << "round " << round << " loop " << i;
        }
        if (!pointShift)
            ASSERT_LT(p[9].m_position, 0.0) << "round " << round;
        if (!loopShift)
            ASSERT_LT(l[9].m_start, 0.0) << "round " << round;
    }
}

} // namespace mixerdeckwritebacktest
