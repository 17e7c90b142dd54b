// Small helpers the benchmark programs share (they do not link the test support library).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchsupport
{

// Runs a tool from the path with these arguments (no shell) and tells whether it succeeded.
inline bool runTool(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CTest's run of a benchmark sets DISQORA_BENCH_SMOKE: it only shows that the program runs, so
// fixtures and corpora are cut to a size that does that quickly.
inline bool smokeRun()
{
    const char* value = std::getenv("DISQORA_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && *value != '0';
}

// BENCHMARK(...)->Apply(benchsupport::smokeIterations<n>): the smoke run runs the benchmark once,
// for n iterations. Otherwise Google Benchmark runs it (and the set-up inside it) again and again
// until the measured time reaches the minimum, which takes long where most of each iteration is
// left out of the measured time. A real run keeps Google Benchmark's own choice.
template <benchmark::IterationCount n> void smokeIterations(benchmark::internal::Benchmark* benchmark)
{
    if (smokeRun())
        benchmark->Iterations(n);
}

} // namespace benchsupport
