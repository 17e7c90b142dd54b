// Decode throughput of the deck streams: whole files through the deck interface, frame by frame.
// The files are made at start-up (sox, lame, oggenc, flac) unless DISQORA_BENCH_AUDIO names a folder
// that holds bench.wav, bench.mp3, bench.ogg, bench.flac and bench.aiff (bench/audiofiles/compare.sh
// does that).
#include "audiofiles/AIFFAudioStream.h"
#include "audiofiles/FLACAudioStream.h"
#include "audiofiles/WAVAudioStream.h"
#include "audiofiles/WrapperAudioStream.h"
#include "bench/support/BenchSupport.h"
#include "gp/src/FileTypeManager.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using benchsupport::runTool;

// The encoded files that the decode benchmarks share, made at most once per process through
// fixtures(). A folder named by the environment is used as it stands and left in place; one made
// here is removed at exit, and m_owned tells the two apart.
struct Fixtures
{
    Fixtures()
    {
        // Ahead of the branch on the environment, because both ways to get the files need the file
        // types set up.
        QV::GP::FileTypeManager::init();
        if (const char* given = std::getenv("DISQORA_BENCH_AUDIO"))
        {
            m_dir = given;
            return;
        }
        // The process id keeps the folders of two runs at the same time apart.
        m_dir = std::filesystem::temp_directory_path() / ("disqora-decode-bench-" + std::to_string(getpid()));
        m_owned = true;
        std::filesystem::create_directories(m_dir);
        const std::string wav = (m_dir / "bench.wav").string();
        // Ten seconds at 44,100 Hz, so 441,000 stereo frames. It has to come first: the four
        // commands after it encode this file, which gives each format the same sound.
        runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "10", "sine", "300-3000",
                 "pinknoise", "vol", "0.5"});
        runTool({"lame", "--quiet", "-b", "192", wav, (m_dir / "bench.mp3").string()});
        runTool({"oggenc", "-Q", wav, "-o", (m_dir / "bench.ogg").string()});
        runTool({"flac", "-s", "-f", wav, "-o", (m_dir / "bench.flac").string()});
        runTool({"sox", wav, (m_dir / "bench.aiff").string()});
    }
    ~Fixtures()
    {
        if (m_owned)
            std::filesystem::remove_all(m_dir);
    }
    // The streams are opened by colon-separated path, so the joined POSIX path is converted here.
    // Nothing checks that the file exists; a missing one shows up when decodeFile opens it.
    std::string colon(const char* name) const
    {
        return QV::GP::FileName::POSIX2HFSPath((m_dir / name).string());
    }

    std::filesystem::path m_dir;
    bool m_owned = false;
};

// Built on the first call, not before main, so a run whose filter leaves out the decode benchmarks
// makes no files.
const Fixtures& fixtures()
{
    static Fixtures s_fixtures;
    return s_fixtures;
}

// Decodes the whole file once per iteration, with opening, seeking and closing inside the measured
// time. The fixtures are fetched before the loop, which keeps sox and the encoders out of it.
template <class Stream> void decodeFile(benchmark::State& state, const char* name)
{
    const std::string path = fixtures().colon(name);
    std::vector<float> left, right;
    int64_t frames = 0;
    for (auto _ : state)
    {
        Stream stream;
        if (!stream.open(path.c_str()))
        {
            state.SkipWithError("fixture did not open");
            return;
        }
        // Known only once the stream is open, hence the sizing inside the loop; from the second
        // iteration on the buffers already have this size.
        const int frameSize = stream.getFrameSize();
        left.resize(static_cast<size_t>(frameSize));
        right.resize(static_cast<size_t>(frameSize));
        stream.seekToFrame(0);
        int n;
        while ((n = stream.fetchData(left.data(), right.data())) > 0)
        {
            frames += n;
            // A short block is taken as the end, which saves one more call. In blocks of 1024,
            // 441,000 frames are 430 full ones and a last one of 680.
            if (n < frameSize)
                break;
        }
        stream.close();
        benchmark::DoNotOptimize(left.data());
    }
    // The sum over all iterations, which kIsRate divides by the time of all of them, so it must
    // not be divided by the iteration count first.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeMP3(benchmark::State& state)
{
    decodeFile<WrapperAudioStream<QV::MEDIA::MP3DecoderStream, 1024>>(state, "bench.mp3");
}
void BM_DecodeOgg(benchmark::State& state)
{
    decodeFile<WrapperAudioStream<QV::MEDIA::OggVorbisDecoderStream, 1024>>(state, "bench.ogg");
}
void BM_DecodeWAV(benchmark::State& state)
{
    decodeFile<WAVAudioStream>(state, "bench.wav");
}

void BM_DecodeFLAC(benchmark::State& state)
{
    decodeFile<FLACAudioStream>(state, "bench.flac");
}
void BM_DecodeAIFF(benchmark::State& state)
{
    decodeFile<AIFFAudioStream>(state, "bench.aiff");
}

} // namespace

BENCHMARK(BM_DecodeMP3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWAV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFLAC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAIFF)->Unit(benchmark::kMillisecond);
