/*
 * Checks onset detection and tempo estimation on synthetic drum tracks, and the onset rows on
 * their own. Audio cases push a whole track through processAudio in blocks, then compare row 0
 * with the known kick positions or read the estimate. Cases about searching, truncation and growth
 * fill a row through storeBeatEvent, so their positions are exact. Positions are sample numbers,
 * and a detector not given a rate through init runs at 44100 Hz.
 */
#include "analysis/BeatDetector.h"
#include "tests/analysis/DrumTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each block's start is passed as its position, so events come out in track samples; the last
// block may be shorter. The rate is left alone, so a track made at another rate needs init first.
void feed(BeatDetector& detector, const drumtrack::Track& track, int iBlock = 1024)
{
    const int n = static_cast<int>(track.left.size());
    for (int i = 0; i < n; i += iBlock)
        detector.processAudio(static_cast<uint32_t>(i), track.left.data() + i, track.right.data() + i,
                              std::min(iBlock, n - i));
}

// Onsets through the public path: a single loud click per position on row 0 is hard to
// place exactly, so rows are filled through storeBeatEvent where only order matters.
std::vector<uint32_t> row(const BeatDetector& detector, int iRow)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < detector.m_aiEventCount[iRow]; ++i)
        out.push_back(static_cast<uint32_t>(detector.getBeatEvent(iRow, i)));
    return out;
}

} // namespace

TEST(BeatDetector, CoefficientsAt44100)
{
    BeatDetector detector;
    EXPECT_NEAR(0.0199466f, detector.m_fLowCoef, 1e-7);
    EXPECT_NEAR(0.0427428f, detector.m_fSmoothCoef, 1e-7);
    EXPECT_NEAR(0.9993197f, detector.m_fLowEnvDecay, 1e-7);
    EXPECT_NEAR(0.9990930f, detector.m_fHighEnvDecay, 1e-7);
    EXPECT_NEAR(0.9999796f, detector.m_fLowPeakDecay, 1e-7);
    EXPECT_NEAR(0.9999456f, detector.m_fHighPeakDecay, 1e-7);
    EXPECT_EQ(3307.0f, detector.m_fLowMinGap);
    EXPECT_EQ(413.0f, detector.m_fHighMinGap);
    EXPECT_EQ(2048, detector.getEventCapacity(0));
}

TEST(BeatDetector, OneEventPerKickAndTempoOfADrumTrack)
{
    const drumtrack::Track track = drumtrack::make(124.0, 20.0);
    BeatDetector detector;
    feed(detector, track);

    // Fatal on a mismatch, because the loop pairs event k with kick k and one extra or missing
    // event would shift the later pairs.
    ASSERT_EQ(static_cast<int>(track.kicks.size()), detector.m_aiEventCount[0]);
    for (size_t k = 0; k < track.kicks.size(); ++k)
    {
        const float fEvent = detector.getBeatEvent(0, static_cast<int>(k));
        EXPECT_GE(fEvent, static_cast<float>(track.kicks[k]));
        EXPECT_LT(fEvent, static_cast<float>(track.kicks[k] + 2205)) << k; // within 50 ms of the kick
    }
    EXPECT_NEAR(124.0f, detector.m_fBestBPM, 0.5f);
    EXPECT_FLOAT_EQ(0.99f, detector.m_fBestQuality);
    EXPECT_TRUE(detector.fetchBeatFlash());
    EXPECT_FALSE(detector.fetchBeatFlash());
}

TEST(BeatDetector, TempoAcrossTheRange)
{
    // At 180 BPM the lift amounts to 0.54, more than the tolerance of 0.5, so the expected tempo
    // has to include it.
    for (double dBpm : {70.0, 95.0, 128.0, 150.0, 180.0})
    {
        const drumtrack::Track track = drumtrack::make(dBpm, 20.0, 48000);
        BeatDetector detector;
        detector.init(48000);
        feed(detector, track, 512);
        EXPECT_EQ(static_cast<int>(track.kicks.size()), detector.m_aiEventCount[0]) << dBpm;
        // The estimate carries a fixed 0.3 % lift.
        EXPECT_NEAR(dBpm * 1.003, detector.m_fBestBPM, 0.5) << dBpm;
        EXPECT_GT(detector.m_fBestQuality, 0.5f) << dBpm;
    }
}

TEST(BeatDetector, SilenceGivesNoEstimate)
{
    std::vector<float> silence(44100, 0.0f);
    BeatDetector detector;
    detector.processAudio(0, silence.data(), silence.data(), 44100);
    EXPECT_EQ(0, detector.m_aiEventCount[0]);
    EXPECT_EQ(0, detector.m_aiEventCount[1]);
    EXPECT_EQ(0.0f, detector.m_fBestBPM);
    EXPECT_FALSE(detector.fetchBeatFlash());
}

TEST(BeatDetector, RowSearches)
{
    BeatDetector detector;
    uint32_t uPos = 5;
    // A search that finds nothing returns -1 and overwrites the position with 0, here in place of
    // the 5.
    EXPECT_EQ(-1, detector.getNextBeatEvent(0, &uPos));
    EXPECT_EQ(0u, uPos);

    for (uint32_t u : {100u, 200u, 300u, 400u, 500u, 600u, 700u})
        detector.storeBeatEvent(0, u);
    // Both searches are strict: from 300, itself an onset, they go to 400 and 200. The call
    // changes the position, so it is set again before each one.
    uPos = 300;
    EXPECT_EQ(3, detector.getNextBeatEvent(0, &uPos));
    EXPECT_EQ(400u, uPos);
    uPos = 300;
    EXPECT_EQ(1, detector.getPrevBeatEvent(0, &uPos));
    EXPECT_EQ(200u, uPos);
    uPos = 100;
    EXPECT_EQ(-1, detector.getPrevBeatEvent(0, &uPos));
    EXPECT_EQ(0u, uPos);
    uPos = 700;
    EXPECT_EQ(-1, detector.getNextBeatEvent(0, &uPos));
    EXPECT_EQ(0.0f, detector.getBeatEvent(0, -1));
}

TEST(BeatDetector, EarlierOnsetTruncatesTheRowAndResetKeepsIt)
{
    BeatDetector detector;
    for (uint32_t u : {100u, 200u, 300u, 400u})
        detector.storeBeatEvent(0, u);
    detector.reset();
    EXPECT_EQ((std::vector<uint32_t>{100, 200, 300, 400}), row(detector, 0));
    // Onsets at or after the new position are dropped before it is appended: 250 removes 300 and
    // 400 and lands at index 2. Storing 200 again therefore leaves a single 200, and the row stays
    // strictly ascending.
    EXPECT_EQ(2, detector.storeBeatEvent(0, 250));
    EXPECT_EQ((std::vector<uint32_t>{100, 200, 250}), row(detector, 0));
    EXPECT_EQ(1, detector.storeBeatEvent(0, 200));
    EXPECT_EQ((std::vector<uint32_t>{100, 200}), row(detector, 0));
    detector.init(48000);
    EXPECT_EQ(0, detector.m_aiEventCount[0]);
}

TEST(BeatDetector, RowsDoubleBeyondTheirCapacity)
{
    BeatDetector detector;
    for (uint32_t u = 0; u < 4100; ++u)
        detector.storeBeatEvent(1, u * 10);
    // 4100 events outgrow 2048 and then 4096; the last value, 4099 * 10, must survive the growth.
    EXPECT_EQ(8192, detector.getEventCapacity(1));
    EXPECT_EQ(4100, detector.m_aiEventCount[1]);
    EXPECT_EQ(40990.0f, detector.getBeatEvent(1, 4099));
    EXPECT_EQ(0u, detector.getDroppedEventCount());
}

TEST(BeatDetector, BeatPhaseAgainstTheGrid)
{
    const drumtrack::Track track = drumtrack::make(120.0, 10.0);
    BeatDetector detector;
    feed(detector, track);
    ASSERT_GT(detector.m_fBestQuality, 0.01f);
    const uint32_t uPeriod = 22050;
    uint32_t uBeat = 5 * uPeriod;
    ASSERT_GE(detector.getNextBeatEvent(0, &uBeat), 0);
    // A quarter beat after a detected onset, then a quarter before the next one.
    EXPECT_NEAR(0.25f, detector.getBeatPhase(uBeat + uPeriod / 4, 120.0f), 0.01f);
    // Past half a beat the phase counts back from the next beat, so three quarters read as -0.25.
    EXPECT_NEAR(-0.25f, detector.getBeatPhase(uBeat + 3 * uPeriod / 4, 120.0f), 0.01f);
    EXPECT_NEAR(0.0f, detector.getBeatPhase(uBeat + 2 * uPeriod, 120.0f), 0.01f);
}

TEST(BeatDetector, PhaseUsesHalfASecondWithoutATempo)
{
    BeatDetector detector;
    // Position 5000 is equally far from both onsets, so the sign of the phase tells which one is
    // the reference.
    detector.storeBeatEvent(0, 0);
    detector.storeBeatEvent(0, 10000);
    // No estimate yet: the period is 22050 whatever tempo is passed; the reference is
    // the onset after the position.
    EXPECT_NEAR(-5000.0f / 22050.0f, detector.getBeatPhase(5000, 60.0f), 1e-6f);
    // A period taken from the argument would give about -0.378 here and -0.113 at 60 BPM.
    EXPECT_NEAR(-5000.0f / 22050.0f, detector.getBeatPhase(5000, 200.0f), 1e-6f);
}
