// Device context throughput: one 40-character line of text, and copying a full-HD window picture
// into its window's port (items processed = characters, bytes processed = picture bytes).
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

using QV::GP::Point;
using QV::GP::Rect;
using QV::UIA::DeviceContext;
using QV::UIA::Picture;
using QV::UIA::PictureDC;

namespace
{

void textOutLine(benchmark::State& state)
{
    PictureDC dc(Point(400, 20));
    const char* text = "Deck A - Artist Name - Track Title 128.0";
    DeviceContext::TextOutMode mode;
    for (auto _ : state)
    {
        dc.textOut(2, 14, text, QV::UIA::eStdFontANSIVar, mode);
        benchmark::DoNotOptimize(dc.getWorld()->getPixels());
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

void updateFromPicture(benchmark::State& state)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    Picture port;
    port.setSize(kWidth, kHeight, true);
    Picture content;
    content.setSize(kWidth, kHeight, true);
    content.clear(0xFF336699);
    int token = 0; // the window is only named by the context, never called
    DeviceContext dc(0, 0);
    dc.setWindow(reinterpret_cast<QV::UIA::DETAIL::WindowImpl*>(&token), Rect(0, 0, kWidth, kHeight));
    dc.attachOSHandle(&port);
    for (auto _ : state)
    {
        dc.updateFromPicture(content);
        benchmark::DoNotOptimize(port.getPixels());
    }
    dc.detachOSHandle();
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

} // namespace

BENCHMARK(textOutLine);
BENCHMARK(updateFromPicture);
