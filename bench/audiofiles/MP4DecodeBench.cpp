// MP4/AAC decode throughput through the deck interface, frame by frame, and the same file decoded
// by the reference command-line decoder for comparison. The file is made at start-up with ffmpeg.
#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using benchsupport::runTool;

// The one AAC file both benchmarks read, together with the decoder's static set-up, which lasts
// until the program exits. m_ok holds whether ffmpeg succeeded, and each benchmark checks it
// before its loop.
struct Fixture
{
    Fixture()
    {
        QV::GP::FileTypeManager::init();
        MP4AudioStream::staticInit();
        m_dir = std::filesystem::temp_directory_path() / ("disqora-mp4-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_file = (m_dir / "bench.m4a").string();
        // Ten seconds at 44,100 Hz, 441,000 frames. BM_DecodeMP4Reference has that number written
        // out, so a change of length or rate here must be made there too. The -y option lets
        // ffmpeg overwrite without a prompt.
        m_ok =
            runTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2", "-c:a", "aac", m_file});
    }
    ~Fixture()
    {
        MP4AudioStream::staticDeInit();
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
    std::string m_file;
    bool m_ok = false;
};

const Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

void BM_DecodeMP4(benchmark::State& state)
{
    if (!fixture().m_ok)
    {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    const std::string path = QV::GP::FileName::POSIX2HFSPath(fixture().m_file);
    // Sized from the class constant, so the buffers are allocated once, before any stream is open.
    std::vector<float> left(MP4AudioStream::kFrameSize), right(MP4AudioStream::kFrameSize);
    int64_t frames = 0;
    for (auto _ : state)
    {
        MP4AudioStream stream;
        if (!stream.open(path.c_str()))
        {
            state.SkipWithError("fixture did not open");
            return;
        }
        stream.seekToFrame(0);
        int n;
        // Only a result of zero or less ends the loop; a block shorter than kFrameSize is counted
        // and reading goes on.
        while ((n = stream.fetchData(left.data(), right.data())) > 0)
            frames += n;
        stream.close();
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Each iteration is a whole ffmpeg process, with its start and exit. It decodes to raw 32-bit
// floats, and /dev/null keeps disk writes out.
void BM_DecodeMP4Reference(benchmark::State& state)
{
    if (!fixture().m_ok)
    {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    for (auto _ : state)
        runTool({"ffmpeg", "-loglevel", "error", "-y", "-i", fixture().m_file, "-f", "f32le", "/dev/null"});
    // The output is thrown away, so the frames are computed, not counted: 2 iterations give
    // 882,000.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 441000.0, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DecodeMP4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMP4Reference)->Unit(benchmark::kMillisecond);
