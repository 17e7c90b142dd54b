#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

// Sine measurements of a processor under test: settle, then compare the RMS of
// the output with the RMS of the input over whole periods.
namespace SignalMeasure
{

// A mono processor: one input sample in, one output sample out.
using Mono = std::function<float(float)>;

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Gain in dB at frequency f (Hz); f = 0 is DC, f = sr/2 the alternating signal.
inline double gainDb(const Mono& process, double f, double sampleRate, double settleSeconds = 0.5)
{
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    long n = 0;
    auto input = [&](long i)
    {
        if (f == 0.0)
            return 1.0;
        if (2.0 * f == sampleRate)
            return (i & 1) ? -1.0 : 1.0;
        return std::sin(w * static_cast<double>(i));
    };
    const long settle = static_cast<long>(settleSeconds * sampleRate);
    for (; n < settle; ++n)
        process(static_cast<float>(input(n)));
    // At least 50 periods and 0.1 s, rounded to whole periods.
    long window = static_cast<long>(0.1 * sampleRate);
    if (f > 0.0)
    {
        const double period = sampleRate / f;
        const double periods = std::ceil(std::max(50.0, window / period));
        window = static_cast<long>(std::lround(periods * period));
    }
    double inSum = 0.0;
    double outSum = 0.0;
    for (long i = 0; i < window; ++i, ++n)
    {
        const double x = input(n);
        const double y = process(static_cast<float>(x));
        inSum += x * x;
        outSum += y * y;
    }
    return 10.0 * std::log10(outSum / inSum);
}

} // namespace SignalMeasure
