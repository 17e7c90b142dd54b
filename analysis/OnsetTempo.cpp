#include "analysis/OnsetTempo.h"

#include <algorithm>
#include <cmath>

namespace
{
// Onset frames of about 5.8 ms.
constexpr double c_frameSeconds = 256.0 / 44100.0;
// Energies are compressed by log(1 + c_compression * e): loud and quiet onsets count alike from
// about -50 dB below full scale, what is quieter counts little.
constexpr double c_compression = 1e5;
// The comb's multiples: the beat, two beats, three and the bar.
constexpr int c_multiples = 4;
// The prior: log-normal, centred here, one octave wide.
constexpr double c_priorCentreBpm = 100.0;
constexpr double c_priorOctaves = 1.0;
// Hats weigh less than kick and snare: on a loud master they are everywhere and carry little of
// the beat.
constexpr double c_hatWeight = 0.2;

enum Kind
{
    eLowPass,
    eHighPass
};

// Second-order sections of the audio EQ cookbook, Q 0.7.
void design(double* b, double* a, Kind kind, double freq, double rate)
{
    const double w = 2.0 * M_PI * freq / rate, c = std::cos(w), alpha = std::sin(w) / 1.4;
    const double a0 = 1.0 + alpha;
    if (kind == eLowPass)
        b[0] = b[2] = (1.0 - c) / 2.0 / a0, b[1] = (1.0 - c) / a0;
    else
        b[0] = b[2] = (1.0 + c) / 2.0 / a0, b[1] = -(1.0 + c) / a0;
    a[0] = -2.0 * c / a0;
    a[1] = (1.0 - alpha) / a0;
}
} // namespace

double OnsetTempo::Section::run(double x)
{
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

void OnsetTempo::reset(double sampleRate, float gain)
{
    m_sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    m_hop = std::max(1, static_cast<int>(std::lround(c_frameSeconds * m_sampleRate)));
    m_count = 0;
    m_gain = gain;
    m_smooth = std::exp(-1.0 / (0.01 * m_sampleRate));
    m_onsets.clear();
    m_kicks.clear();
    m_hats.clear();
    // Kick below 150 Hz, snare and chords from 200 Hz to 3 kHz, hats above 5 kHz.
    const struct
    {
        Kind first;
        double firstHz;
        Kind second;
        double secondHz;
        double weight;
    } bands[c_bands] = {{eLowPass, 150.0, eLowPass, 150.0, 1.0},
                        {eHighPass, 200.0, eLowPass, 3000.0, 1.0},
                        {eHighPass, 5000.0, eHighPass, 5000.0, c_hatWeight}};
    for (int k = 0; k < c_bands; ++k)
    {
        Band& band = m_bands[k];
        band = Band();
        double b[3], a[2];
        design(b, a, bands[k].first, std::min(bands[k].firstHz, 0.45 * m_sampleRate), m_sampleRate);
        band.first = Section{b[0], b[1], b[2], a[0], a[1]};
        design(b, a, bands[k].second, std::min(bands[k].secondHz, 0.45 * m_sampleRate), m_sampleRate);
        band.second = Section{b[0], b[1], b[2], a[0], a[1]};
        band.weight = bands[k].weight;
    }
}

void OnsetTempo::process(const float* left, const float* right, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const double x = 0.5 * static_cast<double>(left[i] + right[i]) * m_gain;
        for (Band& band : m_bands)
        {
            const double y = band.second.run(band.first.run(x));
            band.envelope = m_smooth * band.envelope + (1.0 - m_smooth) * y * y;
        }
        if (++m_count < m_hop)
            continue;
        m_count = 0;
        double flux = 0.0;
        for (Band& band : m_bands)
        {
            const double level = std::log1p(c_compression * band.envelope);
            const double rise = std::max(0.0, level - band.previous);
            if (&band == &m_bands[0])
                m_kicks.push_back(static_cast<float>(rise));
            else if (&band == &m_bands[c_bands - 1])
                m_hats.push_back(static_cast<float>(rise));
            flux += band.weight * rise;
            band.previous = level;
        }
        m_onsets.push_back(static_cast<float>(flux));
    }
}

double OnsetTempo::estimate(double minBpm, double maxBpm) const
{
    const double rate = getFrameRate();
    if (minBpm <= 0.0 || maxBpm <= minBpm)
        return 0.0;
    const double shortest = 60.0 * rate / maxBpm, longest = 60.0 * rate / minBpm;
    const size_t maxLag = static_cast<size_t>(std::ceil(c_multiples * longest)) + 2;
    const size_t n = m_onsets.size();
    if (n < 2 * maxLag)
        return 0.0;
    double mean = 0.0;
    for (float v : m_onsets)
        mean += v;
    mean /= static_cast<double>(n);
    std::vector<double> centred(n);
    for (size_t i = 0; i < n; ++i)
        centred[i] = m_onsets[i] - mean;
    std::vector<double> acf(maxLag + 1);
    for (size_t lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        const double* a = centred.data();
        const double* b = centred.data() + lag;
        const size_t m = n - lag;
        for (size_t i = 0; i < m; ++i)
            sum += a[i] * b[i];
        acf[lag] = sum / static_cast<double>(m);
    }
    if (acf[0] <= 0.0)
        return 0.0;
    // A multiple of a period falls between frames: the best of the lags within a frame of it.
    const auto at = [&](double lag) {
        double best = -1e300;
        for (double d = -1.0; d <= 1.0; d += 0.25)
        {
            const double x = std::clamp(lag + d, 0.0, static_cast<double>(maxLag - 1));
            const size_t l = static_cast<size_t>(x);
            const double f = x - static_cast<double>(l);
            best = std::max(best, (1.0 - f) * acf[l] + f * acf[l + 1]);
        }
        return best / acf[0];
    };
    double bestScore = 0.0, bestBpm = 0.0;
    for (double lag = shortest; lag <= longest; lag += 0.05)
    {
        double comb = 0.0;
        for (int k = 1; k <= c_multiples; ++k)
            comb += at(k * lag);
        const double bpm = 60.0 * rate / lag;
        const double octaves = std::log2(bpm / c_priorCentreBpm) / c_priorOctaves;
        const double score = comb / c_multiples * std::exp(-0.5 * octaves * octaves);
        if (score > bestScore)
        {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    return bestBpm;
}

double OnsetTempo::offTheBeat(const std::vector<float>& onsets, double bpm) const
{
    const size_t n = onsets.size();
    if (bpm <= 0.0 || n == 0)
        return 0.0;
    // The beat's phase in sixteen bins; what rises above the mean counts, so a steady rumble
    // does not fill every bin.
    constexpr int bins = 16;
    double mean = 0.0;
    for (float v : onsets)
        mean += v;
    mean /= static_cast<double>(n);
    const double period = 60.0 * getFrameRate() / bpm;
    double histogram[bins] = {};
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = std::fmod(static_cast<double>(i) / period, 1.0);
        histogram[static_cast<int>(phase * bins) % bins] += std::max(0.0, onsets[i] - mean);
    }
    int top = 0;
    double all = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        all += histogram[b];
        if (histogram[b] > histogram[top])
            top = b;
    }
    double half = 0.0;
    for (int d = -1; d <= 1; ++d)
        half += histogram[(top + bins / 2 + d + bins) % bins];
    return all > 0.0 ? half / all : 0.0;
}

double OnsetTempo::comb(double bpm) const
{
    const size_t n = m_onsets.size();
    const double lag = bpm > 0.0 ? 60.0 * getFrameRate() / bpm : 0.0;
    if (lag <= 0.0 || n < static_cast<size_t>(2.0 * c_multiples * lag) + 4)
        return 0.0;
    double mean = 0.0;
    for (float v : m_onsets)
        mean += v;
    mean /= static_cast<double>(n);
    const auto acf = [&](size_t l) {
        double sum = 0.0;
        for (size_t i = 0; i + l < n; ++i)
            sum += (m_onsets[i] - mean) * (m_onsets[i + l] - mean);
        return sum / static_cast<double>(n - l);
    };
    const double zero = acf(0);
    if (zero <= 0.0)
        return 0.0;
    // As the estimate does: the best of the lags within a frame of each multiple.
    double sum = 0.0;
    for (int k = 1; k <= c_multiples; ++k)
    {
        const double at = k * lag;
        double best = -1e300;
        for (long l = std::lround(at - 1.0); l <= std::lround(at + 1.0); ++l)
            best = std::max(best, acf(static_cast<size_t>(std::max(l, 0L))));
        sum += best / zero;
    }
    return sum / c_multiples;
}
