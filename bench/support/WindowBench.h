// What the window benchmarks share: the framework started as a program would (a module with an
// application; windows on SDL's offscreen driver), a host of the main window that answers every
// question with no, and a frame loop that reports its 99th percentile beside the mean.
#pragma once

#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "bench/support/BlockTimes.h"
#include "uia/src/AppModule.h"
#include "uia/src/Application.h"
#include "uia/src/Lib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace benchsupport
{

struct BenchApplication : QV::UIA::Application
{
    bool init() override { return true; }
};

struct BenchModule : QV::UIA::AppModule
{
    bool init() override
    {
        return QV::UIA::Lib::init(QV::UIA::Lib::getCompiledVersion(), QV::UIA::Lib::getCompiledFlavour()) &&
               attachApplication(new BenchApplication);
    }
    void deInit(bool) override
    {
        destroyApplication();
        QV::UIA::Lib::deInit();
    }
};

class BenchHost : public Base::GUI::MainWindow::MainWindowHost
{
public:
    bool getTerminalModeAllowQuit() const override { return false; }
    bool getLiveMode() const override { return false; }
    bool getExternalMixerSwitch() const override { return false; }
    int doMessageBox(const String&, QV::GP::Message::eType) override { return 0; }
    bool getFullScreen() const override { return false; }
    void OnFullScreen() override {}
    bool doSetup() override { return true; }
};


// Runs frame once per iteration and adds the counter p99_us, the 99th percentile of the frames'
// CPU time on this thread (on a shared machine the wall time also counts other processes' turns).
template <class Frame> void timeFrames(benchmark::State& state, Frame&& frame)
{
    std::vector<double> frames;
    frames.reserve(1 << 16);
    for (auto _ : state)
    {
        const double start = threadSeconds();
        frame();
        frames.push_back((threadSeconds() - start) * 1e6);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p99_us"] = frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

} // namespace benchsupport
