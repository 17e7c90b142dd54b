// The deck set's level readings, live and delayed, and a deck's automatic gain from its track's
// loudness.
#include "tests/engine/deck/DeckSetFixture.h"

#include <atomic>
#include <limits>
#include <thread>

namespace
{

using decksetfixture::AudioMixer;
using decksetfixture::MixerDeck;
using MixerDeckLevelsTest = decksetfixture::DeckSetTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(MixerDeckLevelsTest, AutoGainComesFromTheTrackAndIsAlwaysFinite)
{
    auto autoGain = [&](int deck, bool perceived, bool askDeck)
    {
        QV::RealTimeScope guard;
        return m_set.getDeckAutoGain(deck, perceived, askDeck);
    };
    EXPECT_EQ(autoGain(0, true, false), 1.0f) << "a deck with no track";
    EXPECT_EQ(autoGain(9, true, true), 1.0f) << "no such deck";

    ContentEntryTrack* entry = asTrack(loadTone(0, 2.0, "0.5"));
    struct Case
    {
        float perceived, peak;
        bool askPerceived;
        float gain;
    };
    const Case cases[] = {
        {-6.0f, -3.0f, true, 0.501f}, {-6.0f, -3.0f, false, 0.708f},
        {0.0f, -3.0f, true, 0.708f}, // 0 dB is stored as "not measured"
        {0.0f, 0.0f, true, 1.0f},     {kNaN, -3.0f, true, 0.708f},
        {-6.0f, kNaN, false, 1.0f},   {kInf, kInf, true, 1.0f},
        {-kInf, 0.0f, true, 1.0f},    {1.0e6f, 0.0f, true, 1.0f}, // beyond a float
    };
    for (const Case& c : cases)
    {
        entry->setPerceivedDB(c.perceived);
        entry->setPeakDB(c.peak);
        EXPECT_NEAR(autoGain(0, c.askPerceived, false), c.gain, 0.001f)
            << "perceived " << c.perceived << " peak " << c.peak;
    }

    // Asked, the deck answers from the loudest sample its cache has seen: a 0.5 sine needs 2.
    m_set.refreshAudio(true);
    EXPECT_NEAR(autoGain(0, true, true), 2.0f, 0.05f);
}

// The analysis stores a track's levels on its own thread while the audio thread reads them for
// the automatic gain: every reading is a gain of one of the stored levels (or the last one), never
// a torn or a waited-for one.
TEST_F(MixerDeckLevelsTest, AutoGainIsReadWhileTheAnalysisStoresTheLevels)
{
    ContentEntryTrack* entry = asTrack(loadTone(0, 1.0, "0.5"));
    entry->setPerceivedDB(-6.0f);
    std::atomic<bool> stop{false};
    std::thread analysis(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                entry->setPerceivedDB(i % 2 ? -6.0f : -12.0f);
                entry->setPeakDB(i % 2 ? -3.0f : -1.0f);
            }
        });
    bool allKnown = true;
    for (int block = 0; block < 20000 && allKnown; ++block)
    {
        QV::RealTimeScope guard;
        const float gain = m_set.getDeckAutoGain(0, true, false);
        allKnown = std::fabs(gain - 0.501f) < 0.001f || std::fabs(gain - 0.251f) < 0.001f;
    }
    stop = true;
    analysis.join();
    EXPECT_TRUE(allKnown);
}

// The first reading after a load is the new track's gain, even while the analysis is storing the
// track's fields (and so holds the track) at that moment. Tracks of two loudnesses take turns, so a
// reading that gave the last track's gain, or none, shows.
TEST_F(MixerDeckLevelsTest, TheFirstAutoGainAfterALoadIsTheNewTracks)
{
    const auto path = makeWav("levels.wav", 0.5, {"sine", "440", "vol", "0.5"});
    for (int load = 0; load < 16; ++load)
    {
        const float perceived = load % 2 ? -12.0f : -6.0f;
        SmartPtr<ContentEntry> entry = track(path);
        ContentEntryTrack* levels = asTrack(entry);
        levels->setPerceivedDB(perceived);
        std::atomic<bool> stop{false};
        std::thread analysis(
            [&]
            {
                while (!stop.load())
                {
                    levels->setPerceivedDB(perceived);
                    levels->setTitle(String(L"analysed"));
                }
            });
        ASSERT_TRUE(m_set.loadDeck(0, entry, 0.0f, 0.0f, false, false));
        m_set.refreshAudio(true);
        const bool loaded = m_loads.waitFor(++m_loadCount);
        float gain = 0.0f;
        {
            QV::RealTimeScope guard;
            gain = m_set.getDeckAutoGain(0, true, false);
        }
        stop = true;
        analysis.join();
        ASSERT_TRUE(loaded);
        EXPECT_NEAR(gain, load % 2 ? 0.251f : 0.501f, 0.001f) << "load " << load;
    }
}

TEST_F(MixerDeckLevelsTest, LiveAndDelayedReadingsAndClips)
{
    m_set.setDeckInputSelect(0, true);
    m_set.setDeckVolume(0, 255);
    m_set.setMasterVolume(255);
    m_set.setMonitorVolume(255);
    m_set.setMonitorMix(0);
    m_set.setDeckCue(0, true);
    m_pipes.m_dDeviceTime = 1000.0;
    masterPeak(32);

    float left = -1.0f, right = -1.0f;
    m_set.fetchMasterLevel(0, left, right, true);
    EXPECT_GT(left, 0.0f);
    EXPECT_EQ(left, m_set.fetchCurrentMasterLevelL());
    EXPECT_EQ(right, m_set.fetchCurrentMasterLevelR());
    float pre = -1.0f, preR = -1.0f, post = -1.0f, postR = -1.0f;
    m_set.fetchDeckLevel(0, 0, true, true, pre, preR);
    m_set.fetchDeckLevel(0, 0, false, true, post, postR);
    EXPECT_GT(pre, 0.0f);
    EXPECT_GT(post, 0.0f);
    EXPECT_GT(m_set.fetchMonitorLevel(0, true), 0.0f);
    float inL = 0.0f, inR = 0.0f;
    m_set.getInputLevel(0, inL, inR);
    EXPECT_GT(inL, 0.0f);

    // Mix and record readings are live whatever time is asked for.
    float mixA[2], mixB[2], recA[2], recB[2];
    m_set.fetchMixLevel(0, mixA[0], mixA[1]);
    m_set.fetchMixLevel(123456, mixB[0], mixB[1]);
    m_set.fetchRecordLevel(0, recA[0], recA[1]);
    m_set.fetchRecordLevel(123456, recB[0], recB[1]);
    EXPECT_EQ(mixA[0], mixB[0]);
    EXPECT_EQ(mixA[1], mixB[1]);
    EXPECT_EQ(recA[0], recB[0]);
    EXPECT_EQ(recA[1], recB[1]);

    // Delayed: nothing is due before the first block's time, and the outputs stay as they were;
    // later the loudest reading of the blocks due is given.
    left = right = -1.0f;
    m_set.fetchMasterLevel(500, left, right, false);
    EXPECT_EQ(left, -1.0f);
    EXPECT_EQ(right, -1.0f);
    EXPECT_EQ(m_set.fetchMonitorLevel(500, false), 0.0f);
    m_set.fetchMasterLevel(1000000, left, right, false);
    EXPECT_GE(left, m_set.fetchCurrentMasterLevelL());
    pre = -1.0f;
    m_set.fetchDeckLevel(1000000, 0, true, false, pre, preR);
    EXPECT_GT(pre, 0.0f);
    EXPECT_GT(m_set.fetchMonitorLevel(1000000, false), 0.0f);

    // A full-scale tone at the master's top volume, without the limiter, lights the clip lamps.
    unsigned clipL = 9, clipR = 9;
    m_set.getMasterClip(clipL, clipR);
    EXPECT_EQ(clipL, 0u);
    EXPECT_EQ(clipR, 0u);
    setTone(1.0f);
    masterPeak(8);
    m_set.getMasterClip(clipL, clipR);
    EXPECT_EQ(clipL, 1u);
    EXPECT_EQ(clipR, 1u);
}

} // namespace
