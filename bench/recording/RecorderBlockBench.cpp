// The recording work one engine block costs while the mix is recorded to WAV and broadcast at the
// same time, as a percentage of the block period (128 frames at 48 kHz, 2.67 ms):
// - AudioThread: the block copied into the WAV recorder's ring and resampled to 22.05 kHz into
//   the broadcaster's ring, the work the audio callback does. Goal: at most 1 %.
// - WithRecorderThread: the same plus the recorder thread's share of writing 16-bit WAV and
//   encoding Ogg Vorbis at 64 kbit/s (its 50 ms pass spread over the blocks of 50 ms), which runs
//   on its own thread; the Vorbis encoder dominates it (see bench/media for the encoder against
//   oggenc).
#include "bench/support/BenchSupport.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStorage.h"
#include "media/OggVorbisEncoderStream.h"
#include "recording/AudioRecorder.h"
#include "recording/StorageAudioRecorder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr uint32_t kEngineRate = 48000;
constexpr uint32_t kBlock = 128;
constexpr uint32_t kStreamRate = 22050;
// Engine blocks per recorder-thread pass of 50 ms.
constexpr uint32_t kBlocksPerPass = kEngineRate / 20 / kBlock;

struct NoEntries : recording::RecordingCollection
{
    std::shared_ptr<recording::RecordingEntry> createTrackEntry(const QV::GP::FileName&,
                                                                const std::string&) override
    {
        return nullptr;
    }
    void showMessage(const char*) override {}
};

struct Naming : recording::AudioRecorderSink
{
    explicit Naming(std::string folder) : folder(std::move(folder)) {}
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned split) override
    {
        name = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(folder) + ":take" + std::to_string(split) +
                                ".wav");
        name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    }
    std::string folder;
};

// The broadcaster's recording side with its encoder writing to memory instead of a socket.
struct EncodingRecorder : recording::StorageAudioRecorder
{
    EncodingRecorder()
    {
        init(kEngineRate);
        setOutputSampleRate(kStreamRate);
        auto* out = new QV::GP::MemoryStorage;
        out->init(QV::GP::IStorage::eAccessWrite, 16u << 20, 16u << 20);
        QV::MEDIA::AudioStream::Info info = encoder.getInfo();
        info.sampleRate = kStreamRate;
        info.bitRate = 64000;
        encoder.setInfo(info);
        encoder.init(out, false, true);
        m_encoder = &encoder;
        start();
    }
    ~EncodingRecorder() override
    {
        stop();
        m_encoder = nullptr;
        encoder.deInit();
        deInit();
    }
    QV::MEDIA::OggVorbisEncoderStream encoder;
};

void recordAndBroadcast(benchmark::State& state, bool drain)
{
    QV::GP::FileTypeManager::init();
    char pattern[] = "/tmp/recbench.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    const std::string folder = pattern;
    {
        NoEntries collection;
        Naming naming(folder);
        recording::AudioRecorder recorder(&collection);
        recorder.init(kEngineRate);
        recorder.addCallbackSink(&naming);
        // The splits stay out of the figure: a take this long never reaches one.
        recorder.setSplitSize(0);
        if (!recorder.start())
            std::abort();
        EncodingRecorder broadcaster;

        // One second of input, made before the clock runs and played round and round.
        AudioWave left, right;
        left.create(kBlock, kEngineRate);
        right.create(kBlock, kEngineRate);
        std::vector<float> sourceLeft(kEngineRate), sourceRight(kEngineRate);
        for (uint32_t i = 0; i < kEngineRate; ++i)
        {
            sourceLeft[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 440.0 * i / kEngineRate));
            sourceRight[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 660.0 * i / kEngineRate));
        }
        uint32_t at = 0;
        uint32_t blocks = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            std::copy_n(sourceLeft.data() + at, kBlock, left.getData());
            std::copy_n(sourceRight.data() + at, kBlock, right.getData());
            at = (at + kBlock) % (kEngineRate - kEngineRate % kBlock);
            recorder.record(left, right);
            broadcaster.record(left, right);
            if (drain && ++blocks == kBlocksPerPass)
            {
                blocks = 0;
                recorder.processStoring();
                broadcaster.processStoring();
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double perBlock = seconds / double(state.iterations());
        state.counters["block_us"] = perBlock * 1e6;
        state.counters["period_percent"] = perBlock * kEngineRate / kBlock * 100.0;
        recorder.stop();
        recorder.removeCallbackSink(&naming);
        recorder.deInit();
    }
    std::filesystem::remove_all(folder);
    QV::GP::FileTypeManager::deInit();
}

void BM_AudioThread(benchmark::State& state)
{
    recordAndBroadcast(state, false);
}

void BM_WithRecorderThread(benchmark::State& state)
{
    recordAndBroadcast(state, true);
}

// Enough blocks that every pass of the recorder thread is in the figure many times over; CTest's
// smoke run (DISQORA_BENCH_SMOKE) only checks that it runs.
double minTime()
{
    return benchsupport::smokeRun() ? 0.01 : 2.0;
}
BENCHMARK(BM_AudioThread)->Unit(benchmark::kMicrosecond)->MinTime(minTime());
BENCHMARK(BM_WithRecorderThread)->Unit(benchmark::kMicrosecond)->MinTime(minTime());

} // namespace
