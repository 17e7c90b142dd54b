// Synthetic drum tracks for the analysis tests: a kick of falling pitch on every beat
// and a short noise burst halfway between kicks.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace drumtrack
{

struct Track
{
    std::vector<float> left, right;
    std::vector<uint32_t> kicks; // first sample of every kick
};

inline Track make(double dBpm, double dSeconds, uint32_t uRate = 44100, double dKickLevel = 0.9)
{
    const size_t n = static_cast<size_t>(dSeconds * uRate);
    Track t;
    t.left.assign(n, 0.0f);
    const double dPeriod = 60.0 * uRate / dBpm;
    const size_t uKick = static_cast<size_t>(0.12 * uRate);
    const size_t uNoise = static_cast<size_t>(0.015 * uRate);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (int k = 0;; ++k)
    {
        const size_t uStart = static_cast<size_t>(std::llround(k * dPeriod));
        if (uStart >= n)
            break;
        t.kicks.push_back(static_cast<uint32_t>(uStart));
        double dPhase = 0.0;
        for (size_t i = 0; i < uKick && uStart + i < n; ++i)
        {
            const double s = static_cast<double>(i) / uRate;
            const double dFreq = 60.0 + 60.0 * std::exp(-s / 0.03); // 120 Hz falling to 60 Hz
            dPhase += 2.0 * M_PI * dFreq / uRate;
            t.left[uStart + i] += static_cast<float>(dKickLevel * std::exp(-s / 0.04) * std::sin(dPhase));
        }
        const size_t uHat = uStart + static_cast<size_t>(dPeriod / 2);
        for (size_t i = 0; i < uNoise && uHat + i < n; ++i)
            t.left[uHat + i] += noise(random) * static_cast<float>(1.0 - static_cast<double>(i) / uNoise);
    }
    t.right = t.left;
    return t;
}

} // namespace drumtrack
