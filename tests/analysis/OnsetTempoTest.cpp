// The onset strength's tempo on music-like tracks: the beat, not its eighths or its bar, at any
// master level; nothing from silence or from a track too short to hold four bars. Where the kicks
// and the hats fall against the beat.
#include "analysis/OnsetTempo.h"

#include "tests/support/MusicCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

void feed(OnsetTempo& tempo, const std::vector<float>& left, const std::vector<float>& right, float gain)
{
    tempo.reset(44100.0);
    for (size_t at = 0; at < left.size(); at += 512)
    {
        const int count = static_cast<int>(std::min<size_t>(512, left.size() - at));
        tempo.process(left.data() + at, right.data() + at, count);
    }
    tempo.finish(gain);
}

double tempoOf(const std::vector<float>& left, const std::vector<float>& right, float gain)
{
    OnsetTempo tempo;
    feed(tempo, left, right, gain);
    return tempo.estimate(40.0, 250.0);
}

TEST(OnsetTempoTest, MusicLikeTracksReadAtTheirBeat)
{
    // Track k of a corpus with four tracks a style: hip-hop with and without a backbeat, pop-rock
    // with fills, a ballad and a quietly mastered house track.
    for (const int k : {0, 10, 2, 21, 6, 16})
    {
        const musiccorpus::Track t = musiccorpus::make(k, 4, 20.0);
        float peak = 0.0f;
        for (float x : t.left)
            peak = std::max(peak, std::fabs(x));
        const double found = tempoOf(t.left, t.right, 1.0f / peak);
        EXPECT_NEAR(found, t.bpm, 0.01 * t.bpm) << t.name;
        // The same track 20 dB down, brought back by the gain, reads the same.
        std::vector<float> left = t.left, right = t.right;
        for (float& x : left)
            x *= 0.1f;
        for (float& x : right)
            x *= 0.1f;
        EXPECT_NEAR(tempoOf(left, right, 10.0f / peak), found, 0.1) << t.name;
    }
}

TEST(OnsetTempoTest, KicksAndHatsFallOnOrBetweenTheBeatsOfATempo)
{
    // Kicks: drum and bass at its tempo has one on the one and one on the and of three; hip-hop and
    // house at twice theirs have theirs on beats and eighths, which fall on its beats.
    // Hats: hip-hop's play the eighths of its tempo; drum and bass's ride plays the sixteenths of
    // its half-time reading; a ballad's hats on its eighths are the beats of its double.
    using Share = double (OnsetTempo::*)(double) const;
    struct Case
    {
        Share share;
        int k;
        double factor;
        double low, high;
    };
    const Share kicks = &OnsetTempo::kicksOffTheBeat, hats = &OnsetTempo::hatsOffTheBeat;
    const Case cases[] = {{kicks, 4, 1.0, 0.25, 0.5}, {kicks, 0, 2.0, 0.0, 0.17}, {kicks, 7, 2.0, 0.0, 0.1},
                          {hats, 0, 1.0, 0.3, 0.5},   {hats, 4, 0.5, 0.12, 0.3},  {hats, 6, 2.0, 0.0, 0.06}};
    for (const Case& c : cases)
    {
        const musiccorpus::Track t = musiccorpus::make(c.k, 4, 20.0);
        OnsetTempo tempo;
        feed(tempo, t.left, t.right, 1.0f);
        const double share = (tempo.*c.share)(c.factor * t.bpm);
        SCOPED_TRACE(std::string(c.share == kicks ? "kicks " : "hats ") + t.name);
        EXPECT_GE(share, c.low);
        EXPECT_LE(share, c.high);
    }
    OnsetTempo empty;
    empty.reset(44100.0);
    empty.finish(1.0f);
    EXPECT_EQ(empty.kicksOffTheBeat(120.0), 0.0);
    EXPECT_EQ(empty.hatsOffTheBeat(120.0), 0.0);
}

TEST(OnsetTempoTest, ABeatRepeatsAsWellAsItsHalfOnAClickAndBetterOnAGroove)
{
    // A click at 171 BPM repeats at its beat as well as at every second beat: only the prior
    // would take the slower level. A one-drop's onsets repeat better at its bar-long drop.
    std::vector<float> click(44100 * 20, 0.0f);
    const double period = 44100.0 * 60.0 / 171.0;
    for (double at = 0.0; at + 220 < click.size(); at += period)
        for (int i = 0; i < 220; ++i)
            click[static_cast<size_t>(at) + static_cast<size_t>(i)] = (i % 20 < 10) ? 0.5f : -0.5f;
    OnsetTempo tempo;
    feed(tempo, click, click, 1.0f);
    EXPECT_NEAR(tempo.comb(171.0 / 2), tempo.comb(171.0), 0.02);
    EXPECT_GT(tempo.comb(171.0), 0.5);
    const musiccorpus::Track t = musiccorpus::make(5, 4, 20.0);
    feed(tempo, t.left, t.right, 1.0f);
    EXPECT_GT(tempo.comb(t.bpm), 1.05 * tempo.comb(2.0 * t.bpm)) << t.name;
    EXPECT_EQ(tempo.comb(0.0), 0.0);
}

TEST(OnsetTempoTest, AnEvenPulseReadsAtTwoOfItsStepsAndIsUnsure)
{
    // Low thumps on every eighth of 124 BPM: the onsets repeat at two, three and four eighths
    // alike; three are nearest the prior's centre (82.67 BPM), but a beat of two is taken, and
    // neither it nor two thirds of it is sure. Whatever the pulse's phase against the onset frames
    // (an MP3 decoder's delay moves it), the reading is the same, to a hundredth of a BPM.
    const double eighth = 44100.0 * 60.0 / 124.0 / 2.0;
    for (const double delay : {0.0, 1105.0, 77.0})
    {
        std::vector<float> pulse(44100 * 30, 0.0f);
        for (double at = delay; at + 11025 < static_cast<double>(pulse.size()); at += eighth)
            for (int i = 0; i < 11025; ++i)
                pulse[static_cast<size_t>(at) + static_cast<size_t>(i)] +=
                    static_cast<float>(0.5 * std::sin(2.0 * M_PI * 55.0 * i / 44100.0) * std::exp(-i / 2000.0));
        OnsetTempo tempo;
        feed(tempo, pulse, pulse, 1.0f);
        const double found = tempo.estimate(40.0, 250.0);
        EXPECT_NEAR(found, 124.0, 0.5) << "delay " << delay;
        EXPECT_NEAR(tempo.refine(found), 124.0, 0.01) << "delay " << delay;
        EXPECT_LT(tempo.certainty(124.0), 0.2) << "delay " << delay;
        EXPECT_LT(tempo.certainty(124.0 * 2.0 / 3.0), 0.2) << "delay " << delay;
    }
    // A backbeat groove repeats clearly worse at two thirds or three halves of its tempo.
    const musiccorpus::Track t = musiccorpus::make(0, 4, 20.0);
    OnsetTempo tempo;
    feed(tempo, t.left, t.right, 1.0f);
    EXPECT_GT(tempo.certainty(t.bpm), 0.6) << t.name;
}

TEST(OnsetTempoTest, SilenceAndShortTracksHaveNoTempo)
{
    const std::vector<float> silence(44100 * 20, 0.0f);
    EXPECT_EQ(tempoOf(silence, silence, 1.0f), 0.0);
    const musiccorpus::Track t = musiccorpus::make(0, 4, 4.0);
    EXPECT_EQ(tempoOf(t.left, t.right, 1.0f), 0.0);
    OnsetTempo tempo;
    tempo.reset(44100.0);
    tempo.finish(1.0f);
    EXPECT_EQ(tempo.estimate(120.0, 100.0), 0.0); // an empty range
}

} // namespace
