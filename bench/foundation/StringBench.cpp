// Formatting and text conversion of String: the costs paid per log line, display update and
// collection entry.
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Exercises formatting, assignment from narrow text, copying and searching on String, one
// operation per iteration. The two formatting functions and narrowInput reuse one String
// throughout, while narrowCopy constructs a new one each time. Text for the last three comes from
// trackTitle() before the timed loop starts. Here i counts milliseconds, so 61234 is formatted as
// 1:01.234.
void formatTime(benchmark::State& state)
{
    String s;
    int i = 0;
    for (auto _ : state)
    {
        s.format(L"%d:%02d.%03d", i / 60000, (i / 1000) % 60, i % 1000);
        benchmark::DoNotOptimize(s.getBuffer());
        i += 37;
    }
}
BENCHMARK(formatTime);

void formatFloat(benchmark::State& state)
{
    String s;
    double gain = -12.5;
    for (auto _ : state)
    {
        s.format(L"%+.1f dB", gain);
        benchmark::DoNotOptimize(s.getBuffer());
        gain += 0.1;
    }
}
BENCHMARK(formatFloat);

// Repeats a 24-byte UTF-8 phrase until it holds at least length bytes: 32 gives 48 and 1024 gives
// 1032. Whole phrases keep multi-byte characters intact. The next call rewrites the static behind
// the returned reference.
const std::string& trackTitle(int length)
{
    static std::string text;
    text.clear();
    while (static_cast<int>(text.size()) < length)
        text += "Caf\xC3\xA9 del Mar \xE2\x80\x93 Ibiza ";
    return text;
}

void narrowInput(benchmark::State& state)
{
    const std::string text = trackTitle(static_cast<int>(state.range(0)));
    String s;
    for (auto _ : state)
    {
        s = text.c_str();
        benchmark::DoNotOptimize(s.getBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(narrowInput)->Arg(32)->Arg(1024);

void narrowCopy(benchmark::State& state)
{
    const String source(trackTitle(static_cast<int>(state.range(0))).c_str());
    for (auto _ : state)
    {
        String s(source);
        benchmark::DoNotOptimize(static_cast<const char*>(s));
    }
}
BENCHMARK(narrowCopy)->Arg(32)->Arg(1024);

void caseInsensitiveFind(benchmark::State& state)
{
    const String haystack(trackTitle(1024).c_str());
    // In the text "Ibiza " is followed by "Caf" or the end, never by an X, so no match can end the
    // search early.
    const String needle(L"IBIZA X");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.find(needle, 0, false));
}
BENCHMARK(caseInsensitiveFind);

} // namespace
