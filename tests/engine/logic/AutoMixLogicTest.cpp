// The automatic mix on the real engine: a playlist of three sox-made tracks (and a missing one)
// played on decks A and B with the loads made by the control reactions, rendered to one WAV whose
// levels sox reads over time, and whose tones show where each fade lies.
#include "tests/engine/logic/DeckLogicFixture.h"

#include "tests/support/LogLines.h"

#include <cmath>
#include <regex>

namespace
{

using namespace engine;

class AutoMixLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    // Magnitude of one frequency over a stretch of the master's left channel (Goertzel).
    double autoMixTone(double fromSec, double lengthSec, double hz)
    {
        const size_t first = static_cast<size_t>(fromSec * 44100.0);
        const size_t count = static_cast<size_t>(lengthSec * 44100.0);
        const double w = 2.0 * M_PI * hz / 44100.0;
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = first; i < first + count && i < m_master.size(); ++i)
        {
            const double s = m_master.left[i] + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / count;
    }
    // The RMS level sox reads from a stretch of the WAV.
    double autoMixSoxRms(const std::filesystem::path& wav, double fromSec, double lengthSec)
    {
        const auto r = testsupport::runCommand(
            {"sox", wav.string(), "-n", "trim", std::to_string(fromSec), std::to_string(lengthSec), "stat"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::smatch m;
        const std::regex rms("RMS\\s+amplitude:\\s+([0-9.eE+-]+)");
        if (!std::regex_search(r.output, m, rms))
            return -1.0;
        return std::stod(m[1]);
    }
};

TEST_F(AutoMixLogicTest, ThreeTracksCrossFadeAtTheirEndsAndAMissingOneIsSkipped)
{
    LogLines log;
    m_engine.getPreferences().m_crossfadeTime = 2.0f;
    m_engine.getPreferences().m_stopDeck = true;
    addToPlaylist(sine("one.wav", 6.0, 440.0), "one");
    addToPlaylist(m_dir / "gone.wav", "gone");
    addToPlaylist(sine("two.wav", 6.0, 660.0), "two");
    addToPlaylist(sine("three.wav", 6.0, 880.0), "three");

    ASSERT_TRUE(m_engine.loadNextTrack(0));
    ASSERT_TRUE(waitLoaded());
    ctl(DeckPlayPause)->setValue(0, 1);
    steps(2);
    ctl(AppAutoPlay)->setValue(0, 1);
    step();
    ASSERT_EQ(m_engine.getPlayMode(), 1);
    EXPECT_EQ(m_engine.getAutoDeckPlaying(), 0);

    // The loads happen on the load thread between blocks, as the read-ahead thread would wake it.
    for (size_t i = 0; i < blocksFor(15000.0); ++i)
    {
        step();
        m_engine.getDeckSet().refreshAudio(true);
        if (m_engine.getDeckSet().hasLoadRequest())
            waitLoaded();
    }
    EXPECT_EQ(m_engine.getPlayMode(), 0) << "the playlist ran out and the automatic mix ended";

    bool logged = false;
    for (const auto& line : log.m_lines)
        logged = logged || line.find("gone.wav") != std::string::npos;
    EXPECT_TRUE(logged) << "the missing track is logged";

    const auto wav = writeWav("automix.wav", m_master, 44100);
    // Every stretch from the first second to the end of the last track sounds: no gap at the hand-overs.
    for (double t = 0.5; t < 13.0; t += 0.5)
        EXPECT_GT(autoMixSoxRms(wav, t, 0.5), 0.02) << "at " << t << " s";

    // Track one alone until two seconds before its end, then two joins: the fade lies in the last
    // two seconds of track one.
    EXPECT_GT(autoMixTone(2.5, 0.5, 440.0), 0.05);
    EXPECT_LT(autoMixTone(2.5, 0.5, 660.0), 0.005) << "the partner is silent before the fade";
    EXPECT_GT(autoMixTone(4.6, 0.3, 440.0), 0.02);
    EXPECT_GT(autoMixTone(4.6, 0.3, 660.0), 0.02) << "both are heard within the fade";
    EXPECT_LT(autoMixTone(6.5, 0.5, 440.0), 0.005);
    EXPECT_GT(autoMixTone(6.5, 0.5, 660.0), 0.05) << "two alone after the fade";
    // The same at the end of track two, which started with its fade-in about four seconds in.
    EXPECT_LT(autoMixTone(7.0, 0.5, 880.0), 0.005);
    EXPECT_GT(autoMixTone(11.0, 0.5, 880.0), 0.05);
    EXPECT_LT(autoMixTone(11.0, 0.5, 660.0), 0.005);
}

TEST_F(AutoMixLogicTest, HandFadesMoveThePartnerAndLoadNextForcesAThreeSecondFade)
{
    addToPlaylist(sine("one.wav", 30.0, 440.0), "one");
    addToPlaylist(sine("two.wav", 30.0, 660.0), "two");
    ASSERT_TRUE(m_engine.loadNextTrack(0));
    ASSERT_TRUE(waitLoaded());
    ctl(DeckPlayPause)->setValue(0, 1);
    steps(2);
    m_engine.setPlayMode(1);
    steps(3);
    ASSERT_TRUE(waitLoaded());
    steps(3);
    EXPECT_EQ(ctl(DeckVolume)->getValue(1), 0);

    ctl(DeckVolume)->setValue(0, 100);
    steps(2);
    EXPECT_EQ(ctl(DeckVolume)->getValue(1), 155) << "moving A's volume moves B's the opposite way";
    ctl(DeckVolume)->setValue(0, 255);
    steps(2);

    ctl(AppDeckLoadNext)->setValue(0, 1);
    steps(blocksFor(1500.0));
    EXPECT_GT(ctl(DeckVolume)->getValue(1), 200) << "half-way through a 3 s fade the partner is full";
    steps(blocksFor(1700.0));
    EXPECT_EQ(m_engine.getAutoDeckPlaying(), 1) << "the decks swapped";
    EXPECT_EQ(ctl(DeckFocusSelect)->getValue(0), 1);
    m_engine.setPlayMode(0);
}

// Only the automatic mix's steps forward through the playlist are handed on (the browser follows
// them): not a load by hand, nor a previous track.
TEST_F(AutoMixLogicTest, TheTracksTheAutomaticMixTakesFromThePlaylistAreHandedOn)
{
    addToPlaylist(sine("one.wav", 30.0, 440.0), "one");
    const SmartPtr<ContentEntry> two = addToPlaylist(sine("two.wav", 30.0, 660.0), "two");
    ASSERT_TRUE(m_engine.loadNextTrack(0));
    ASSERT_TRUE(waitLoaded());
    ctl(DeckPlayPause)->setValue(0, 1);
    steps(2);
    EXPECT_TRUE(m_engine.m_autoMixLoads.empty());

    ctl(AppAutoPlay)->setValue(0, 1);
    steps(3);
    ASSERT_TRUE(waitLoaded());
    ASSERT_EQ(m_engine.getPlayMode(), 1);
    ASSERT_EQ(m_engine.m_autoMixLoads.size(), 1u);
    EXPECT_EQ(m_engine.m_autoMixLoads[0].first, 1) << "the partner deck";
    EXPECT_EQ(m_engine.m_autoMixLoads[0].second.get(), two.get());

    m_engine.loadPrevTrack(2);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(m_engine.m_autoMixLoads.size(), 1u);
    m_engine.setPlayMode(0);
}

TEST_F(AutoMixLogicTest, AutomaticMixNeedsAPlayingDeck)
{
    LogLines log;
    ctl(AppAutoPlay)->setValue(0, 1);
    step();
    EXPECT_EQ(m_engine.getPlayMode(), 0);
    EXPECT_EQ(ctl(AppAutoPlay)->getValue(0), 0);
    EXPECT_FALSE(log.m_lines.empty());
}

TEST_F(AutoMixLogicTest, MasterStartStartsEveryDeckOrOnlyTheAutoMixDeck)
{
    for (int d = 0; d < 4; ++d)
        loadTrack(d, sine("t" + std::to_string(d) + ".wav", 20.0, 440.0), 120.0f);
    m_engine.start();
    blocks(2);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ctl(DeckPlayPause)->getValue(d), 1) << d;
    m_engine.stop();
    blocks(2);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ctl(DeckPlayPause)->getValue(d), 0) << d;

    // Deck C alone does not switch the master on in mode 0.
    ctl(DeckPlayPause)->setValue(2, 1);
    blocks(2);
    EXPECT_FALSE(m_engine.isPlaying());
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(2);
    EXPECT_TRUE(m_engine.isPlaying());
}

} // namespace
