// Fixtures for the decoder tests: encoded files made with Debian's tools, the bytes behind a memory
// storage, and reference decodes by ffmpeg.
#pragma once

#include "ab/src/AudioBlock.h"
#include "gp/src/MemoryStorage.h"
#include "media/AudioDecoderStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mediatest
{

inline bool run(const std::vector<std::string>& argv)
{
    testsupport::CommandResult r = testsupport::runCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.output;
    return r.exitCode == 0;
}

// A WAV source whose two channels differ and never repeat, so alignments are unambiguous.
inline std::string makeSource(const testsupport::TempDir& dir, const std::string& name, double seconds,
                              int rate, int channels)
{
    std::string path = (dir / name).string();
    std::vector<std::string> argv = {"sox",
                                     "-n",
                                     "-r",
                                     std::to_string(rate),
                                     "-c",
                                     std::to_string(channels),
                                     "-b",
                                     "16",
                                     path,
                                     "synth",
                                     std::to_string(seconds),
                                     "sine",
                                     "300-3000"};
    if (channels == 2)
        argv.insert(argv.end(), {"sine", "440-220"});
    argv.insert(argv.end(), {"vol", "0.5"});
    run(argv);
    return path;
}

// Interleaved floats of the file as ffmpeg decodes it.
inline std::vector<float> ffmpegDecode(const testsupport::TempDir& dir, const std::string& path, int channels)
{
    std::string raw = (dir / "ref.f32").string();
    run({"ffmpeg", "-v", "error", "-y", "-i", path, "-ac", std::to_string(channels), "-f", "f32le", raw});
    std::string bytes = testsupport::readFile(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// A read-only memory storage over a copy of the bytes.
struct StorageOver
{
    explicit StorageOver(std::string bytes) : m_bytes(std::move(bytes))
    {
        m_storage.init(QV::GP::IStorage::eAccessRead, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }
    std::string m_bytes;
    QV::GP::MemoryStorage m_storage;
};

// The encoded files of one suite, made once per suite in a temporary folder by
// Suite::makeFiles(folder): struct Suite : EncodedFiles<Suite> { static void makeFiles(...); }.
template <class Suite> struct EncodedFiles : ::testing::Test
{
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        Suite::makeFiles(*s_dir);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string bytesOf(const std::string& name) { return testsupport::readFile(*s_dir / name); }

    static inline testsupport::TempDir* s_dir = nullptr;
};

// A decoder opened over a copy of the bytes and analysed.
template <class Stream> struct OpenedDecoder
{
    explicit OpenedDecoder(std::string bytes, bool randomAccess = true) : m_over(std::move(bytes))
    {
        m_stream.init(&m_over.m_storage, randomAccess, false);
        m_analysed = m_stream.analyse();
    }
    ~OpenedDecoder() { m_stream.deInit(); }
    StorageOver m_over;
    Stream m_stream;
    bool m_analysed = false;
};

struct Decoded
{
    std::vector<float> left, right;
};

// Pulls blocks until the decoder gives fewer frames than asked.
inline Decoded decodeAll(QV::MEDIA::AudioDecoderStream& stream, uint32_t blockFrames = 1024)
{
    Decoded d;
    std::vector<float> l(blockFrames), r(blockFrames);
    for (;;)
    {
        float* table[2] = {l.data(), r.data()};
        QV::AB::AudioBlock block;
        block.attach(table, 2, blockFrames);
        uint32_t n = stream.getSamples(block);
        d.left.insert(d.left.end(), l.begin(), l.begin() + n);
        d.right.insert(d.right.end(), r.begin(), r.begin() + n);
        if (n < blockFrames)
            return d;
    }
}

// The offset (in frames, 0 .. maxOffset) at which ours best matches the reference's left channel.
inline size_t bestOffset(const std::vector<float>& ours, const std::vector<float>& refInterleaved,
                         int channels, size_t maxOffset)
{
    size_t best = 0;
    double bestErr = 1e30;
    for (size_t off = 0; off <= maxOffset; ++off)
    {
        double err = 0;
        for (size_t i = 0;
             i < 4096 && off + 8192 + i < ours.size() && (8192 + i) * channels < refInterleaved.size(); ++i)
            err += std::fabs(ours[off + 8192 + i] - refInterleaved[(8192 + i) * channels]);
        if (err < bestErr)
        {
            bestErr = err;
            best = off;
        }
    }
    return best;
}

inline float maxDifference(const std::vector<float>& a, size_t aStart, const std::vector<float>& b,
                           size_t bStart, size_t count, size_t bStride = 1, size_t bChannel = 0)
{
    float worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(a[aStart + i] - b[(bStart + i) * bStride + bChannel]));
    return worst;
}

} // namespace mediatest
