// A synced deck started while its master plays lands on the master's beat, as the master output
// sounds it: click tracks analysed as the collection does, loaded without a beat marker (the
// beat then comes from the deck's own detector), sync armed on the stopped deck and play pressed
// at several moments of the master's beat.
#include "tests/engine/logic/DeckLogicFixture.h"

#include <cmath>

namespace
{

using namespace engine;

constexpr double kRate = 44100.0;
constexpr double kToneA = 880.0, kToneB = 2640.0, kToneBSynced = kToneB * 120.0 / 128.0;

class SyncStartPhaseTest : public decklogicfixture::DeckLogicTest
{
protected:
    // A click on every beat from the first sample on.
    std::filesystem::path clickTrack(const std::string& name, int bpm, double tone)
    {
        const double beat = 60.0 / bpm;
        const auto click = makeWav(name + "-beat.wav", 0.02,
                                   {"sine", std::to_string(tone), "fade", "0", "0.02", "0.015", "vol", "0.3", "pad",
                                    "0", std::to_string(beat - 0.02)});
        const auto track = m_dir / (name + ".wav");
        tool({"sox", click.string(), track.string(), "repeat", std::to_string(30 * bpm / 60 - 1)});
        return track;
    }
    // The deck as the collection's loading gives it: the analysed tempo and quality, no marker.
    void loadAnalysed(int d, const std::filesystem::path& path)
    {
        QV::GP::ResizableArray<char> stripe;
        TrackID id;
        float bpm = 0.0f, quality = 0.0f, perceived = 0.0f, peak = 0.0f;
        int playTime = 0, bitRate = 0;
        ASSERT_TRUE(m_deck.analyseFile(QV::GP::FileName(deckfixture::colon(path)), nullptr, stripe, id, bpm, quality,
                                       playTime, perceived, peak, bitRate, nullptr));
        SmartPtr<ContentEntry> entry = entryFor(path, path.stem().string());
        const size_t before = m_loads.results().size();
        ASSERT_TRUE(m_engine.getDeckSet().loadDeck(d, entry, bpm, quality, false, false));
        m_engine.getDeckSet().refreshAudio(true);
        ASSERT_TRUE(m_loads.waitFor(before + 1));
        ASSERT_TRUE(m_loads.results().back()) << path;
    }

    // The level of one tone in each 64-frame hop of the master's left channel (256-frame window).
    std::vector<double> toneLevels(size_t from, double hz) const
    {
        constexpr size_t window = 256, hop = 64;
        std::vector<double> out;
        const std::vector<float>& x = m_master.left;
        const double w = 2.0 * M_PI * hz / kRate;
        for (size_t at = from; at + window <= x.size(); at += hop)
        {
            double re = 0.0, im = 0.0;
            for (size_t k = 0; k < window; ++k)
            {
                re += x[at + k] * std::cos(w * double(k));
                im -= x[at + k] * std::sin(w * double(k));
            }
            out.push_back(std::hypot(re, im));
        }
        return out;
    }
    // Where one tone's clicks start (frames from `from`): the level rising through half its peak
    // at least 100 ms after it last stood there.
    std::vector<double> onsets(size_t from, double hz) const
    {
        const std::vector<double> level = toneLevels(from, hz);
        const double peak = *std::max_element(level.begin(), level.end());
        std::vector<double> out;
        double lastLoud = -1e9;
        for (size_t i = 0; i < level.size(); ++i)
        {
            if (level[i] < peak / 2)
                continue;
            const double at = double(i) * 64.0;
            if (at - lastLoud >= kRate / 10)
                out.push_back(at);
            lastLoud = at;
        }
        return out;
    }
    // Each of B's clicks from `from` on within 5 ms of one of A's.
    void expectBOnA(size_t from) const
    {
        const std::vector<double> beatsA = onsets(from, kToneA), beatsB = onsets(from, kToneBSynced);
        ASSERT_GE(beatsB.size(), 4u);
        for (const double beat : beatsB)
        {
            double nearest = 1e9;
            for (const double at : beatsA)
                nearest = std::fabs(beat - at) < std::fabs(nearest) ? beat - at : nearest;
            EXPECT_LE(std::fabs(nearest) * 1000.0 / kRate, 5.0)
                << "B's click at " << beat / kRate << " s lies " << nearest * 1000.0 / kRate << " ms after A's";
        }
    }
};

TEST_F(SyncStartPhaseTest, ASyncedDeckStartedAtAnyMomentOfTheMastersBeatSoundsOnIt)
{
    const auto a = clickTrack("a120", 120, kToneA);
    const auto b = clickTrack("b128", 128, kToneB);
    // Play pressed at these fractions of A's beat after A's first second.
    for (const double pressAt : {0.0, 0.15, 0.4, 0.55, 0.8})
    {
        SCOPED_TRACE(pressAt);
        loadAnalysed(0, a);
        loadAnalysed(1, b);
        ctl(DeckPlayPause)->setValue(0, 1);
        steps(blocksFor(1000.0 + pressAt * 500.0));
        // The sync button on the stopped deck arms sync start; play follows as the user clicks it.
        ctl(AppDeckTempoSyncStart)->setValue(1, 1);
        steps(blocksFor(150.0));
        ctl(DeckPlayPause)->setValue(1, 1);
        const size_t from = m_master.size();
        steps(blocksFor(3000.0));
        ASSERT_EQ(ctl(DeckPlayPause)->getValue(1), 1) << "the synced deck never started";
        EXPECT_NEAR(deck(1)->getCurrentBPM(), 120.0f, 0.1f);
        expectBOnA(from);
        ctl(DeckPlayPause)->setValue(0, 0);
        ctl(DeckPlayPause)->setValue(1, 0);
        ctl(AppDeckTempoSyncStart)->setValue(1, 0);
        ctl(DeckTempoSync)->setValue(1, 0);
        steps(2);
        m_master = {};
    }
}

// Play pressed on both decks in one block: when the synced deck first asks for its master's beat,
// the master has not moved yet. The synced deck waits for that beat rather than starting wherever
// it stands (here 200 ms before A's clicks) at its own tempo.
TEST_F(SyncStartPhaseTest, ASyncedDeckStartedTogetherWithItsMasterWaitsForTheMastersBeat)
{
    loadAnalysed(0, clickTrack("a120", 120, kToneA));
    loadAnalysed(1, clickTrack("b128", 128, kToneB));
    deck(0)->setPlayPosition(1300.0);
    ctl(AppDeckTempoSyncStart)->setValue(1, 1);
    steps(blocksFor(150.0));
    ctl(DeckPlayPause)->setValue(0, 1);
    ctl(DeckPlayPause)->setValue(1, 1);
    const size_t from = m_master.size();
    steps(blocksFor(3000.0));
    ASSERT_EQ(ctl(DeckPlayPause)->getValue(1), 1) << "the synced deck never started";
    EXPECT_NEAR(deck(1)->getCurrentBPM(), 120.0f, 0.1f);
    expectBOnA(from);
}

// A master deck that plays but never gives a tempo holds the synced deck only for a while.
TEST_F(SyncStartPhaseTest, ASyncedDeckWhoseMasterNeverGivesATempoStartsAfterAWhile)
{
    loadAnalysed(1, clickTrack("b128", 128, kToneB));
    loadTrack(0, makeWav("silence.wav", 20.0, {"sine", "0", "vol", "0"}), 120.0f, 0.0f);
    ctl(DeckPlayPause)->setValue(0, 1);
    steps(blocksFor(200.0));
    ctl(AppDeckTempoSyncStart)->setValue(1, 1);
    steps(blocksFor(150.0));
    ctl(DeckPlayPause)->setValue(1, 1);
    steps(blocksFor(SyncStartGate::c_maxWaitMs - 200.0));
    EXPECT_EQ(ctl(DeckPlayPause)->getValue(1), 0) << "started before its master could give a beat";
    steps(blocksFor(400.0));
    EXPECT_EQ(ctl(DeckPlayPause)->getValue(1), 1) << "held for good by a master without a tempo";
}

// A deck whose own tempo is still being analysed when play is pressed: it waits for that tempo
// (as for a master that is coming) and starts at its master's, rather than at its own.
TEST_F(SyncStartPhaseTest, ASyncedDeckWaitsForItsOwnTempoAndStartsAtItsMasters)
{
    const auto b = clickTrack("b128", 128, kToneB);
    loadAnalysed(0, clickTrack("a120", 120, kToneA));
    loadTrack(1, b, 0.0f, 0.0f);
    ctl(DeckPlayPause)->setValue(0, 1);
    steps(blocksFor(1000.0));
    ctl(AppDeckTempoSyncStart)->setValue(1, 1);
    steps(blocksFor(150.0));
    ctl(DeckPlayPause)->setValue(1, 1);
    steps(blocksFor(500.0));
    EXPECT_EQ(ctl(DeckPlayPause)->getValue(1), 0) << "started before its own tempo was known";
    deck(1)->setBPM(128.0f, 0.99f, true);
    const size_t from = m_master.size();
    steps(blocksFor(3000.0));
    ASSERT_EQ(ctl(DeckPlayPause)->getValue(1), 1) << "the synced deck never started";
    EXPECT_NEAR(deck(1)->getCurrentBPM(), 120.0f, 0.1f);
    expectBOnA(from);
}

} // namespace
