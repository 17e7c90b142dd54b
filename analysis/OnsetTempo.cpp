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
// A beat of three pulses is taken over one of two or four only where the onsets repeat at it
// clearly better: the others' comb reaching this share of its comb makes them tie.
constexpr double c_tripleTie = 0.97;
// A rival metrical level whose comb stays below this share of the beat's leaves the beat certain.
constexpr double c_clearRival = 0.7;
// Hats weigh less than kick and snare: on a loud master they are everywhere and carry little of
// the beat.
constexpr double c_hatWeight = 0.2;
// A hat band whose onsets sum to less than this share of the kick band's has no hats: a track
// low-passed below them keeps only a trace there, and an MP3 of it adds its coding noise around
// every kick and snare, which the band would hear as hats. Hats a mix can hear come to several
// percent of the kicks' onset strength, noise more.
constexpr double c_hatsHeard = 0.02;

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

void OnsetTempo::reset(double sampleRate)
{
    m_sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    m_hop = std::max(1, static_cast<int>(std::lround(c_frameSeconds * m_sampleRate)));
    m_count = 0;
    m_smooth = std::exp(-1.0 / (0.01 * m_sampleRate));
    m_energies.clear();
    m_onsets.clear();
    m_kicks.clear();
    m_hats.clear();
    m_hatsHeard = false;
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
        const double x = 0.5 * static_cast<double>(left[i] + right[i]);
        for (Band& band : m_bands)
        {
            const double y = band.second.run(band.first.run(x));
            band.envelope = m_smooth * band.envelope + (1.0 - m_smooth) * y * y;
        }
        if (++m_count < m_hop)
            continue;
        m_count = 0;
        std::array<float, c_bands> energies;
        for (int k = 0; k < c_bands; ++k)
            energies[k] = static_cast<float>(m_bands[k].envelope);
        m_energies.push_back(energies);
    }
}

void OnsetTempo::finish(float gain)
{
    // The bands are linear and their energies squares: the track scaled by gain has each energy
    // scaled by its square.
    const double scale = c_compression * static_cast<double>(gain) * static_cast<double>(gain);
    m_onsets.clear();
    m_kicks.clear();
    m_hats.clear();
    m_onsets.reserve(m_energies.size());
    m_kicks.reserve(m_energies.size());
    m_hats.reserve(m_energies.size());
    double previous[c_bands] = {};
    for (const std::array<float, c_bands>& energies : m_energies)
    {
        double flux = 0.0;
        for (int k = 0; k < c_bands; ++k)
        {
            const double level = std::log1p(scale * static_cast<double>(energies[k]));
            const double rise = std::max(0.0, level - previous[k]);
            if (k == 0)
                m_kicks.push_back(static_cast<float>(rise));
            else if (k == c_bands - 1)
                m_hats.push_back(static_cast<float>(rise));
            flux += m_bands[k].weight * rise;
            previous[k] = level;
        }
        m_onsets.push_back(static_cast<float>(flux));
    }
    double hats = 0.0, kicks = 0.0;
    for (size_t i = 0; i < m_kicks.size(); ++i)
    {
        hats += m_hats[i];
        kicks += m_kicks[i];
    }
    m_hatsHeard = hats >= c_hatsHeard * kicks && hats > 0.0;
    m_energies.clear();
    m_energies.shrink_to_fit();
}

std::vector<double> OnsetTempo::smoothed(const std::vector<float>& onsets)
{
    // A sharp onset fills one frame or two, and where it falls within its frame depends on the
    // pulse's phase against the frame grid: unsmoothed, a lag of a whole number of frames (three
    // eighths at 124 BPM are 125 frames) repeats better than its neighbours only because the
    // onsets there fall on the grid alike, and a decoder's delay moves that. A triangle over
    // seven frames (40 ms) makes every peak wide enough to be met whatever the phase.
    const size_t n = onsets.size();
    double mean = 0.0;
    for (float v : onsets)
        mean += v;
    mean /= static_cast<double>(std::max<size_t>(n, 1));
    std::vector<double> out(n, 0.0);
    constexpr int c_half = 3;
    for (size_t i = 0; i < n; ++i)
    {
        double sum = 0.0, weights = 0.0;
        for (int d = -c_half; d <= c_half; ++d)
        {
            const long j = static_cast<long>(i) + d;
            if (j < 0 || j >= static_cast<long>(n))
                continue;
            const double w = c_half + 1 - std::abs(d);
            sum += w * onsets[static_cast<size_t>(j)];
            weights += w;
        }
        out[i] = sum / weights - mean;
    }
    return out;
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
    const std::vector<double> centred = smoothed(m_onsets);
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
    const auto combAt = [&](double lag) {
        double comb = 0.0;
        for (int k = 1; k <= c_multiples; ++k)
            comb += at(k * lag);
        return comb / c_multiples;
    };
    const auto prior = [&](double lag) {
        const double octaves = std::log2(60.0 * rate / lag / c_priorCentreBpm) / c_priorOctaves;
        return std::exp(-0.5 * octaves * octaves);
    };
    double bestScore = 0.0, bestLag = 0.0;
    for (double lag = shortest; lag <= longest; lag += 0.05)
    {
        const double score = combAt(lag) * prior(lag);
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = lag;
        }
    }
    if (bestLag <= 0.0)
        return 0.0;
    // Onsets on every one of a pulse (a kick on the beat, a bass note as strong on the off-beat)
    // repeat at any number of pulses alike, and the prior then takes three pulses where they fall
    // nearer its centre than two or four: two thirds or four thirds of the tempo heard. A beat of
    // three pulses stands only where it repeats clearly better than one of two or of four.
    const double best = combAt(bestLag);
    double chosen = bestLag, chosenScore = 0.0;
    for (const double pulses : {2.0, 4.0})
    {
        const double centre = bestLag * pulses / 3.0;
        for (double lag = centre - 1.0; lag <= centre + 1.0; lag += 0.05)
        {
            if (lag < shortest || lag > longest)
                continue;
            const double comb = combAt(lag);
            if (comb >= c_tripleTie * best && comb * prior(lag) > chosenScore)
            {
                chosen = lag;
                chosenScore = comb * prior(lag);
            }
        }
    }
    return 60.0 * rate / chosen;
}

double OnsetTempo::refine(double bpm) const
{
    // The beat's first multiples: the period where their autocorrelation peaks together,
    // within a hundredth of the coarse one. A multiple k of the period shows its error k times
    // over, so the sum is sharp where the comb of four multiples is blunt. Only the lags near the
    // multiples are correlated.
    const size_t n = m_onsets.size();
    const double rate = getFrameRate();
    const double period = bpm > 0.0 ? 60.0 * rate / bpm : 0.0;
    // As many as half the track holds, up to sixteen.
    const int multiples = period > 0.0 ? std::min(16, static_cast<int>(n / (2.03 * period))) : 0;
    if (multiples < c_multiples)
        return bpm;
    const std::vector<double> centred = smoothed(m_onsets);
    const size_t maxLag = static_cast<size_t>(std::ceil(multiples * period * 1.01)) + 2;
    std::vector<double> acf(maxLag + 1, 0.0);
    for (int k = 1; k <= multiples; ++k)
    {
        const size_t from = static_cast<size_t>(std::floor(k * period * 0.99)) - 1;
        const size_t to = std::min(maxLag, static_cast<size_t>(std::ceil(k * period * 1.01)) + 1);
        for (size_t lag = from; lag <= to; ++lag)
        {
            double sum = 0.0;
            for (size_t i = 0; i + lag < n; ++i)
                sum += centred[i] * centred[i + lag];
            acf[lag] = sum / static_cast<double>(n - lag);
        }
    }
    const auto at = [&](double lag) {
        const size_t l = static_cast<size_t>(lag);
        const double f = lag - static_cast<double>(l);
        return (1.0 - f) * acf[l] + f * acf[l + 1];
    };
    double best = -1e300, bestPeriod = period;
    for (double p = 0.99 * period; p <= 1.01 * period; p += 0.002)
    {
        double sum = 0.0;
        for (int k = 1; k <= multiples; ++k)
            sum += at(k * p);
        if (sum > best)
        {
            best = sum;
            bestPeriod = p;
        }
    }
    return 60.0 * rate / bestPeriod;
}

double OnsetTempo::certainty(double bpm) const
{
    // How much better the beat repeats than a beat of three of its halves or two of its thirds,
    // the relatives a steady pulse cannot tell from it.
    const double own = comb(bpm);
    if (own <= 0.0)
        return 0.0;
    const double rival = std::max(comb(bpm / 1.5), comb(bpm * 1.5)) / own;
    return std::clamp((1.0 - rival) / (1.0 - c_clearRival), 0.0, 1.0);
}

double OnsetTempo::offTheBeat(const std::vector<float>& onsets, double bpm, double spreads) const
{
    const size_t n = onsets.size();
    if (bpm <= 0.0 || n == 0)
        return 0.0;
    // The beat's phase in sixteen bins; what rises above the floor counts, so a steady rumble
    // does not fill every bin.
    constexpr int bins = 16;
    double mean = 0.0, squares = 0.0;
    for (float v : onsets)
    {
        mean += v;
        squares += static_cast<double>(v) * v;
    }
    mean /= static_cast<double>(n);
    const double spread = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
    const double floor = mean + spreads * spread;
    const double period = 60.0 * getFrameRate() / bpm;
    double histogram[bins] = {};
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = std::fmod(static_cast<double>(i) / period, 1.0);
        histogram[static_cast<int>(phase * bins) % bins] += std::max(0.0, onsets[i] - floor);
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
    const double lag = bpm > 0.0 ? 60.0 * getFrameRate() / bpm : 0.0;
    if (lag <= 0.0 || m_onsets.size() < static_cast<size_t>(2.0 * c_multiples * lag) + 4)
        return 0.0;
    return repeats(smoothed(m_onsets), lag, c_multiples);
}

double OnsetTempo::kicksRepeat(double bpm) const
{
    const double lag = bpm > 0.0 ? 60.0 * getFrameRate() / bpm : 0.0;
    if (lag <= 0.0 || m_kicks.size() < static_cast<size_t>(2.0 * lag) + 4)
        return 0.0;
    return repeats(smoothed(m_kicks), lag, 1);
}

double OnsetTempo::repeats(const std::vector<double>& centred, double lag, int multiples)
{
    const size_t n = centred.size();
    const auto acf = [&](size_t l) {
        double sum = 0.0;
        for (size_t i = 0; i + l < n; ++i)
            sum += centred[i] * centred[i + l];
        return sum / static_cast<double>(n - l);
    };
    const double zero = acf(0);
    if (zero <= 0.0)
        return 0.0;
    // As the estimate does: the best of the lags within a frame of each multiple.
    double sum = 0.0;
    for (int k = 1; k <= multiples; ++k)
    {
        const double at = k * lag;
        double best = -1e300;
        for (long l = std::lround(at - 1.0); l <= std::lround(at + 1.0); ++l)
            best = std::max(best, acf(static_cast<size_t>(std::max(l, 0L))));
        sum += best / zero;
    }
    return sum / multiples;
}
