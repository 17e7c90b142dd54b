// The main window's share of one core while four decks play, as the program runs it: the
// application started as the program starts it (its main window drawn into SDL's offscreen
// surface), audio on a private `jackd -d dummy`, four decks loaded with a track and playing, and
// the program's own main loop run for a while, with its frame tick, its 30 ms application tick and
// everything else the main thread does. Reports the main thread's CPU time over the wall time in
// percent of one core (goal: under 25 % at the 50 fps frame tick), the frame ticks the loop gave
// per second and the whole process's CPU time. Runs 20 s (DISQORA_WINDOW_CPU_SECONDS to change);
// the smoke run of CTest half a second.
#include "app/DisqoraAppMac.h"
#include "bench/app/DecksOnJack.h"
#include "bench/support/BenchSupport.h"
#include "engine/EngineControls.h"
#include "engine/deck/AudioDeckBase.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "uia/src/Application.h"
#include "uia/src/events/EventTarget.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

// Before main makes any thread: the server of this program lives in a /dev/shm of its own.
const bool s_windowCpuPrivateShm = jacktest::usePrivateShm();

constexpr unsigned kRate = 44100;
constexpr unsigned kPeriod = 256;

std::chrono::milliseconds runTime()
{
    if (benchsupport::smokeRun())
        return std::chrono::milliseconds(500);
    const char* value = std::getenv("DISQORA_WINDOW_CPU_SECONDS");
    const int seconds = value ? std::atoi(value) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 20);
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Counts the main loop's ticks at the frame timer's period (interval 0: the master timer's, as the
// main window's frame timer asks for), and ends the loop the way the program's quit signal does.
class TickCounter : public QV::UIA::EventTarget
{
public:
    bool onEvent(uint32_t id, QV::UIA::EventData*) override
    {
        if (id == QV::UIA::kEventTimer)
            ++ticks;
        return false;
    }
    long ticks = 0;
};

void mainWindowWithFourPlayingDecks(benchmark::State& state)
{
    const std::chrono::milliseconds runFor = runTime();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("disqora-window-cpu-bench-" + std::to_string(getpid()));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::openAppSuite(dir);
    jacktest::JackServer server(kRate, kPeriod);
    testsupport::AppRun<> app;
    const auto cleanUp = [&]
    {
        app.stop();
        testsupport::closeAppSuite();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    };
    if (!server.start())
    {
        cleanUp();
        return state.SkipWithError("jackd did not start (Debian package jackd2)");
    }
    if (!app.start() || app->getMainWindow() == nullptr)
    {
        cleanUp();
        return state.SkipWithError("the application or its main window did not start");
    }
    if (!benchsupport::startAudioOnJack(*app, server, kRate, kPeriod))
    {
        cleanUp();
        return state.SkipWithError("audio did not start on the JACK server");
    }

    // A track longer than the run, so no deck reaches its end; the decks show its waveform. The
    // smoke run's is short: each deck reads and draws the whole track before the run starts.
    const std::filesystem::path track = dir / "music.wav";
    const int trackSeconds =
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(runFor).count()) + (benchsupport::smokeRun() ? 1 : 30);
    benchsupport::runTool({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", track.string(), "synth",
                           std::to_string(trackSeconds), "sine", "200-3000", "pinknoise", "vol", "0.5"});
    const bool loaded = benchsupport::loadFourDecks(*app, track);
    ControlManager& controls = *app->getControlManager();
    for (int d = 0; d < 4; ++d)
        controls.getControlByID(engine::DeckPlayPause)->setValue(d, 1);

    TickCounter counter;
    const QV::UIA::HEventTimer tick = counter.setEventTimer(0, -20);
    QV::UIA::Application* loop = app.get();
    const int period = loop->getMasterTimerTimeout();
    double mainCpu = 0.0, processCpu = 0.0, wall = 0.0;
    int playing = 0;
    for (auto _ : state)
    {
        // The main loop ends the way the program's quit signal ends it, from another thread.
        std::thread quit(
            [&]
            {
                std::this_thread::sleep_for(runFor);
                for (int d = 0; d < 4; ++d)
                    playing += app->getDeck(d) && app->getDeck(d)->isRunning() ? 1 : 0;
                app->postCommandExecuteEvent(DisqoraApp::kCommandQuitWithoutAsking);
            });
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        loop->run();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        quit.join();
    }
    counter.killEventTimer(tick);
    cleanUp();
    if (!loaded)
        return state.SkipWithError("the decks did not load");
    state.counters["main_thread_%core"] = wall > 0 ? 100.0 * mainCpu / wall : 0.0;
    state.counters["process_%core"] = wall > 0 ? 100.0 * processCpu / wall : 0.0;
    state.counters["ticks_per_s"] = wall > 0 ? double(counter.ticks) / wall : 0.0;
    state.counters["tick_period_ms"] = period;
    state.counters["decks_playing"] = playing;
    state.counters["seconds"] = wall;
}
BENCHMARK(mainWindowWithFourPlayingDecks)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
