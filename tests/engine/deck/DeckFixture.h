// One deck over a stream buffer, with fixtures made by the tools (sox, flac, oggenc, lame, ffmpeg)
// in a temporary folder. The test runs the read-ahead itself before every block it renders, as the
// deck set's refresh thread would, and renders under the real-time guard.
#pragma once

#include "foundation/RealTimeScope.h"

#include "audiofiles/MP4AudioStream.h"
#include "dsp/src/AudioWave.h"
#include "engine/deck/AudioDeck.h"
#include "engine/deck/StreamBuffer.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace deckfixture
{

struct Rendered
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

inline std::string colon(const std::filesystem::path& p)
{
    return QV::GP::FileName::POSIX2HFSPath(p.string());
}

// Strongest frequency of a stretch of samples: windowed FFT with a parabolic peak fit.
inline double peakFrequency(const float* samples, size_t count, double rate)
{
    std::vector<float> in(count);
    for (size_t i = 0; i < count; ++i)
        in[i] = samples[i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (count - 1)));
    std::vector<fftwf_complex> out(count / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(count), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> mag(out.size());
    size_t best = 1;
    for (size_t k = 0; k < out.size(); ++k)
    {
        mag[k] = std::hypot(out[k][0], out[k][1]);
        if (k > 0 && mag[k] > mag[best])
            best = k;
    }
    double shift = 0.0;
    if (best > 0 && best + 1 < mag.size())
    {
        const double a = mag[best - 1], b = mag[best], c = mag[best + 1];
        shift = 0.5 * (a - c) / (a - 2 * b + c);
    }
    return (best + shift) * rate / count;
}

// Frequency of the median period between rising zero crossings of a stretch of samples: the pitch
// of a steady tone through the time-stretch engine, which lets its phase jump every so often (a
// few periods in a hundred, by up to a few samples, landing where the input's lowest bits put
// them). A jump moves a spectrum's peak by some hertz; the periods between jumps keep the pitch.
inline double medianPeriodFrequency(const float* samples, size_t count, double rate)
{
    std::vector<double> periods;
    double last = -1.0;
    for (size_t i = 1; i < count; ++i)
    {
        if (!(samples[i - 1] < 0.0f && samples[i] >= 0.0f))
            continue;
        const double crossing = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
        if (last >= 0.0)
            periods.push_back(crossing - last);
        last = crossing;
    }
    if (periods.empty())
        return 0.0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

class DeckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        MP4AudioStream::staticInit();
    }
    static void TearDownTestSuite()
    {
        MP4AudioStream::staticDeInit();
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }

    void SetUp() override
    {
        m_buffer.allocBuffer(1u << 20);
        m_deck.init(44100.0f, &m_buffer);
        setBlock(128, 44100);
    }
    void TearDown() override { m_deck.deinit(); }

    void setBlock(unsigned frames, unsigned rate)
    {
        m_left.create(frames, rate);
        m_right.create(frames, rate);
        m_left.setSize(frames);
        m_right.setSize(frames);
    }

    // Runs a tool and fails the test when it does not succeed.
    void tool(const std::vector<std::string>& argv)
    {
        const auto r = testsupport::runCommand(argv);
        ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.output;
    }

    // A sox-made WAV file of the given length with the given synth arguments. sox dithers what it
    // writes at 16 bits with noise seeded from the clock; -R seeds it the same every time, so that
    // a test plays the same file in every run and a failure comes back when the test is run again.
    std::filesystem::path makeWav(const std::string& name, double seconds, std::vector<std::string> synth,
                                  unsigned rate = 44100)
    {
        const auto path = m_dir / name;
        std::vector<std::string> argv = {"sox", "-R", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16",
                                         path.string(), "synth", std::to_string(seconds)};
        argv.insert(argv.end(), synth.begin(), synth.end());
        tool(argv);
        return path;
    }

    bool load(const std::filesystem::path& path) { return m_deck.load(colon(path).c_str(), nullptr); }

    // One engine block after one read-ahead step; false when the deck reached the track's end.
    bool block(Rendered* out)
    {
        m_deck.fetchData(20);
        bool more = false;
        {
            QV::RealTimeScope guard;
            more = m_deck.putAudio(&m_left, &m_right);
        }
        if (out)
        {
            out->left.insert(out->left.end(), m_left.getData(), m_left.getData() + m_left.getSize());
            out->right.insert(out->right.end(), m_right.getData(), m_right.getData() + m_right.getSize());
        }
        return more;
    }

    Rendered render(size_t blocks)
    {
        Rendered out;
        for (size_t i = 0; i < blocks; ++i)
            block(&out);
        return out;
    }

    Rendered renderToEnd(size_t maxBlocks)
    {
        Rendered out;
        for (size_t i = 0; i < maxBlocks && block(&out); ++i)
        {
        }
        return out;
    }

    std::filesystem::path writeWav(const std::string& name, const Rendered& r, unsigned rate)
    {
        std::string raw(r.size() * 8, '\0');
        for (size_t i = 0; i < r.size(); ++i)
        {
            std::memcpy(&raw[i * 8], &r.left[i], 4);
            std::memcpy(&raw[i * 8 + 4], &r.right[i], 4);
        }
        const auto rawPath = m_dir / (name + ".f32");
        testsupport::writeFile(rawPath, raw);
        const auto wav = m_dir / name;
        tool({"sox", "-t", "f32", "-r", std::to_string(rate), "-c", "2", rawPath.string(), "-b", "16", wav.string()});
        return wav;
    }

    std::string soxi(const std::string& option, const std::filesystem::path& path)
    {
        auto r = testsupport::runCommand({"soxi", option, path.string()});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }

    testsupport::TempDir m_dir;
    engine::deck::StreamBuffer m_buffer;
    engine::deck::AudioDeck m_deck;
    AudioWave m_left, m_right;
};

} // namespace deckfixture
