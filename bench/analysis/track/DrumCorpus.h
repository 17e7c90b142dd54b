// A corpus of synthesised drum tracks for judging tempo detection: several styles (four to the
// floor, techno, hip-hop with swing, breakbeat, rock, one-drop, two-step), steady tempi from 70 to
// 180 BPM, some with swing or syncopation, some mastered quietly, some with a quiet intro.
#pragma once

#include "tests/support/MusicCorpus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace drumcorpus
{

struct Style
{
    const char* name;
    double minBpm, maxBpm;
    const char* kick;  // 16 steps a bar: 'x' hit, '.' rest
    const char* snare; // 'x' hit, 'g' ghost note
    const char* hat;   // 'x' closed, 'o' open
    double swing;      // delay of every second 16th, in 16ths
};

inline const std::vector<Style>& styles()
{
    static const std::vector<Style> s = {
        {"house", 118, 130, "x...x...x...x...", "....x.......x...", "..o...o...o...o.", 0.0},
        {"techno", 125, 145, "x...x...x...x...", "................", ".x.x.x.x.x.x.x.x", 0.0},
        {"hiphop", 70, 100, "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", 0.3},
        {"breakbeat", 150, 180, "x.........x.....", "....x..g.g..x...", "x.x.x.x.x.x.x.x.", 0.0},
        {"rock", 90, 160, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", 0.0},
        {"onedrop", 70, 95, "........x.......", "........x.......", "x.x.x.x.x.x.x.x.", 0.2},
        {"twostep", 128, 140, "x......x..x.....", "....x..g....x...", "x.x.x.x.x.x.x.x.", 0.25},
    };
    return s;
}

using musiccorpus::Track;
using musiccorpus::writeWav;

namespace detail
{
inline void kick(std::vector<float>& out, size_t at, double level, double rate)
{
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.25 * rate) && at + i < out.size(); ++i)
    {
        const double t = i / rate;
        phase += 2.0 * M_PI * (50.0 + 100.0 * std::exp(-t / 0.025)) / rate;
        out[at + i] += static_cast<float>(level * std::exp(-t / 0.09) * std::sin(phase));
    }
}

inline void snare(std::vector<float>& out, size_t at, double level, double rate, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (size_t i = 0; i < static_cast<size_t>(0.18 * rate) && at + i < out.size(); ++i)
    {
        const double t = i / rate;
        const double body = std::sin(2.0 * M_PI * 190.0 * t) * std::exp(-t / 0.03);
        out[at + i] += static_cast<float>(level * (0.5 * body + 0.6 * noise(random) * std::exp(-t / 0.05)));
    }
}

inline void hat(std::vector<float>& out, size_t at, double level, double rate, bool open, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double decay = open ? 0.12 : 0.025;
    double previous = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(4 * decay * rate) && at + i < out.size(); ++i)
    {
        const double x = noise(random);
        const double high = x - previous; // a crude high pass: hats carry no low end
        previous = x;
        out[at + i] += static_cast<float>(level * 0.5 * high * std::exp(-(i / rate) / decay));
    }
}
} // namespace detail

// Track k of the corpus: style k mod the style count, the tempo spread over the style's range;
// every third track mastered at -9 dBFS, every fourth with eight bars of quiet hats first.
inline Track make(int k, int perStyle, double seconds, double rate = 44100.0)
{
    const auto& all = styles();
    const Style& style = all[static_cast<size_t>(k) % all.size()];
    const int variant = k / static_cast<int>(all.size());
    std::mt19937 random(static_cast<unsigned>(1000 + k));
    Track t;
    const double span = style.maxBpm - style.minBpm;
    t.bpm = std::round((style.minBpm + span * (variant + 0.37) / std::max(perStyle, 1)) * 100.0) / 100.0;
    const bool quietMaster = k % 3 == 2;
    const bool quietIntro = k % 4 == 3;
    t.name = std::string(style.name) + "_" + std::to_string(t.bpm) + (quietMaster ? "_quiet" : "") +
             (quietIntro ? "_intro" : "");
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<float> mono(n, 0.0f);
    const double step = 60.0 * rate / t.bpm / 4.0; // samples per 16th
    const int introSteps = quietIntro ? 8 * 16 : 0;
    for (int s = 0;; ++s)
    {
        const double swingShift = (s % 2 == 1) ? style.swing * step : 0.0;
        const size_t at = static_cast<size_t>(s * step + swingShift);
        if (at >= n)
            break;
        const int i = s % 16;
        const double velocity = 0.85 + 0.15 * std::uniform_real_distribution<double>(0.0, 1.0)(random);
        if (s < introSteps)
        {
            if (style.hat[i] != '.')
                detail::hat(mono, at, 0.05 * velocity, rate, style.hat[i] == 'o', random);
            continue;
        }
        if (style.kick[i] == 'x')
            detail::kick(mono, at, 0.9 * velocity, rate);
        if (style.snare[i] == 'x')
            detail::snare(mono, at, 0.6 * velocity, rate, random);
        else if (style.snare[i] == 'g')
            detail::snare(mono, at, 0.15 * velocity, rate, random);
        if (style.hat[i] != '.')
            detail::hat(mono, at, 0.3 * velocity, rate, style.hat[i] == 'o', random);
    }
    float peak = 1e-9f;
    for (float x : mono)
        peak = std::max(peak, std::fabs(x));
    const float target = quietMaster ? 0.355f : 0.95f; // -9 dBFS or nearly full scale
    for (float& x : mono)
        x *= target / peak;
    t.left = mono;
    t.right = mono;
    return t;
}

} // namespace drumcorpus
