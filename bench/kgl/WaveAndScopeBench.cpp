// Per-frame costs of the deck's moving displays, each against a 60 Hz frame (16.7 ms):
// the waveform display scrolling across a 1,000-pixel width (goal: under 1 ms per frame: the
// envelope and beat arrays move by a column, the buffer is rebuilt and copied, the overlays drawn),
// the same display repainted unchanged (one buffer copy and the overlays), and a spectrum scope and
// an X-Y scope fed new data and drawn every frame.
#include "gp/src/Region.h"
#include "kgl/src/Controls/ScopeControl_KGL.h"
#include "kgl/src/Controls/ScopeXYControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Draws wave and scope controls into an off-screen picture from synthetic data and times feeding
// and drawing together. The two wave benchmarks share a helper that builds a long track once and
// then hands the control a window into it for each frame; the scope benchmarks set up their
// controls themselves and compute new samples inside the timed loop. In each case the region
// system is started before anything is drawn and shut down after the last frame.
constexpr int kWaveWidth = 1000;
constexpr int kWaveHeight = 100;
constexpr int kWaveTrack = 20000; // columns of the synthetic track

struct WaveBench
{
    WaveBench()
    {
        QV::GP::Region::init();
        target.setSize(kWaveWidth + 20, kWaveHeight + 20, true);
        wave.setPosition(QV::GP::Rect(10, 10, 10 + kWaveWidth, 10 + kWaveHeight));
        wave.m_bInvalidateAtOnce = false;
        // Two values per column, a minimum and a maximum. The extra 1,000 columns let a window
        // start at the last track column, 19,999, and still read a full width.
        envelope.resize(2 * (kWaveTrack + kWaveWidth));
        peaks.resize(envelope.size());
        for (size_t i = 0; i < envelope.size() / 2; ++i)
        {
            // A pulse every 25 columns that decays until the next, under a slow swell. The level
            // never exceeds 1, so 120 times it fits a signed char; column 0 has level 0.6 and gets
            // the pair -72, 72.
            const double level = std::exp(-double(i % 25) / 8.0) * (0.6 + 0.4 * std::sin(double(i) / 300.0));
            envelope[2 * i] = static_cast<signed char>(-120 * level);
            envelope[2 * i + 1] = static_cast<signed char>(120 * level);
            peaks[2 * i] = static_cast<signed char>(-60 * level);
            peaks[2 * i + 1] = static_cast<signed char>(60 * level);
        }
        // 41 beats, enough to span the 1,000 columns at a spacing of 25.
        beats.resize(kWaveWidth / 25 + 1);
        // 32 markers spread over the width, the last at 31 * 31 = 961.
        for (int z = 0; z < 32; ++z)
            wave.setZoneMarker(uint32_t(z), z * 31);
        wave.setCacheArea(0, 700);
        wave.setPlayMarkerAreaColor(0x40FFFFFF);
    }
    ~WaveBench() { QV::GP::Region::deInit(); }
    // One window update: the track moved by a column.
    void frame(int position)
    {
        // Only the data window wraps at the end of the track; the scroll position below is passed
        // on unwrapped and keeps growing by one.
        const int start = position % kWaveTrack;
        wave.setEnvelopeData(0, envelope.data() + 2 * start);
        wave.setEnvelopeData(1, peaks.data() + 2 * start);
        // Places the beats on the pulses, counted from the window's start. For start 30 the phase
        // is 20, which is track column 50, a multiple of 25 where a pulse begins.
        const int phase = 25 - start % 25;
        for (size_t b = 0; b < beats.size(); ++b)
            beats[b] = phase + int(b) * 25;
        wave.setBeatMarkers(beats.data(), int(beats.size()));
        wave.setPlayMarker(500, 0);
        wave.setScrollPosition(position);
    }
    QV::UIA::Picture target;
    QV::KGL::WaveDisplayControl wave;
    std::vector<signed char> envelope;
    std::vector<signed char> peaks;
    std::vector<int> beats;
};

void BM_WaveDisplayScrollFullWidth(benchmark::State& state)
{
    WaveBench bench;
    const QV::GP::Region region(bench.wave.getRect());
    int position = 0;
    for (auto _ : state)
    {
        bench.frame(++position);
        benchmark::DoNotOptimize(bench.wave.onDraw(bench.target, region));
    }
}
BENCHMARK(BM_WaveDisplayScrollFullWidth)->Unit(benchmark::kMicrosecond);

void BM_WaveDisplayRepaintUnchanged(benchmark::State& state)
{
    WaveBench bench;
    const QV::GP::Region region(bench.wave.getRect());
    // Feeds and draws the frame once before timing, so the first build of the buffer is not
    // counted. The loop then repeats the same position and data.
    bench.frame(1);
    bench.wave.onDraw(bench.target, region);
    for (auto _ : state)
    {
        bench.frame(1);
        benchmark::DoNotOptimize(bench.wave.onDraw(bench.target, region));
    }
}
BENCHMARK(BM_WaveDisplayRepaintUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ScopeSpectrumFrame(benchmark::State& state)
{
    QV::GP::Region::init();
    QV::UIA::Picture target;
    target.setSize(300, 140, true);
    QV::KGL::ScopeControl scope;
    scope.setPosition(QV::GP::Rect(10, 10, 266, 130)); // 256 x 120
    scope.setBehaviour(QV::KGL::ScopeControl::eBehaviourSpectrumTrace);
    scope.setBackgroundDrawMode(QV::KGL::eDrawModeColor);
    scope.setBackgroundColor(0xFF002000);
    scope.onInit(nullptr);
    // One value for each of the scope's 256 columns.
    std::vector<uint32_t> data(256);
    const QV::GP::Region region(scope.getRect());
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // The values run from 5 to 115, so they stay within the height of 120 and never go
        // negative before the conversion to unsigned. Adding the frame number shifts the curve by
        // one column each time.
        for (size_t x = 0; x < data.size(); ++x)
            data[x] = uint32_t(60 + 55 * std::sin(double(x + size_t(frame)) / 9.0));
        scope.setData(data.data());
        benchmark::DoNotOptimize(scope.onDraw(target, region));
    }
    scope.onDestroy();
    QV::GP::Region::deInit();
}
BENCHMARK(BM_ScopeSpectrumFrame)->Unit(benchmark::kMicrosecond);

void BM_ScopeXYFrame(benchmark::State& state)
{
    QV::GP::Region::init();
    QV::UIA::Picture target;
    target.setSize(160, 160, true);
    QV::KGL::ScopeXYControl xy;
    xy.setPosition(QV::GP::Rect(16, 16, 144, 144));
    xy.setRingScale(1.0f);
    std::vector<signed char> xs(1024), ys(1024);
    const QV::GP::Region region(xy.getRect());
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // Both signals have the same frequency, but only x moves on with the frame, so the figure
        // changes shape: at frame 14 the shift of 14 * 0.05 equals y's 0.7, and the ellipse
        // collapses to a diagonal line.
        for (size_t i = 0; i < xs.size(); ++i)
        {
            xs[i] = static_cast<signed char>(100 * std::sin(double(i + size_t(frame)) * 0.05));
            ys[i] = static_cast<signed char>(100 * std::sin(double(i) * 0.05 + 0.7));
        }
        xy.setData(xs.data(), ys.data(), uint32_t(xs.size()));
        benchmark::DoNotOptimize(xy.onDraw(target, region));
    }
    QV::GP::Region::deInit();
}
BENCHMARK(BM_ScopeXYFrame)->Unit(benchmark::kMicrosecond);

} // namespace
