// The tempo of a whole track from its onset strength: a spectral flux over three bands (kick,
// snare and chords, hats), folded by autocorrelation, each candidate beat period scored by how
// well its first four multiples repeat (a comb over the bar) and weighted by a tempo prior, a
// log-normal curve centred on 100 BPM. The comb alone favours ever slower periods (a bar repeats
// at least as well as a beat); the prior settles the metrical level where listeners tap, except
// that a beat of three steps of an even pulse (a kick and an off-beat bass alike) never wins on
// the prior alone over a beat of two or four: the listener hears the kick.
//
// Coarse: the period is good to about a tenth of a BPM. The track analyser uses it to choose the
// metrical level of the onset-coherence search's finer result.
//
// Used by one thread at a time (the analyser's); reset sizes nothing in advance. The band energies
// grow with the track, about 7 MB an hour, and give way to the onset functions, as large, at finish.
#pragma once

#include <array>
#include <vector>

class OnsetTempo
{
public:
    // Starts a track at this rate.
    void reset(double sampleRate);
    // Frames of the track in order, left and right summed, at the track's own level.
    void process(const float* left, const float* right, int count);
    // After the last frame: the onsets are measured with the track scaled by gain (brought to full
    // scale, a level known only once the whole track has been heard). The queries below read them.
    void finish(float gain);
    // The beat tempo in BPM between minBpm and maxBpm, or 0 when the track has too few onsets.
    double estimate(double minBpm, double maxBpm) const;
    // How well the onsets repeat at this tempo's beat and its first multiples (the comb without
    // the prior): 0 to 1.
    double comb(double bpm) const;
    // The tempo of the beat near this coarse one (within 1 %), to a hundredth of a BPM or better.
    double refine(double bpm) const;
    // How sure a beat at this tempo is against the beats a steady pulse cannot tell from it, two
    // thirds and three halves of it: 0 where one of them repeats as well, 1 where both repeat
    // clearly worse.
    double certainty(double bpm) const;
    // The share of the kick band's onset strength half a beat away from its strongest phase at
    // this (precise) tempo: near 0 where every kick falls on the beat, near a half where the kicks
    // fall as often between the beats as on them.
    double kicksOffTheBeat(double bpm) const { return offTheBeat(m_kicks, bpm, 0.0); }
    // The same share for the kick hits alone, the onsets two standard deviations above the band's
    // mean: a bass note's slow swell, spread over the phase, leaves near 0 where it keeps to the
    // beats; a kick drum on the off-beat stands out.
    double kickHitsOffTheBeat(double bpm) const { return offTheBeat(m_kicks, bpm, 2.0); }
    // The same share for the hat band's onset strength: near a half where the hats play the
    // eighths of this tempo, near 0 where they keep to its beats (or only to its off-beats), 0
    // where the band has no hats at all.
    double hatsOffTheBeat(double bpm) const { return m_hatsHeard ? offTheBeat(m_hats, bpm, 0.0) : 0.0; }

    // How well the kick band's onsets repeat one beat of this tempo later: their autocorrelation
    // there against their spread, near 1 where the kick pattern repeats every beat, near 0 where it
    // runs over several beats unlike each other.
    double kicksRepeat(double bpm) const;

    double getFrameRate() const { return m_sampleRate / m_hop; }
    const std::vector<float>& getOnsets() const { return m_onsets; }

private:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double run(double x);
    };
    struct Band
    {
        Section first, second;
        double envelope = 0.0, weight = 1.0;
    };
    static constexpr int c_bands = 3;

    // The share of the onsets' strength above their mean and this many standard deviations.
    double offTheBeat(const std::vector<float>& onsets, double bpm, double spreads) const;
    // Onset strength less its mean, smoothed over a few frames.
    static std::vector<double> smoothed(const std::vector<float>& onsets);
    // How well a smoothed onset curve repeats at the lag's first multiples: the mean of its
    // autocorrelation there (the best within a frame of each) over its zero lag.
    static double repeats(const std::vector<double>& centred, double lag, int multiples);

    double m_sampleRate = 44100.0;
    int m_hop = 256;
    int m_count = 0;
    double m_smooth = 0.0;
    Band m_bands[c_bands];
    // Each band's energy at the end of every frame, until finish.
    std::vector<std::array<float, c_bands>> m_energies;
    std::vector<float> m_onsets;
    std::vector<float> m_kicks; // the kick band's own onset strength
    std::vector<float> m_hats;  // the hat band's
    bool m_hatsHeard = false;
};
