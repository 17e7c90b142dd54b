// Synthesised tracks that sound like music rather than click tracks, for judging tempo detection:
// a drum kit (kick with a pitch drop and a beater click, snare with body and wires, clap, closed
// and open hats, ride, toms, crash, rim), a bass line, chords (pads, stabs or a piano-like
// decay), fills, humanised timing and velocities, intros without drums, loud masters driven into
// a soft clipper and quiet ones peaking at -16 dBFS. Header only: the tests and the benchmarks
// both make their fixtures with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace musiccorpus
{

// One bar of 16 steps per voice: 'x' a hit, 'g' a ghost note, 'o' an open hat, '.' a rest.
struct Style
{
    const char* name;
    double minBpm, maxBpm;
    const char* kick;
    const char* snare; // snare or clap, by `clap`
    const char* hat;
    const char* rim;
    const char* bass;  // 'x' a note starts, '-' it is held
    const char* chord; // 'x' a chord starts, '-' it is held
    double swing;      // delay of every second sixteenth, in sixteenths
    bool clap;         // claps instead of a snare
    bool ride;         // a ride instead of hats
    bool pad;          // chords as a slow pad rather than stabs
    int fillEvery;     // bars between fills (0: none)
    bool quiet;        // mastered quietly
};

inline const std::vector<Style>& styles()
{
    static const std::vector<Style> s = {
        {"hiphop", 85, 95, "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................",
         "x-----x-..x-----", "x-------x-------", 0.0, false, false, true, 8, false},
        {"hiphop_swung", 85, 95, "x.....x...x..x..", "....x..g....x..g", "x.x.x.x.x.x.x.x.", "................",
         "x-----x---x--x--", "x---------------", 0.33, false, false, false, 8, false},
        {"hiphop_nobackbeat", 85, 95, "x.....x.x.......", "................", "x.xxx.x.x.xxx.x.",
         "...x.....x....x.", "x-----x-x-------", "x-------x-------", 0.3, false, false, true, 0, false},
        {"poprock", 92, 142, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................",
         "x-x-x-x-x-x-x-x-", "x---x---x---x---", 0.0, false, false, false, 4, false},
        {"dnb", 170, 178, "x.........x.....", "....x..g.g..x..g", "x.x.x.x.x.x.x.x.", "................",
         "x-------------x-", "x---------------", 0.0, false, true, true, 8, false},
        {"onedrop", 65, 85, "........x.......", "................", "x.x.x.x.x.x.x.x.", "........x.......",
         "x--.x-x-..x-x---", "..x...x...x...x.", 0.16, false, false, false, 8, false},
        {"ballad", 60, 75, "x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "................",
         "x-------x-------", "x---x---x---x---", 0.0, false, false, false, 8, false},
        {"house", 120, 130, "x...x...x...x...", "....x.......x...", "..o...o...o...o.", "................",
         "..x-..x-..x-..x-", "x---------------", 0.0, true, false, true, 0, true},
        {"techno", 120, 130, "x...x...x...x...", "................", "xxxxxxxxxxxxxxxx", "......x.......x.",
         ".xx..xx..xx..xx.", "................", 0.0, false, false, true, 0, true},
    };
    return s;
}

struct Track
{
    std::string name;
    double bpm;
    std::vector<float> left, right;
};

namespace detail
{

// A second-order section (audio EQ cookbook forms).
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad make(int kind, double freq, double q, double rate) // 0 low, 1 high, 2 band pass
    {
        const double w = 2.0 * M_PI * freq / rate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        if (kind == 0)
            f.b0 = f.b2 = (1.0 - c) / 2.0 / a0, f.b1 = (1.0 - c) / a0;
        else if (kind == 1)
            f.b0 = f.b2 = (1.0 + c) / 2.0 / a0, f.b1 = -(1.0 + c) / a0;
        else
            f.b0 = alpha / a0, f.b1 = 0.0, f.b2 = -alpha / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

class Synth
{
public:
    Synth(std::vector<float>& out, double rate, unsigned seed) : m_out(out), m_rate(rate), m_random(seed) {}

    double noise() { return m_noise(m_random); }

    void kick(size_t at, double level)
    {
        double phase = 0.0;
        Biquad click = Biquad::make(1, 3000.0, 0.7, m_rate);
        for (size_t i = 0; i < length(0.35) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            phase += 2.0 * M_PI * (48.0 + 110.0 * std::exp(-t / 0.03)) / m_rate;
            const double body = std::tanh(1.5 * std::sin(phase)) * std::exp(-t / 0.16);
            const double beater = click.run(noise()) * std::exp(-t / 0.004);
            m_out[at + i] += static_cast<float>(level * (0.9 * body + 0.35 * beater));
        }
    }

    void snare(size_t at, double level)
    {
        Biquad wires = Biquad::make(2, 4500.0, 0.6, m_rate);
        for (size_t i = 0; i < length(0.3) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            const double body = (std::sin(2 * M_PI * 185.0 * t) + 0.6 * std::sin(2 * M_PI * 330.0 * t)) *
                                std::exp(-t / 0.045);
            const double buzz = wires.run(noise()) * std::exp(-t / 0.09);
            m_out[at + i] += static_cast<float>(level * (0.45 * body + 1.1 * buzz));
        }
    }

    void clap(size_t at, double level)
    {
        Biquad band = Biquad::make(2, 1400.0, 1.2, m_rate);
        for (size_t i = 0; i < length(0.25) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            // Three short bursts, then the room's tail.
            const double bursts = std::exp(-std::fmod(t, 0.011) / 0.0025) * (t < 0.033 ? 1.0 : 0.0);
            const double envelope = std::max(bursts, 0.5 * std::exp(-(t - 0.033) / 0.08) * (t >= 0.033 ? 1.0 : 0.0));
            m_out[at + i] += static_cast<float>(level * 2.2 * band.run(noise()) * envelope);
        }
    }

    // Hats and rides: six square partials at inharmonic ratios through a high pass, with noise.
    void metal(size_t at, double level, double decay, double highPass)
    {
        static const double partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        Biquad high = Biquad::make(1, highPass, 0.7, m_rate);
        Biquad high2 = Biquad::make(1, highPass, 0.7, m_rate);
        double phases[6] = {};
        for (size_t i = 0; i < length(5.0 * decay) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            double x = 0.0;
            for (int p = 0; p < 6; ++p)
            {
                phases[p] += partials[p] / m_rate;
                phases[p] -= std::floor(phases[p]);
                x += phases[p] < 0.5 ? 1.0 : -1.0;
            }
            x = x / 6.0 + 0.6 * noise();
            m_out[at + i] += static_cast<float>(level * high2.run(high.run(x)) * std::exp(-t / decay));
        }
    }

    void tom(size_t at, double level, double pitch)
    {
        double phase = 0.0;
        for (size_t i = 0; i < length(0.4) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            phase += 2.0 * M_PI * pitch * (1.0 + 0.5 * std::exp(-t / 0.04)) / m_rate;
            m_out[at + i] += static_cast<float>(level * (std::sin(phase) * std::exp(-t / 0.18) +
                                                         0.15 * noise() * std::exp(-t / 0.02)));
        }
    }

    void crash(size_t at, double level)
    {
        Biquad band = Biquad::make(1, 4000.0, 0.5, m_rate);
        for (size_t i = 0; i < length(2.0) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            m_out[at + i] += static_cast<float>(level * band.run(noise()) * std::exp(-t / 0.6));
        }
    }

    void rim(size_t at, double level)
    {
        Biquad band = Biquad::make(2, 1700.0, 3.0, m_rate);
        for (size_t i = 0; i < length(0.08) && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            const double x = std::sin(2 * M_PI * 480.0 * t) * std::exp(-t / 0.012) + band.run(noise()) * 2.0;
            m_out[at + i] += static_cast<float>(level * x * std::exp(-t / 0.02));
        }
    }

    // A saw through a low pass that closes as the note decays; soft attack, short release.
    void bass(size_t at, size_t frames, double level, double freq)
    {
        Biquad low = Biquad::make(0, 400.0, 0.9, m_rate);
        double phase = 0.0;
        const size_t release = length(0.03);
        for (size_t i = 0; i < frames + release && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            phase += freq / m_rate;
            phase -= std::floor(phase);
            const double saw = 2.0 * phase - 1.0;
            double env = std::min(1.0, t / 0.008) * (0.6 + 0.4 * std::exp(-t / 0.2));
            if (i >= frames)
                env *= 1.0 - static_cast<double>(i - frames) / static_cast<double>(release);
            m_out[at + i] += static_cast<float>(level * env * (0.6 * low.run(saw) + 0.5 * std::sin(2 * M_PI * freq * t)));
        }
    }

    // A chord of three notes: a pad fades in and out slowly; a stab or piano starts at once and
    // decays.
    void chord(size_t at, size_t frames, double level, const double* freqs, bool pad)
    {
        Biquad low = Biquad::make(0, pad ? 1800.0 : 3500.0, 0.7, m_rate);
        const size_t release = length(pad ? 0.4 : 0.08);
        double phases[6] = {};
        for (size_t i = 0; i < frames + release && at + i < m_out.size(); ++i)
        {
            const double t = i / m_rate;
            double x = 0.0;
            for (int v = 0; v < 6; ++v)
            {
                const double detune = v < 3 ? 1.0 : 1.004; // two slightly detuned voices per note
                phases[v] += freqs[v % 3] * detune / m_rate;
                phases[v] -= std::floor(phases[v]);
                x += 2.0 * phases[v] - 1.0;
            }
            double env = pad ? std::min(1.0, t / 0.35) : std::min(1.0, t / 0.004) * std::exp(-t / 0.35);
            if (i >= frames)
                env *= 1.0 - static_cast<double>(i - frames) / static_cast<double>(release);
            m_out[at + i] += static_cast<float>(level * env * low.run(x) / 6.0);
        }
    }

private:
    size_t length(double seconds) const { return static_cast<size_t>(seconds * m_rate); }

    std::vector<float>& m_out;
    double m_rate;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_noise{-1.0, 1.0};
};

inline double noteHz(int semitonesFromA) { return 440.0 * std::pow(2.0, semitonesFromA / 12.0); }

// Length in steps of the note or chord starting at step i of a pattern ('x' then '-').
inline int heldSteps(const char* pattern, int i)
{
    int n = 1;
    while (i + n < 16 && pattern[i + n] == '-')
        ++n;
    return n;
}

} // namespace detail

// Track k of a corpus with `perStyle` tracks of each style: style k mod the style count, the
// tempo spread over the style's range. Every third track starts with four bars without drums.
inline Track make(int k, int perStyle, double seconds, double rate = 44100.0)
{
    using namespace detail;
    const auto& all = styles();
    const Style& style = all[static_cast<size_t>(k) % all.size()];
    const int index = k % static_cast<int>(all.size());
    const int variant = k / static_cast<int>(all.size());
    Track t;
    const double span = style.maxBpm - style.minBpm;
    const double offset = 0.15 + 0.7 * index / static_cast<double>(all.size());
    t.bpm = std::round((style.minBpm + span * (variant + offset) / std::max(perStyle, 1)) * 100.0) / 100.0;
    const bool intro = (index + variant) % 3 == 1;
    char tempo[16];
    std::snprintf(tempo, sizeof tempo, "%.2f", t.bpm);
    t.name = std::string(style.name) + "_" + tempo + (intro ? "_intro" : "");

    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<float> mono(n, 0.0f);
    Synth synth(mono, rate, static_cast<unsigned>(7000 + k));
    std::mt19937 random(static_cast<unsigned>(31 + k));
    std::normal_distribution<double> jitter(0.0, 0.0025 * rate); // a drummer's 2.5 ms
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double step = 60.0 * rate / t.bpm / 4.0; // frames per sixteenth
    // A minor progression of four chords, one per bar: i, VI, III, VII (root offsets from A).
    const int roots[] = {0, -4, 3, -2};
    const bool minorThird[] = {true, false, false, false};
    const int key = static_cast<int>(unit(random) * 7.0) - 3;
    const int introBars = intro ? 4 : 0;

    for (int s = 0;; ++s)
    {
        const int i = s % 16, bar = s / 16;
        const double swingShift = (i % 2 == 1) ? style.swing * step : 0.0;
        const double exact = s * step + swingShift;
        if (exact >= static_cast<double>(n))
            break;
        const auto human = [&](double spread) {
            return static_cast<size_t>(std::max(0.0, exact + spread * jitter(random)));
        };
        const double velocity = 0.8 + 0.2 * unit(random);
        const double accent = i % 4 == 0 ? 1.0 : 0.8;
        const int root = key + roots[bar % 4];
        const double freqs[3] = {noteHz(root - 12), noteHz(root - 12 + (minorThird[bar % 4] ? 3 : 4)),
                                 noteHz(root - 12 + 7)};
        if (style.bass[i] == 'x' && bar >= introBars / 2)
        {
            // The line moves to the fifth now and then, an octave down for the low notes.
            const int interval = (i == 10 || i == 14) && bar % 2 == 1 ? 7 : 0;
            synth.bass(human(0.5), static_cast<size_t>(heldSteps(style.bass, i) * step * 0.9), 0.45 * velocity,
                       noteHz(root - 36 + interval));
        }
        if (style.chord[i] == 'x')
            synth.chord(human(0.5), static_cast<size_t>(heldSteps(style.chord, i) * step * 0.95),
                        (style.pad ? 0.35 : 0.3) * velocity, freqs, style.pad);
        if (bar < introBars)
            continue;

        const bool fillBar = style.fillEvery > 0 && bar % style.fillEvery == style.fillEvery - 1;
        if (fillBar && i >= 8)
        {
            // The last half bar: sixteenths on the toms, high to low, louder towards the end.
            if (style.fillEvery == 4 || i % 2 == 0 || i >= 12)
                synth.tom(human(1.0), (0.4 + 0.04 * (i - 8)) * velocity, 220.0 - 12.0 * (i - 8));
            if (i == 8 || i == 12)
                synth.kick(human(1.0), 0.8 * velocity);
            continue;
        }
        if (style.fillEvery > 0 && i == 0 && bar % style.fillEvery == 0 && bar > introBars)
            synth.crash(human(1.0), 0.35 * velocity);
        if (style.kick[i] == 'x')
            synth.kick(human(1.0), 0.9 * velocity * accent);
        if (style.snare[i] == 'x' || style.snare[i] == 'g')
        {
            const double level = (style.snare[i] == 'x' ? 0.55 : 0.12) * velocity;
            if (style.clap)
                synth.clap(human(1.0), level);
            else
                synth.snare(human(1.0), level);
        }
        if (style.rim[i] == 'x')
            synth.rim(human(1.0), 0.35 * velocity);
        if (style.hat[i] != '.')
        {
            const double level = 0.16 * velocity * (i % 4 == 0 ? 1.0 : i % 2 == 0 ? 0.8 : 0.55);
            if (style.ride)
                synth.metal(human(1.0), level, 0.25, 5000.0);
            else
                synth.metal(human(1.0), level, style.hat[i] == 'o' ? 0.15 : 0.03, 7000.0);
        }
    }

    // Mastering: a loud master is driven into a soft clipper and peaks at -0.3 dBFS; a quiet one
    // is left clean and peaks at -16 dBFS.
    float peak = 1e-9f;
    for (float x : mono)
        peak = std::max(peak, std::fabs(x));
    if (!style.quiet)
    {
        for (float& x : mono)
            x = std::tanh(2.5f * x / peak);
        peak = 1e-9f;
        for (float x : mono)
            peak = std::max(peak, std::fabs(x));
    }
    const float target = style.quiet ? 0.158f : 0.966f;
    for (float& x : mono)
        x *= target / peak;
    t.left = mono;
    t.right = std::move(mono);
    return t;
}

// A 16-bit stereo WAV file.
inline bool writeWav(const std::string& path, const Track& t, uint32_t rate = 44100)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t frames = static_cast<uint32_t>(t.left.size());
    const uint32_t data = frames * 4;
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data);
    std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
    for (uint32_t i = 0; i < frames; ++i)
    {
        pcm[2 * i] = static_cast<int16_t>(std::lround(std::clamp(t.left[i], -1.0f, 1.0f) * 32767.0f));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(t.right[i], -1.0f, 1.0f) * 32767.0f));
    }
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    return static_cast<bool>(out);
}

} // namespace musiccorpus
