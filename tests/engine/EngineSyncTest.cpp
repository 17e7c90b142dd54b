// Sync through the engine's blocks on real decks: a deck in tempo sync holds its master's tempo
// and beat, a master clock follows, and the clock runs on its own.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using EngineSyncTest = enginefixture::EngineTest;

// Brings a phase difference in beats into -0.5 to 0.5, the shorter way round: 0.98 becomes -0.02.
// fmod keeps the sign and leaves less than one whole beat, so a single correction is enough.
float wrapped(float d)
{
    d = std::fmod(d, 1.0f);
    if (d > 0.5f)
        d -= 1.0f;
    if (d < -0.5f)
        d += 1.0f;
    return d;
}

TEST_F(EngineSyncTest, ASyncedDeckHoldsTheMastersTempoAndBeat)
{
    loadTrack(0, sine("a.wav", 12.0, 440.0), 126.0f);
    loadTrack(1, sine("b.wav", 12.0, 660.0), 120.0f);
    ctl(engine::MasterTempoSelect)->setValue(0, 0);
    // Of 4,096 steps over 12 s, 400 and 1,000 are about 1.17 s and 2.93 s, so the decks start at
    // unrelated places and sync has a real offset to remove.
    ctl(engine::DeckSeekPosition)->setValue(0, 400);
    ctl(engine::DeckSeekPosition)->setValue(1, 1000);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::DeckPlayPause)->setValue(1, 1);
    blocks(50);
    ctl(engine::DeckTempoSync)->setValue(1, 1);
    blocks(20);
    float worst = 0.0f;
    for (int i = 0; i < 1500; ++i) // 4.4 s
    {
        block();
        // The worst of all the blocks is kept, so a brief slip cannot hide behind a good last
        // block.
        worst = std::max(worst, std::fabs(wrapped(deck(1)->getBeatPhase() - deck(0)->getBeatPhase())));
    }
    EXPECT_LT(worst, 0.01f);
    EXPECT_NEAR(deck(1)->getCurrentBPM(), 126.0f, 0.01f);
    EXPECT_NEAR(ctl(engine::DeckPhaseMonitor)->getValue(1), 0, 82);
    // 126 / 120 is 1.05: the synced deck's own fader has to show the tempo it was given, here in
    // the 35 % range.
    EXPECT_NEAR(ctl(engine::DeckTempo)->getValue(1), engine::DisqoraEngine::tempoFader(1.05, 0.35), 2);
}

TEST_F(EngineSyncTest, TheClockFollowsASlaveMasterAndRunsFreeOtherwise)
{
    loadTrack(2, sine("c.wav", 8.0, 440.0), 128.0f);
    ctl(engine::DeckPlayPause)->setValue(2, 1);
    ctl(engine::MasterTempoSelect)->setValue(0, 2);
    ctl(engine::MasterTempoSlave)->setValue(0, 1);
    blocks(200);
    EXPECT_NEAR(m_engine.getInternalClockTempo(), 128.0f, 0.01f);
    EXPECT_NEAR(wrapped(m_engine.getClockPhase() - deck(2)->getBeatPhase()), 0.0f, 0.01f);

    ctl(engine::MasterTempoSlave)->setValue(0, 0);
    ctl(engine::MasterTempoSelect)->setValue(0, -1);
    m_engine.setInternalClockTempo(120.0f);
    m_engine.setClockPhase(0.0f);
    blocks(100);
    // 100 blocks of about 2.9 ms are some 0.58 beats at 120 BPM, which the clock is expected to
    // give as about -0.42.
    EXPECT_NEAR(m_engine.getClockPhase(), wrapped(100 * blockMs() * 120.0f / 60000.0f), 1e-3f);
}

} // namespace
