// Ogg Vorbis decoding by the decoder stream (our page reader and libavcodec) against libvorbisfile,
// the library it replaced, on one generated 5-minute stereo file at 44.1 kHz (oggenc's default
// quality): the open (the stream scans the whole file for its length and seek points; the library
// bisects for the last page), a whole decode, and 50 seeks each followed by 4,096 frames. Goals:
// the stream's decode at most 1.5x the library's time, its open at most 5% of its decode, its seeks
// at most 2x the library's.
#include "bench/support/BenchSupport.h"
#include "gp/src/MemoryStorage.h"
#include "media/OggVorbisDecoderStream.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

// Generates one Ogg file with sox and oggenc, holds it in memory and lets the decoder stream and
// libvorbisfile work on the same bytes. Two small wrappers open the file in their constructors and
// close it in their destructors. The open and decode benchmarks create a wrapper in every
// iteration, so their times include opening and closing; the seek benchmarks open once before the
// loop. If the file can't be made or opened, the process aborts rather than report figures for
// nothing.
constexpr uint32_t kSeeks = 50;
// Both the length read after each seek and the margin that keeps targets away from the end of the
// file.
constexpr uint32_t kSeekFrames = 4096;

struct Fixture
{
    Fixture()
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/oggdecodebench.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        const std::filesystem::path dir = pattern;
        const std::string wav = (dir / "source.wav").string();
        const std::string ogg = (dir / "source.ogg").string();
        // A smoke run makes do with 5 seconds of sound instead of 300.
        const std::string seconds = benchsupport::smokeRun() ? "5" : "300";
        if (!benchsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", seconds, "sine",
                                    "300-3000", "pinknoise", "vol", "0.5"}) ||
            !benchsupport::runTool({"oggenc", "-Q", wav, "-o", ogg}))
            std::abort();
        std::ifstream in(ogg, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The bytes are in memory by now, so nothing has to stay on disk.
        std::filesystem::remove_all(dir);
    }
    std::string bytes;
};

// The file is generated on the first call; every later call returns the same bytes.
const Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

// The decoder stream over the bytes in memory, opened.
struct Stream
{
    Stream()
    {
        // The cast only satisfies the parameter type; the storage is opened for reading.
        storage.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(fixture().bytes.data()),
                     static_cast<uint32_t>(fixture().bytes.size()));
        stream.init(&storage, true, false);
        if (!stream.analyse())
            std::abort();
    }
    ~Stream() { stream.deInit(); }
    // Declared before the stream, which holds a pointer to it, so that it is destroyed after the
    // stream.
    QV::GP::MemoryStorage storage;
    QV::MEDIA::OggVorbisDecoderStream stream;
};

// libvorbisfile over the same bytes in memory.
struct Library
{
    struct Memory
    {
        const std::string* bytes;
        size_t at = 0;
    };
    // Follows fread: copies what is left, up to the requested amount, and returns the number of
    // whole items. With 1,000 bytes left, a request for 8,500 items of size 1 returns 1,000 and
    // the next one 0, which signals the end.
    static size_t read(void* to, size_t size, size_t count, void* source)
    {
        auto* m = static_cast<Memory*>(source);
        const size_t n = std::min(size * count, m->bytes->size() - m->at);
        std::memcpy(to, m->bytes->data() + m->at, n);
        m->at += n;
        return size ? n / size : 0;
    }
    // Moves to an offset from the start, the current place or the end, and returns -1 without
    // moving if the result lies outside the data. The end itself is allowed: in a file of 1,000
    // bytes, SEEK_END with 0 gives 1,000, while SEEK_SET with 1,001 fails.
    static int seek(void* source, ogg_int64_t offset, int whence)
    {
        auto* m = static_cast<Memory*>(source);
        const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->at) : ogg_int64_t(m->bytes->size());
        if (base + offset < 0 || base + offset > ogg_int64_t(m->bytes->size()))
            return -1;
        m->at = size_t(base + offset);
        return 0;
    }
    static long tell(void* source) { return long(static_cast<Memory*>(source)->at); }

    Library()
    {
        // No close function, since the bytes belong to the fixture and outlive every reader.
        const ov_callbacks callbacks = {&read, &seek, nullptr, &tell};
        // The library keeps the address of memory for its callbacks, so a Library must not be
        // copied or moved while open.
        if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
            std::abort();
    }
    ~Library() { ov_clear(&file); }
    Memory memory{&fixture().bytes};
    OggVorbis_File file{};
};

// Counts the compressed size once per iteration, so the rate is in Ogg bytes, not decoded samples.
// For the opens it is only a scale, as the library doesn't read the whole file there.
void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes.size()));
}

void BM_OpenStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        Stream s;
        benchmark::DoNotOptimize(s.stream.getInfo().numSamples);
    }
    setBytes(state);
}

void BM_OpenLibrary(benchmark::State& state)
{
    for (auto _ : state)
    {
        Library l;
        benchmark::DoNotOptimize(ov_pcm_total(&l.file, -1));
    }
    setBytes(state);
}

void BM_DecodeStream(benchmark::State& state)
{
    std::vector<float> left(4096), right(4096);
    float* table[2] = {left.data(), right.data()};
    QV::AB::AudioBlock block;
    // The block writes straight into the two vectors; each call in the loop overwrites the
    // previous 4,096 frames.
    block.attach(table, 2, 4096);
    for (auto _ : state)
    {
        Stream s;
        while (s.stream.getSamples(block) > 0)
        {
        }
        benchmark::DoNotOptimize(left.data());
    }
    setBytes(state);
}

void BM_DecodeLibrary(benchmark::State& state)
{
    for (auto _ : state)
    {
        Library l;
        float** pcm = nullptr;
        int section = 0;
        // The library returns pointers to its own buffers and often fewer frames than asked for.
        // Zero is the end and a negative value an error; both stop the loop.
        while (ov_read_float(&l.file, &pcm, 4096, &section) > 0)
        {
        }
        benchmark::DoNotOptimize(pcm);
    }
    setBytes(state);
}

// The fixed seed gives both decoders the same targets as long as they report the same length. The
// total must be greater than kSeekFrames, or the subtraction yields zero or wraps. For 220,500
// samples the targets lie between 0 and 216,403, so 4,096 frames always follow.
std::vector<uint32_t> seekTargets(uint32_t total)
{
    std::mt19937 random(7);
    std::vector<uint32_t> targets(kSeeks);
    for (uint32_t& t : targets)
        t = random() % (total - kSeekFrames);
    return targets;
}

void BM_SeekStream(benchmark::State& state)
{
    Stream s;
    const std::vector<uint32_t> targets = seekTargets(s.stream.getInfo().numSamples);
    std::vector<float> left(kSeekFrames), right(kSeekFrames);
    float* table[2] = {left.data(), right.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, kSeekFrames);
    for (auto _ : state)
        for (const uint32_t target : targets)
        {
            s.stream.seekToSample(target);
            benchmark::DoNotOptimize(s.stream.getSamples(block));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeeks);
}

void BM_SeekLibrary(benchmark::State& state)
{
    Library l;
    const std::vector<uint32_t> targets = seekTargets(uint32_t(ov_pcm_total(&l.file, -1)));
    for (auto _ : state)
        for (const uint32_t target : targets)
        {
            ov_pcm_seek(&l.file, target);
            uint32_t got = 0;
            float** pcm = nullptr;
            int section = 0;
            // One call may deliver only part of a run, so the loop adds up the frames and asks
            // only for the rest: after 1,024 frames it requests 3,072. It also ends early on the
            // end of the file or an error.
            for (long n; got < kSeekFrames && (n = ov_read_float(&l.file, &pcm, int(kSeekFrames - got), &section)) > 0;)
                got += uint32_t(n);
            benchmark::DoNotOptimize(pcm);
        }
    // One item is one seek with its read, so 3 iterations count as 150.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSeeks);
}

} // namespace

// Registered in pairs, so that the report shows the stream and the library next to each other for
// each task.
BENCHMARK(BM_OpenStream)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
BENCHMARK(BM_DecodeStream)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
BENCHMARK(BM_DecodeLibrary)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
BENCHMARK(BM_SeekStream)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
BENCHMARK(BM_SeekLibrary)->Unit(benchmark::kMillisecond)->Apply(benchsupport::smokeIterations<1>);
