#include "analysis/BPMRecog.h"
#include "analysis/BeatDetector.h"
#include "tests/analysis/DrumTrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<double> regularBeats(double dIntervalMs, int n, double dStartMs = 0.0)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
        times.push_back(dStartMs + i * dIntervalMs);
    return times;
}

std::vector<double> detectedBeats(const drumtrack::Track& track, uint32_t uRate)
{
    BeatDetector detector;
    detector.init(uRate);
    const int n = static_cast<int>(track.left.size());
    for (int i = 0; i < n; i += 4096)
        detector.processAudio(static_cast<uint32_t>(i), track.left.data() + i, track.right.data() + i,
                              std::min(4096, n - i));
    std::vector<double> times;
    for (int i = 0; i < detector.m_aiEventCount[0]; ++i)
        times.push_back(detector.getBeatEvent(0, i) / static_cast<double>(uRate) * 1000.0);
    return times;
}

} // namespace

TEST(BPMRecog, EmptyListLeavesCoherenceUntouched)
{
    double dCoherence = 42.0;
    EXPECT_EQ(-1.0, BPMRecog::recognizeBPM({}, 40.0, 250.0, dCoherence));
    EXPECT_EQ(42.0, dCoherence);
}

TEST(BPMRecog, DrumTracksAcrossTheRange)
{
    for (double dBpm : {70.0, 84.0, 100.0, 124.0, 140.0, 174.0, 180.0})
    {
        const uint32_t uRate = 44100;
        const drumtrack::Track track = drumtrack::make(dBpm, 30.0, uRate);
        const std::vector<double> times = detectedBeats(track, uRate);
        double dCoherence = 0.0;
        const double dFound = BPMRecog::round(
            BPMRecog::recognizeBPM(times, BPMRecog::m_fBPMRangeMin, BPMRecog::m_fBPMRangeMax, dCoherence), 3);
        EXPECT_NEAR(dBpm, dFound, 0.1) << dBpm;
        EXPECT_GT(BPMRecog::getQualityFromCoherence(dCoherence, static_cast<int>(times.size())), 0.9) << dBpm;
    }
}

TEST(BPMRecog, RegularBeatsComeOutJustBelowTheirTempo)
{
    double dCoherence = 0.0;
    const double dBpm = BPMRecog::recognizeBPM(regularBeats(500.0, 200), 40.0, 250.0, dCoherence);
    EXPECT_LT(dBpm, 120.0);
    EXPECT_GT(dBpm, 119.99);
    EXPECT_DOUBLE_EQ(0.99, BPMRecog::getQualityFromCoherence(dCoherence, 200));
}

TEST(BPMRecog, EvenlySpacedBeatsKeepTheirTempoNotAMultiple)
{
    // Double and triple tempo fold these beats just as coherently; they must not win.
    for (double dBpm : {70.0, 100.0, 80.0})
    {
        double dCoherence = 0.0;
        EXPECT_NEAR(dBpm, BPMRecog::recognizeBPM(regularBeats(60000.0 / dBpm, 150), 40.0, 250.0, dCoherence),
                    0.01)
            << dBpm;
    }
}

TEST(BPMRecog, HarmonicCandidatesStayInRange)
{
    // Beats every 300 ms (200 BPM): doubling would leave the range, halving loses
    // coherence, so the tempo stands.
    double dCoherence = 0.0;
    const double dBpm = BPMRecog::recognizeBPM(regularBeats(300.0, 200), 40.0, 250.0, dCoherence);
    EXPECT_NEAR(200.0, dBpm, 0.1);
}

TEST(BPMRecog, WeakCoherenceLetsASlowerRelativeReplaceTheTempo)
{
    // With four beats every coherence lies within 0.1 of the best, so each slower
    // relative in range replaces the result in turn; none falls below the range.
    for (double dInterval : {400.0, 500.0, 600.0})
    {
        double dCoherence = 0.0;
        const double dBpm = BPMRecog::recognizeBPM(regularBeats(dInterval, 4), 40.0, 250.0, dCoherence);
        EXPECT_LT(dBpm, 0.75 * 60000.0 / dInterval) << dInterval;
        EXPECT_GE(dBpm, 40.0) << dInterval;
        EXPECT_LT(dCoherence, 0.1) << dInterval;
    }
}

TEST(BPMRecog, CoherenceRefinesTouchingTopBinsAcrossTheWrap)
{
    // Half the beats just below a period boundary, half just above it: the two top
    // bins are the last and the first, and the second pass gathers them into one.
    std::vector<double> times;
    for (int i = 0; i < 20; ++i)
        times.push_back(i * 100.0 + (i % 2 ? 0.2 : -0.2) + 100.0);
    Histogram<double> plain(8), refined(8);
    const float fPlain = Coherence<double>::computeCoherence(100.0, 0.0, times, 0, -1, plain, false);
    const float fRefined = Coherence<double>::computeCoherence(100.0, 0.0, times, 0, -1, refined, true);
    EXPECT_GT(fRefined, fPlain);
    // All 20 in one bin of 8: variance (20 - 2.5)^2/8 + 7 * 2.5^2/8, plus 0.01.
    EXPECT_NEAR((17.5 * 17.5 + 7 * 2.5 * 2.5) / 8 + 0.01, fRefined, 1e-4);
}

TEST(BPMRecog, WindowSizeAndRounding)
{
    const std::vector<double> times = regularBeats(1000.0, 10);
    EXPECT_EQ(6, BPMRecog::getEventCount(times, 2, 5000.0));
    EXPECT_EQ(1, BPMRecog::getEventCount(times, 9, 5000.0));
    EXPECT_EQ(0, BPMRecog::getEventCount(times, 10, 5000.0));
    EXPECT_DOUBLE_EQ(120.0, BPMRecog::round(119.99951, 3));
    EXPECT_DOUBLE_EQ(0.5, BPMRecog::getQualityFromCoherence(1000.0, 0));
    EXPECT_DOUBLE_EQ(0.5 + 0.49 * 0.75, BPMRecog::getQualityFromCoherence(0.25, 10));
}
