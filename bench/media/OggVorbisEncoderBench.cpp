// Vorbis encoding of a generated 10-minute stereo file at 44.1 kHz and 128 kbit/s, by the encoder
// stream and by oggenc at the same rate and the same managed bit rate, timed the same way (wall
// CPU seconds of one whole encode: this process's for the encoder stream, the child's for oggenc,
// so that a loaded machine does not skew one side) in the same run. Goal: the encoder stream at
// most 1.2x oggenc.
#include "bench/support/BenchSupport.h"
#include "gp/src/MemoryStorage.h"
#include "media/OggVorbisEncoderStream.h"
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

// CTest's smoke run (DISQORA_BENCH_SMOKE set) encodes 10 s: it checks that the benchmark runs,
// and the figures come from a run by hand.
int sourceSeconds()
{
    return benchsupport::smokeRun() ? 10 : 600;
}
constexpr uint32_t kRate = 44100;
constexpr uint32_t kBitRate = 128000;
constexpr uint32_t kBlock = 4096;

// The commands are built from constants and a folder made by mkdtemp, nothing from outside.
void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        std::abort();
}

struct Source
{
    Source()
    {
        char pattern[] = "/tmp/oggbench.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        dir = pattern;
        wav = (dir / "source.wav").string();
        run("sox -n -r " + std::to_string(kRate) + " -c 2 -b 16 '" + wav + "' synth " + std::to_string(sourceSeconds()) +
            " sine 300-3000 pinknoise vol 0.5");
        const std::string raw = (dir / "source.f32").string();
        run("sox '" + wav + "' -t f32 '" + raw + "'");
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t frames = bytes.size() / (2 * sizeof(float));
        left.resize(frames);
        right.resize(frames);
        const float* f = reinterpret_cast<const float*>(bytes.data());
        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = f[2 * i];
            right[i] = f[2 * i + 1];
        }
    }
    ~Source() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string wav;
    std::vector<float> left, right;
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

Source& source()
{
    static Source s;
    return s;
}

void BM_EncoderStream(benchmark::State& state)
{
    Source& s = source();
    const uint32_t frames = static_cast<uint32_t>(s.left.size());
    for (auto _ : state)
    {
        const double begin = processCpuSeconds();
        auto* out = new QV::GP::MemoryStorage;
        out->init(QV::GP::IStorage::eAccessWrite, 16u << 20, 4u << 20);
        QV::MEDIA::OggVorbisEncoderStream encoder;
        QV::MEDIA::AudioStream::Info info = encoder.getInfo();
        info.bitRate = kBitRate;
        encoder.setInfo(info);
        encoder.init(out, false, true);
        QV::AB::ConstAudioBlock block;
        for (uint32_t at = 0; at < frames; at += kBlock)
        {
            float* table[2] = {s.left.data() + at, s.right.data() + at};
            block.attach(table, 2, std::min(kBlock, frames - at));
            encoder.putSamples(block);
        }
        encoder.deInit();
        state.SetIterationTime(processCpuSeconds() - begin);
    }
    state.counters["audio_s"] = double(frames) / kRate;
}

void BM_Oggenc(benchmark::State& state)
{
    Source& s = source();
    const std::string out = (s.dir / "oggenc.ogg").string();
    const std::string rate = std::to_string(kBitRate / 1000);
    for (auto _ : state)
    {
        const double begin = childrenCpuSeconds();
        run("oggenc -Q --managed -b " + rate + " -m " + rate + " -M " + rate + " -o '" + out + "' '" + s.wav + "'");
        state.SetIterationTime(childrenCpuSeconds() - begin);
    }
    state.counters["audio_s"] = double(s.left.size()) / kRate;
}

BENCHMARK(BM_EncoderStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Oggenc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
