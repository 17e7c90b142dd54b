// Helpers of the mixer tests: the real-time guard around every render call, a float WAV
// writer, and sox's measurements of a written file.
#pragma once

#include "tests/support/TestSupport.h"

#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mixertest
{

// Runs one render call under the real-time guard.
template <class F> void realTime(F&& f)
{
    QV::RealTimeScope scope;
    f();
}

// Interleaved stereo 32-bit float WAV.
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& left,
                     const std::vector<float>& right, uint32_t uRate)
{
    std::ofstream file(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t uBytes = static_cast<uint32_t>(left.size() * 2 * sizeof(float));
    file.write("RIFF", 4);
    u32(36 + uBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(uRate);
    u32(uRate * 8);
    u16(8);
    u16(32);
    file.write("data", 4);
    u32(uBytes);
    for (size_t i = 0; i < left.size(); ++i)
    {
        file.write(reinterpret_cast<const char*>(&left[i]), 4);
        file.write(reinterpret_cast<const char*>(&right[i]), 4);
    }
}

struct SoxStats
{
    double maximum = 0.0;
    double minimum = 0.0;
    double rms = 0.0;
};

// sox's "stat" figures of the whole file (both channels together).
inline SoxStats soxStat(const std::filesystem::path& path)
{
    const auto result = testsupport::runCommand({"sox", path.string(), "-n", "stat"});
    SoxStats stats;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const double value = std::atof(line.c_str() + colon + 1);
        if (key.rfind("Maximum amplitude", 0) == 0)
            stats.maximum = value;
        else if (key.rfind("Minimum amplitude", 0) == 0)
            stats.minimum = value;
        else if (key.rfind("RMS     amplitude", 0) == 0)
            stats.rms = value;
    }
    return stats;
}

} // namespace mixertest
