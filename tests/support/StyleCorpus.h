// A corpus of styles whose tempo is easy to get wrong by a fixed ratio, synthesised with the music
// corpus's instruments (tests/support/MusicCorpus.h):
// - four on the floor, 115-135 BPM: a kick on every beat and a bass note on every off-beat, 0 to
//   +6 dB against the kick in the low band (the eighths then repeat as well at two half-beats as
//   at three), or a held bass pumped by a side-chain; claps on 2 and 4 or none; closed or open
//   hats, on the off-beats or on swung sixteenths (swing 0 to 0.66);
// - half-time drum and bass, 170-178 BPM: a kick and one snare a bar, a ride on the eighths, and
//   four bars without drums every sixteen;
// - one-drop reggae, 65-85 BPM: kick and rim on the third beat only, off-beat chord skanks;
// - swung hip-hop, 80-100 BPM: swing 0.25 to 0.6, ghost notes;
// - ballads without drums, 60-80 BPM: a pad, a bass note on the first and third beats and a
//   plucked arpeggio on the eighths;
// - pop-rock, 100-150 BPM: kick on 1 and 3 (and the and of 3), snare on 2 and 4, hats or a ride
//   on the eighths, an eighth-note bass, a tom fill every fourth bar;
// - straight hip-hop, 85-100 BPM: a boom-bap kick, snare on 2 and 4, hats on the eighths;
// - two-step drum and bass, 170-178 BPM: kicks on 1 and the and of 3, snare on 2 and 4 with
//   ghost notes, hats on the eighths, four bars without drums every sixteen.
// Every fifth track with drums starts with sixteen bars without them; a fifth of the tracks are
// low-passed (no hats left), another fifth carries noise; some are mastered quietly. In the
// one-drop and the last three styles one more fifth is dark: low-passed at 1.2-2 kHz (the one-drop
// without any hats), every second of them also noisy and quiet. The tracks
// are a function of their index alone: the same index gives the same samples on every run. Header
// only: the tempo benchmark scores the whole corpus, the analysis tests a few tracks of each style.
#pragma once

#include "tests/support/MusicCorpus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace stylecorpus
{

struct Track
{
    std::string name, style;
    double bpm = 0.0;
    std::vector<float> left, right;
};

struct Style
{
    const char* name;
    int count; // tracks of this style in the full corpus
    double minBpm, maxBpm;
};

inline const std::vector<Style>& styles()
{
    static const std::vector<Style> s = {
        {"fourfloor", 130, 115, 135}, {"dnb_halftime", 40, 170, 178}, {"onedrop", 40, 65, 85},
        {"hiphop_swung", 50, 80, 100}, {"ballad", 40, 60, 80}, {"poprock", 40, 100, 150},
        {"hiphop", 40, 85, 100}, {"dnb", 40, 170, 178},
    };
    return s;
}

inline int size()
{
    int n = 0;
    for (const Style& s : styles())
        n += s.count;
    return n;
}

namespace detail
{
using musiccorpus::detail::Biquad;
using musiccorpus::detail::noteHz;
using musiccorpus::detail::Synth;

// A plucked note: a few decaying harmonics, brighter at the start.
inline void pluck(std::vector<float>& out, size_t at, double seconds, double level, double freq, double rate)
{
    const size_t n = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < n && at + i < out.size(); ++i)
    {
        const double t = i / rate;
        double x = 0.0;
        for (int h = 1; h <= 4; ++h)
            x += std::sin(2.0 * M_PI * freq * h * t) * std::exp(-t * (2.0 + 3.0 * h)) / h;
        out[at + i] += static_cast<float>(level * std::min(1.0, t / 0.003) * x);
    }
}

// The largest 10 ms mean square of a sound below 150 Hz: how loud the low band hears it.
inline double lowBandPeak(const std::vector<float>& sound, double rate)
{
    Biquad a = Biquad::make(0, 150.0, 0.7, rate), b = Biquad::make(0, 150.0, 0.7, rate);
    const double smooth = std::exp(-1.0 / (0.01 * rate));
    double envelope = 0.0, peak = 0.0;
    for (float x : sound)
    {
        const double y = b.run(a.run(x));
        envelope = smooth * envelope + (1.0 - smooth) * y * y;
        peak = std::max(peak, envelope);
    }
    return peak;
}

// The bass level at which a bass note of `frames` at `freq` is as loud in the low band as a kick
// of level 1.
inline double bassMatchingKick(size_t frames, double freq, double rate)
{
    std::vector<float> kick(static_cast<size_t>(0.5 * rate)), bass(frames + static_cast<size_t>(0.1 * rate));
    Synth(kick, rate, 1).kick(0, 1.0);
    Synth(bass, rate, 2).bass(0, frames, 1.0, freq);
    return std::sqrt(lowBandPeak(kick, rate) / std::max(lowBandPeak(bass, rate), 1e-12));
}

inline std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
} // namespace detail

// Track k of the corpus (0 to size() - 1), `seconds` of music after its intro. Smoke runs take
// short tracks; the intro of sixteen bars comes on top.
inline Track make(int k, double seconds, double rate = 44100.0)
{
    using namespace detail;
    int index = k, styleIndex = 0;
    while (index >= styles()[static_cast<size_t>(styleIndex)].count)
        index -= styles()[static_cast<size_t>(styleIndex++)].count;
    const Style& style = styles()[static_cast<size_t>(styleIndex)];
    const std::string kind = style.name;
    std::mt19937 random(static_cast<unsigned>(90001 + 7919 * k));
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    Track t;
    t.style = kind;
    // Tempi spread evenly over the style's range, in an order that mixes them with the variants.
    const double spread = std::fmod(0.5 + index * 0.618034, 1.0);
    t.bpm = std::round((style.minBpm + (style.maxBpm - style.minBpm) * spread) * 100.0) / 100.0;
    const bool drums = kind != "ballad";
    const bool intro = drums && index % 5 == 4;
    const bool lowPassed = index % 5 == 1;
    const bool dark = (kind == "onedrop" || styleIndex >= 5) && index % 5 == 3;
    const bool noisy = index % 5 == 2 || (dark && index % 10 == 8);
    const bool quiet = index % 7 == 3 || (dark && index % 10 == 8);
    const double step = 60.0 * rate / t.bpm / 4.0; // frames per sixteenth
    const int introBars = intro ? 16 : 0;
    const size_t n = static_cast<size_t>(seconds * rate + introBars * 16 * step);
    std::vector<float> mono(n, 0.0f), bassBus(n, 0.0f);
    Synth synth(mono, rate, static_cast<unsigned>(17000 + k));
    Synth bassSynth(bassBus, rate, static_cast<unsigned>(27000 + k));
    std::normal_distribution<double> jitter(0.0, 0.002 * rate);
    const int key = static_cast<int>(unit(random) * 7.0) - 3;
    const int roots[] = {0, -4, 3, -2};
    const bool minorThird[] = {true, false, false, false};

    // The style's variant.
    double swing = 0.0, bassDb = 0.0;
    bool pump = false, claps = false, openHats = false, sixteenths = false;
    std::string variant;
    if (kind == "fourfloor")
    {
        bassDb = 6.0 * unit(random);
        pump = index % 4 == 3;
        claps = index % 2 == 0;
        openHats = index % 3 == 0;
        sixteenths = index % 3 == 1;
        swing = sixteenths ? 0.66 * unit(random) : 0.0;
        variant = pump ? "_pump" : "_bass" + fixed(bassDb, 1) + "dB";
        variant += std::string(claps ? "_clap" : "") + (openHats ? "_open" : "") +
                   (sixteenths ? "_swing" + fixed(swing, 2) : "");
    }
    else if (kind == "hiphop_swung")
    {
        swing = 0.25 + 0.35 * unit(random);
        variant = "_swing" + fixed(swing, 2);
    }
    else if (kind == "onedrop")
        swing = 0.16;
    t.name = kind + "_" + fixed(t.bpm, 2) + variant + (intro ? "_intro" : "") + (lowPassed ? "_lowpass" : "") +
             (dark ? "_dark" : "") + (noisy ? "_noise" : "") + (quiet ? "_quiet" : "");

    const double kickBass = bassMatchingKick(static_cast<size_t>(1.6 * step), noteHz(key - 36), rate);
    std::vector<double> kicks; // kick times, for the side-chain
    for (int s = 0;; ++s)
    {
        const int i = s % 16, bar = s / 16;
        const double exact = s * step + ((i % 2 == 1) ? swing * step : 0.0);
        if (exact >= static_cast<double>(n))
            break;
        const auto human = [&](double spread) {
            return static_cast<size_t>(std::max(0.0, exact + spread * jitter(random)));
        };
        const double velocity = 0.85 + 0.15 * unit(random);
        const int root = key + roots[bar % 4];
        const double chord[3] = {noteHz(root - 12), noteHz(root - 12 + (minorThird[bar % 4] ? 3 : 4)),
                                 noteHz(root - 12 + 7)};
        const double bassHz = noteHz(root - 36);
        const bool drumsNow =
            drums && bar >= introBars && !((kind == "dnb_halftime" || kind == "dnb") && bar % 16 >= 12);

        if (kind == "fourfloor")
        {
            if (i == 0)
                synth.chord(human(0.5), static_cast<size_t>(16 * step * 0.95), 0.25 * velocity, chord, true);
            if (pump && i == 0 && bar >= introBars / 2)
                bassSynth.bass(static_cast<size_t>(exact), static_cast<size_t>(16 * step), 0.5, bassHz);
            else if (!pump && i % 4 == 2 && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>(1.6 * step), 0.9 * kickBass * std::pow(10.0, bassDb / 20.0),
                               bassHz);
            if (!drumsNow)
                continue;
            if (i % 4 == 0)
            {
                synth.kick(human(0.5), 0.9 * velocity);
                kicks.push_back(exact);
            }
            if (claps && (i == 4 || i == 12))
                synth.clap(human(1.0), 0.5 * velocity);
            if (i % 4 == 2)
                synth.metal(human(1.0), 0.2 * velocity, openHats ? 0.15 : 0.03, 7000.0);
            else if (sixteenths)
                synth.metal(human(1.0), (i % 2 ? 0.08 : 0.12) * velocity, 0.025, 7000.0);
        }
        else if (kind == "dnb_halftime")
        {
            if (i == 0 && bar % 2 == 0)
                synth.chord(human(0.5), static_cast<size_t>(32 * step * 0.95), 0.3 * velocity, chord, true);
            if ((i == 0 || i == 14) && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>((i == 0 ? 10 : 2) * step), 0.5 * velocity, bassHz);
            if (!drumsNow)
                continue;
            if (i == 0 || i == 10)
                synth.kick(human(1.0), 0.9 * velocity);
            if (i == 8)
                synth.snare(human(1.0), 0.6 * velocity);
            if (i % 2 == 0)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.16 : 0.11) * velocity, 0.25, 5000.0);
        }
        else if (kind == "onedrop")
        {
            if (i % 4 == 2)
                synth.chord(human(0.5), static_cast<size_t>(1.2 * step), 0.3 * velocity, chord, false);
            if ((i == 0 || i == 6 || i == 10) && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>((i == 0 ? 4 : 3) * step), 0.5 * velocity,
                               i == 10 ? bassHz * 1.5 : bassHz);
            if (!drumsNow)
                continue;
            if (i == 8)
            {
                synth.kick(human(1.0), 0.9 * velocity);
                synth.rim(human(1.0), 0.4 * velocity);
            }
            if (i % 2 == 0 && !dark)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.14 : 0.1) * velocity, 0.03, 7000.0);
        }
        else if (kind == "poprock")
        {
            if (i % 4 == 0)
                synth.chord(human(0.5), static_cast<size_t>(3.6 * step), 0.22 * velocity, chord, false);
            if (i % 2 == 0 && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>(1.6 * step), 0.45 * velocity, bassHz);
            if (!drumsNow)
                continue;
            if (bar % 4 == 3 && i >= 12)
            {
                synth.tom(human(1.0), 0.5 * velocity, 180.0 - 25.0 * (i - 12));
                continue;
            }
            if (i == 0 || i == 8 || i == 10)
                synth.kick(human(1.0), 0.9 * velocity);
            if (i == 4 || i == 12)
                synth.snare(human(1.0), 0.6 * velocity);
            if (i % 2 == 0)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.15 : 0.1) * velocity, index % 3 == 0 ? 0.2 : 0.04,
                            index % 3 == 0 ? 5000.0 : 7000.0);
            if (i == 0 && bar % 8 == 0)
                synth.crash(human(1.0), 0.3 * velocity);
        }
        else if (kind == "hiphop")
        {
            if (i == 0)
                synth.chord(human(0.5), static_cast<size_t>(16 * step * 0.95), 0.3 * velocity, chord, true);
            if ((i == 0 || i == 7 || i == 10) && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>(3 * step), 0.5 * velocity, bassHz);
            if (!drumsNow)
                continue;
            static const char* kicks[] = {"x.........x.....", "x......x..x.....", "x.x.......x..x.."};
            if (kicks[index % 3][i] == 'x')
                synth.kick(human(1.0), 0.9 * velocity);
            if (i == 4 || i == 12)
                synth.snare(human(1.0), 0.55 * velocity);
            if (i % 2 == 0)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.14 : 0.1) * velocity, 0.03, 7000.0);
        }
        else if (kind == "dnb")
        {
            if (i == 0 && bar % 2 == 0)
                synth.chord(human(0.5), static_cast<size_t>(32 * step * 0.95), 0.3 * velocity, chord, true);
            if ((i == 0 || i == 10) && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>(6 * step), 0.5 * velocity, bassHz);
            if (!drumsNow)
                continue;
            if (i == 0 || i == 10)
                synth.kick(human(1.0), 0.9 * velocity);
            if (i == 4 || i == 12)
                synth.snare(human(1.0), 0.6 * velocity);
            if (i == 7 || i == 9 || i == 15)
                synth.snare(human(1.0), 0.12 * velocity);
            if (i % 2 == 0)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.14 : 0.1) * velocity, index % 2 ? 0.25 : 0.03,
                            index % 2 ? 5000.0 : 7000.0);
        }
        else if (kind == "hiphop_swung")
        {
            if (i == 0)
                synth.chord(human(0.5), static_cast<size_t>(16 * step * 0.95), 0.3 * velocity, chord, true);
            if ((i == 0 || i == 6 || i == 10) && bar >= introBars / 2)
                bassSynth.bass(human(0.5), static_cast<size_t>(3 * step), 0.5 * velocity, bassHz);
            if (!drumsNow)
                continue;
            static const char* kick = "x.....x...x..x..";
            static const char* snare = "....x..g....x..g";
            if (kick[i] == 'x')
                synth.kick(human(1.0), 0.9 * velocity);
            if (snare[i] != '.')
                synth.snare(human(1.0), (snare[i] == 'x' ? 0.55 : 0.12) * velocity);
            if (i % 2 == 0 || index % 2 == 0)
                synth.metal(human(1.0), (i % 4 == 0 ? 0.15 : i % 2 == 0 ? 0.12 : 0.08) * velocity, 0.03, 7000.0);
        }
        else // ballad
        {
            if (i == 0)
                synth.chord(human(0.3), static_cast<size_t>(16 * step * 0.95), 0.3 * velocity, chord, true);
            if (i % 8 == 0)
                bassSynth.bass(human(0.3), static_cast<size_t>(7.5 * step), 0.45 * velocity, bassHz);
            if (i % 2 == 0)
            {
                // Up the chord and its octave and down again, the beat a little louder.
                static const int order[] = {0, 1, 2, 3, 2, 1, 0, 1};
                const int note = order[(i / 2) % 8];
                const double freq = note == 3 ? 2.0 * chord[0] : 2.0 * chord[note];
                pluck(mono, human(0.5), 0.6, (i % 4 == 0 ? 0.22 : 0.16) * velocity, freq, rate);
            }
        }
    }
    if (pump)
    {
        // The side-chain: the bass ducks under each kick and swells back over the beat.
        size_t next = 0;
        double last = -1e9;
        for (size_t i = 0; i < n; ++i)
        {
            while (next < kicks.size() && kicks[next] <= static_cast<double>(i))
                last = kicks[next++];
            const double since = (static_cast<double>(i) - last) / (4.0 * step);
            const double gain = since < 0.0 || since > 1.0 ? 1.0 : std::pow(std::sin(0.5 * M_PI * since), 2.0);
            bassBus[i] *= static_cast<float>(gain);
        }
    }
    for (size_t i = 0; i < n; ++i)
        mono[i] += bassBus[i];

    if (lowPassed)
    {
        const double cutoff = 250.0 + 350.0 * unit(random);
        Biquad a = Biquad::make(0, cutoff, 0.7, rate), b = Biquad::make(0, cutoff, 0.7, rate);
        for (float& x : mono)
            x = static_cast<float>(b.run(a.run(x)));
    }
    if (dark)
    {
        const double cutoff = 1200.0 + 800.0 * unit(random);
        Biquad a = Biquad::make(0, cutoff, 0.7, rate), b = Biquad::make(0, cutoff, 0.7, rate);
        for (float& x : mono)
            x = static_cast<float>(b.run(a.run(x)));
    }
    float peak = 1e-9f;
    for (float x : mono)
        peak = std::max(peak, std::fabs(x));
    if (noisy)
    {
        // Hiss 20 to 30 dB under the peak.
        const double level = peak * std::pow(10.0, -(20.0 + 10.0 * unit(random)) / 20.0);
        for (float& x : mono)
            x += static_cast<float>(level * (2.0 * unit(random) - 1.0));
        for (float x : mono)
            peak = std::max(peak, std::fabs(x));
    }
    if (!quiet)
    {
        for (float& x : mono)
            x = std::tanh(2.0f * x / peak);
        peak = 1e-9f;
        for (float x : mono)
            peak = std::max(peak, std::fabs(x));
    }
    const float target = quiet ? 0.158f : 0.966f;
    for (float& x : mono)
        x *= target / peak;
    t.left = mono;
    t.right = std::move(mono);
    return t;
}

inline bool writeWav(const std::string& path, const Track& t)
{
    musiccorpus::Track m;
    m.left = t.left;
    m.right = t.right;
    return musiccorpus::writeWav(path, m);
}

} // namespace stylecorpus
