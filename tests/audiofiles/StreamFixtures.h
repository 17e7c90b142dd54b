// Helpers shared by the deck stream tests: colon paths, whole-stream reads and ffmpeg's reference
// decoding.
#pragma once

#include "audiofiles/AudioStream.h"
#include "gp/src/FileName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace streamfixtures
{

inline std::string colon(const std::filesystem::path& p)
{
    return QV::GP::FileName::POSIX2HFSPath(p.string());
}

struct Frames
{
    std::vector<float> left, right;
};

// Every frame from the first, taking only the samples each fetch reports.
inline Frames readAll(AudioStream& stream)
{
    Frames f;
    const size_t frameSize = static_cast<size_t>(stream.getFrameSize());
    std::vector<float> l(frameSize), r(frameSize);
    stream.seekToFrame(0);
    for (int i = 0; i < stream.getMaxFrames(); ++i)
    {
        const int n = stream.fetchData(l.data(), r.data());
        f.left.insert(f.left.end(), l.begin(), l.begin() + n);
        f.right.insert(f.right.end(), r.begin(), r.begin() + n);
    }
    return f;
}

// Interleaved as the file holds them (ffmpeg's mono-to-stereo mix would lower the level).
inline std::vector<float> ffmpegFloats(const testsupport::TempDir& dir, const std::filesystem::path& file)
{
    auto raw = dir / "ref.f32";
    auto r = testsupport::runCommand(
        {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "f32le", raw.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string bytes = testsupport::readFile(raw);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Largest difference between our left/right and channels 0 and last of an interleaved reference,
// from sample frame `from` of the reference on.
inline float worstDifference(const Frames& got, const std::vector<float>& ref, size_t channels,
                             size_t from = 0)
{
    float worst = 0;
    for (size_t i = 0; i < got.left.size(); ++i)
    {
        const size_t at = (from + i) * channels;
        worst = std::max(
            {worst, std::fabs(got.left[i] - ref[at]), std::fabs(got.right[i] - ref[at + channels - 1])});
    }
    return worst;
}

inline std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace streamfixtures
