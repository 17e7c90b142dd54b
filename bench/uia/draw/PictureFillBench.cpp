// Fill and blend throughput of the picture inner loops, portable against SSE2, on a one-megapixel
// picture (items processed = pixels).
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

using QV::UIA::Picture;

namespace
{
constexpr int kSide = 1024;

template <Picture::FillFn fill> void fillPicture(benchmark::State& state)
{
    Picture p;
    p.setSize(kSide, kSide, true);
    p.clear(0xFF204060);
    const unsigned int colour = static_cast<unsigned int>(state.range(0));
    // Split rows (a margin of one pixel) or one contiguous run of whole rows.
    const bool wholeRows = state.range(1) != 0;
    const int x = wholeRows ? 0 : 1;
    const int w = wholeRows ? kSide : kSide - 2;
    for (auto _ : state)
    {
        (p.*fill)(x, 0, w, kSide, colour);
        benchmark::DoNotOptimize(p.getPixels());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * kSide);
}

void copyBlend(benchmark::State& state)
{
    Picture src, dst;
    src.setSize(kSide, kSide, true);
    src.clear(0x80FFFFFF);
    src.setAlphaChannel(true);
    dst.setSize(kSide, kSide, true);
    dst.clear(0xFF000000);
    for (auto _ : state)
    {
        dst.copyAreaUC(0, 0, kSide, kSide, src, 0, 0);
        benchmark::DoNotOptimize(dst.getPixels());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}

void argsFor(benchmark::internal::Benchmark* b)
{
    for (int64_t colour : {0xFF336699ll, 0x80336699ll})
        for (int64_t whole : {0, 1})
            b->Args({colour, whole});
}
} // namespace

BENCHMARK(fillPicture<&Picture::fillAreaUC_SCALAR>)->Apply(argsFor)->Unit(benchmark::kMicrosecond);
#if defined(__SSE2__)
BENCHMARK(fillPicture<&Picture::fillAreaUC_ISSE2>)->Apply(argsFor)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(copyBlend)->Unit(benchmark::kMicrosecond);
