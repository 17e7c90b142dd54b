// Throughput of the zlib storage: deflating into and inflating from a memory storage.
#include "gp/src/MemoryStorage.h"
#include "gp/src/ZLibStorage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::ZLibStorage;

namespace
{

// Compressible like recorded control data: short runs over a small alphabet.
std::vector<unsigned char> sampleData(size_t size)
{
    std::vector<unsigned char> data(size);
    // A fixed seed gives identical data on every run, so the reported ratio stays comparable.
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        // Bits 20 to 23 supply 0 to 15, since the low bits of such a generator repeat quickly. The
        // offset rises by one every 512 bytes and wraps after 4096: at i = 1024 it is 2, giving
        // values 2 to 17.
        data[i] = static_cast<unsigned char>((x >> 20) % 16 + (i / 512) % 8);
    }
    return data;
}

// Feeds the data in pieces, the last one possibly shorter: 262144 bytes in pieces of 4096 make 64
// writes.
std::vector<unsigned char> compress(const std::vector<unsigned char>& data, uint32_t piece)
{
    MemoryStorage target;
    target.init(IStorage::eAccessReadWrite, 65536u, 1.0f);
    ZLibStorage zlib;
    zlib.init(&target);
    for (size_t at = 0; at < data.size(); at += piece)
        zlib.write(data.data() + at, static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at)));
    // Must come before the copy below, because a deflate stream is complete only once it has been
    // finished. The target's position then marks the end of the packed bytes.
    zlib.deInit();
    return std::vector<unsigned char>(target.getBuffer(), target.getBuffer() + target.getPos());
}

void BM_Compress(benchmark::State& state)
{
    const auto data = sampleData(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(compress(data, 4096));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    // Input size over packed size, from one more compression outside the timing; above 1 means the
    // data shrank.
    state.counters["ratio"] =
        static_cast<double>(data.size()) / static_cast<double>(compress(data, 4096).size());
}

void BM_Decompress(benchmark::State& state)
{
    const auto data = sampleData(static_cast<size_t>(state.range(0)));
    auto packed = compress(data, 4096);
    std::vector<unsigned char> out(4096);
    for (auto _ : state)
    {
        // Both storages are rebuilt per iteration so that inflating starts at the beginning of the
        // stream. The source is declared first and so outlives the zlib storage that reads from
        // it.
        MemoryStorage source;
        source.init(IStorage::eAccessRead, packed.data(), static_cast<uint32_t>(packed.size()));
        ZLibStorage zlib;
        zlib.init(&source);
        for (size_t at = 0; at < data.size(); at += out.size())
            zlib.read(out.data(), static_cast<uint32_t>(std::min(out.size(), data.size() - at)));
        benchmark::DoNotOptimize(out.data());
    }
    // Counts inflated bytes, not packed ones, so the figure compares directly with BM_Compress.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_Compress)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
