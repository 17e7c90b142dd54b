// Xruns of the application on a live JACK server: a private `jackd -d dummy -r 44100 -p 64` (its
// own name through JACK_DEFAULT_SERVER, asynchronous, so a late client costs an xrun), the
// application started as the program starts it, on the server through the device layer's JACK
// backend, with four decks playing under key lock (the time-stretch layer), each with an effect
// and its EQ. Reports the xruns the server announced (goal: none) and the time of each call of
// the application's audio block, in microseconds and in percent of the device period, which the
// engine block rendered in one period in two must fit into, and the server's DSP load. The
// server's log tells the xruns apart: app_late (the application's client had not finished its
// period), other_late (another client, the counter's own), driver_late (the dummy driver's timer
// woke late: the machine, not a client).
// Runs 60 s (DISQORA_XRUN_SECONDS to change); the smoke run of CTest half a second.
#include "ab/src/vsa/VSA.h"
#include "app/DisqoraAppMac.h"
#include "bench/app/DecksOnJack.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "controls/AudioSettings.h"
#include "engine/EngineControls.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/FileName.h"
#include "platform/audio/JackXrunMonitor.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/JackServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Before main makes any thread: the server of this program lives in a /dev/shm of its own.
const bool s_xrunPrivateShm = jacktest::usePrivateShm();

constexpr unsigned kXrunRate = 44100;
constexpr unsigned kXrunPeriod = 64;

// DISQORA_XRUN_DECKS: how many of the four loaded decks play (0 shows what the machine and the
// server cost on their own).
int xrunDecks()
{
    const char* value = std::getenv("DISQORA_XRUN_DECKS");
    return value && *value ? std::clamp(std::atoi(value), 0, 4) : 4;
}

// The lines of the server's log from byte `from` on that contain `what`.
unsigned xrunLogLines(const std::filesystem::path& log, std::streamoff from, const std::string& what)
{
    std::ifstream in(log);
    in.seekg(from);
    unsigned n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

std::streamoff xrunLogSize(const std::filesystem::path& log)
{
    std::error_code ignored;
    const auto size = std::filesystem::file_size(log, ignored);
    return ignored ? 0 : static_cast<std::streamoff>(size);
}

std::chrono::milliseconds xrunTime()
{
    if (benchsupport::smokeRun())
        return std::chrono::milliseconds(500);
    const char* value = std::getenv("DISQORA_XRUN_SECONDS");
    const int seconds = value ? std::atoi(value) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

// The application object with its audio block timed: each call's wall time goes into a buffer
// sized before audio starts, while measuring is on. Written by the audio thread only; read once
// measuring is off again.
class XrunApp : public DisqoraStudioAppMac
{
public:
    void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames) override
    {
        if (!m_measuring.load(std::memory_order_acquire))
            return DisqoraStudioAppMac::processAudio(inputs, outputs, frames);
        const auto t0 = std::chrono::steady_clock::now();
        DisqoraStudioAppMac::processAudio(inputs, outputs, frames);
        const auto t1 = std::chrono::steady_clock::now();
        const size_t n = m_count.load(std::memory_order_relaxed);
        if (n < m_seconds.size())
        {
            m_seconds[n] = std::chrono::duration<double>(t1 - t0).count();
            m_count.store(n + 1, std::memory_order_release);
        }
    }

    std::vector<double> m_seconds;
    std::atomic<size_t> m_count{0};
    std::atomic<bool> m_measuring{false};
};

// A home of its own in a temporary folder for the program, which its module starts as main does.
class XrunEnvironment
{
public:
    XrunEnvironment()
        : m_dir(std::filesystem::temp_directory_path() / ("disqora-xrun-bench-" + std::to_string(getpid())))
    {
        // No window and no sound through SDL: the sound goes through JACK, whose server the
        // benchmark names after this.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        testsupport::openAppSuite(m_dir);
    }
    ~XrunEnvironment()
    {
        testsupport::closeAppSuite();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

void xrunsOnJack(benchmark::State& state)
{
    const std::chrono::milliseconds runTime = xrunTime();
    const double seconds = std::chrono::duration<double>(runTime).count();
    const int decks = xrunDecks();
    XrunEnvironment environment;
    jacktest::JackServer server(kXrunRate, kXrunPeriod, true);
    if (!server.start())
    {
        state.SkipWithError("jackd did not start (Debian package jackd2)");
        return;
    }
    testsupport::AppRun<XrunApp> app;
    if (!app.start())
    {
        state.SkipWithError("the application did not start");
        return;
    }
    app->m_seconds.assign(static_cast<size_t>(std::ceil(seconds) + 5) * kXrunRate / kXrunPeriod, 0.0);
    if (!benchsupport::startAudioOnJack(*app, server, kXrunRate, kXrunPeriod))
    {
        state.SkipWithError("audio did not start on the JACK server");
        return;
    }

    // A track longer than the run, so no deck reaches its end. The smoke run's is short: each deck
    // reads the whole track before the run starts.
    const std::filesystem::path track = environment.dir() / "music.wav";
    const int trackSeconds = static_cast<int>(std::ceil(seconds)) + (benchsupport::smokeRun() ? 1 : 20);
    benchsupport::runTool({"sox", "-n", "-r", std::to_string(kXrunRate), "-c", "2", "-b", "16", track.string(),
                           "synth", std::to_string(trackSeconds), "sine", "200-3000", "pinknoise", "vol", "0.5"});
    const bool loaded = benchsupport::loadFourDecks(*app, track);
    app->setTimeStretchMode(2);
    ControlManager& c = *app->getControlManager();
    for (int d = 0; d < 4; ++d)
    {
        c.getControlByID(engine::DeckTimeStretchOn)->setValue(d, 1);
        c.getControlByID(engine::DeckTempo)->setValue(d, engine::DisqoraEngine::tempoFader(1.05, 0.35));
        c.getControlByID(engine::EffectSelect)->setValue(d, d);
        c.getControlByID(engine::DeckPlayPause)->setValue(d, d < decks ? 1 : 0);
    }
    // The key-lock engines and effects set themselves up in the first blocks (some 300 of them;
    // the smoke run gives them a hundred).
    std::this_thread::sleep_for(std::chrono::milliseconds(benchsupport::smokeRun() ? 150 : 500));

    plat::audio::JackXrunMonitor xruns;
    const std::filesystem::path log = server.dir().path() / "jackd.log";
    const std::streamoff logStart = xrunLogSize(log);
    QV::RealTimeScope::reportFaults();
    app->m_measuring.store(true, std::memory_order_release);
    double loadSum = 0;
    float loadMax = 0;
    int loadSamples = 0;
    for (auto _ : state)
    {
        const auto end = std::chrono::steady_clock::now() + runTime;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const float load = xruns.getLoad();
            loadSum += load;
            loadMax = std::max(loadMax, load);
            ++loadSamples;
        }
    }
    app->m_measuring.store(false, std::memory_order_release);
    const unsigned xrunCount = xruns.getXruns();
    // The server logs why: the application's client not finished in its period, or the dummy
    // driver's own timer waking late.
    const unsigned lateApp = xrunLogLines(log, logStart, "JackEngine::XRun: client = Disqora ");
    const unsigned lateClients = xrunLogLines(log, logStart, "JackEngine::XRun: client = ");
    const unsigned lateDriver = xrunLogLines(log, logStart, "JackTimedDriver::Process XRun");
    const uint32_t faults = QV::RealTimeScope::reportFaults();
    int playing = 0;
    for (int d = 0; d < 4; ++d)
        playing += app->getDeck(d) && app->getDeck(d)->isRunning() ? 1 : 0;
    std::vector<double> times(app->m_seconds.begin(),
                              app->m_seconds.begin() + static_cast<std::ptrdiff_t>(app->m_count.load()));
    app->stopAudio();
    app.stop();

    if (!xruns.isConnected())
        state.SkipWithError("the xrun counter found no server");
    else if (!loaded)
        state.SkipWithError("the decks did not load");
    std::sort(times.begin(), times.end());
    const auto at = [&](double p)
    { return times.empty() ? 0.0 : times[std::min(times.size() - 1, static_cast<size_t>(p * times.size()))]; };
    double sum = 0;
    for (double t : times)
        sum += t;
    const double period = static_cast<double>(kXrunPeriod) / kXrunRate;
    state.counters["xruns"] = xrunCount;
    state.counters["app_late"] = lateApp;
    state.counters["other_late"] = lateClients - lateApp;
    state.counters["driver_late"] = lateDriver;
    state.counters["seconds"] = seconds;
    state.counters["blocks"] = static_cast<double>(times.size());
    state.counters["decks_playing"] = playing;
    state.counters["decks_asked"] = decks;
    state.counters["faults"] = faults;
    state.counters["mean_us"] = times.empty() ? 0 : 1e6 * sum / static_cast<double>(times.size());
    state.counters["p99_us"] = 1e6 * at(0.99);
    state.counters["p99.9_us"] = 1e6 * at(0.999);
    state.counters["max_us"] = times.empty() ? 0 : 1e6 * times.back();
    state.counters["p99.9_%period"] = 100.0 * at(0.999) / period;
    state.counters["max_%period"] = times.empty() ? 0 : 100.0 * times.back() / period;
    state.counters["dsp_mean_%"] = loadSamples ? loadSum / loadSamples : 0;
    state.counters["dsp_max_%"] = loadMax;
}
BENCHMARK(xrunsOnJack)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
