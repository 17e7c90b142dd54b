// Cost of naming files: every construction splits against the mount table and the disk, and a
// collection scan makes one name per file found.
#include "gp/src/FileName.h"
#include "gp/src/FileSearch.h"
#include "gp/src/FileTypeManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace QV::GP;
namespace fs = std::filesystem;

namespace
{

// Builds a temporary folder of 10 directories with 50 one-byte .wav files each, which the three
// benchmarks share through tree(). Two of them construct a FileName from a colon-separated path,
// one for a file that exists and one for a name that does not, and the third walks all 500 files.
// The process id in the folder name keeps simultaneous runs apart.
struct Tree
{
    fs::path root;
    std::string colon;
    Tree()
    {
        FileTypeManager::init();
        root = fs::temp_directory_path() / ("disqora-bench-" + std::to_string(::getpid()));
        for (int d = 0; d < 10; ++d)
        {
            fs::create_directories(root / std::to_string(d));
            for (int f = 0; f < 50; ++f)
                std::ofstream(root / std::to_string(d) / ("track " + std::to_string(f) + ".wav")) << "x";
        }
        // The closing colon lets callers append "3:track 7.wav" directly, meaning that file inside
        // directory 3.
        colon = FileName::POSIX2HFSPath(root.string()) + ":";
    }
    ~Tree() { fs::remove_all(root); }
};

// Built on the first call, which each benchmark makes before its timed loop, and removed from disk
// at process exit.
Tree& tree()
{
    static Tree t;
    return t;
}

void BM_SplitExistingFile(benchmark::State& state)
{
    std::string path = tree().colon + "3:track 7.wav";
    for (auto _ : state)
    {
        FileName n(path);
        benchmark::DoNotOptimize(n.getType());
    }
}
BENCHMARK(BM_SplitExistingFile);

void BM_SplitNewName(benchmark::State& state)
{
    std::string path = tree().colon + "3:not there yet.wav";
    for (auto _ : state)
    {
        FileName n(path);
        benchmark::DoNotOptimize(n.getMode());
    }
}
BENCHMARK(BM_SplitNewName);

void BM_SearchFiveHundredFiles(benchmark::State& state)
{
    FileName start(tree().colon);
    for (auto _ : state)
    {
        // A search is used up once findNext() returns false, so each iteration constructs its own.
        FileSearch search(FileTypeManager::getStdType(eFT_WAV), start, FileSearch::eRECURSIVE);
        FileName item;
        int n = 0;
        while (search.findNext(item))
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_SearchFiveHundredFiles);

} // namespace
