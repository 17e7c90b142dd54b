// Opening Ogg files found by fuzzing that once cost seconds and hundreds of megabytes each: a setup
// header of 256 codebooks of 16,384 entries in 16 dimensions, a chain of 100 such links, and an
// audio packet that never ends. Reported: the time of one open (the scan included) and the peak
// resident size of the process after it. Goals: each open well under 50 ms, the peak under 64 MB
// above the program's own.
#include "gp/src/MemoryStorage.h"
#include "media/OggVorbisDecoderStream.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::string fuzzFile(const char* name)
{
    const char* named = std::getenv("DISQORA_TESTDATA");
    const std::filesystem::path source(DISQORA_SOURCE_DIR);
    for (const auto& data :
         {named && *named ? std::filesystem::path(named) : source / ".." / "shared" / "testdata",
          source / ".." / ".." / "shared" / "testdata"})
    {
        std::ifstream in(data / "fuzz-found" / "ogg_stream" / name, std::ios::binary);
        if (in)
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return {};
}

void openFile(benchmark::State& state, const char* name)
{
    std::string bytes = fuzzFile(name);
    if (bytes.empty())
    {
        state.SkipWithError("the fuzz-found Ogg files are not here");
        return;
    }
    for (auto _ : state)
    {
        QV::GP::MemoryStorage storage;
        storage.init(QV::GP::IStorage::eAccessRead, bytes.data(), static_cast<uint32_t>(bytes.size()));
        QV::MEDIA::OggVorbisDecoderStream stream;
        stream.init(&storage, true, false);
        benchmark::DoNotOptimize(stream.analyse());
        state.counters["decoders"] = stream.decodersOpened();
        stream.deInit();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(openFile, setup256Books, "slow-open-setup-256-books-16384-entries-16-dims.ogg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openFile, chain100Links, "slow-open-chain-100-links-each-256-books.ogg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openFile, packetNeverEnds, "packet-never-ends-2MB.ogg")->Unit(benchmark::kMillisecond);
