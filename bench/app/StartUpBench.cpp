// The program's start as a DJ meets it with a collection of 100,000 tracks: from starting
// `disqora` (offscreen window, no audio server) until its main window holds the loaded collection
// (the log's "Collection loaded" line), beside `xmllint --noout` reading the same collection file
// in the same run (goal: the start takes at most 1.1 times as long). The smoke run uses 200
// tracks.
#include "app/DisqoraAppMac.h"
#include "bench/app/BenchCollection.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "gp/src/Registry.h"
#include "tests/support/AppSuiteEnvironment.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// A home whose collection holds the tracks, stored by a first start of the application; the log
// keeps information lines, so the program says when its collection is loaded.
class StartUpEnvironment
{
public:
    StartUpEnvironment()
    {
        m_dir = std::filesystem::temp_directory_path() / ("disqora-startup-bench-" + std::to_string(::getpid()));
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        testsupport::openAppSuite(m_dir);
        {
            testsupport::AppRun<PreparingApp> app;
            if (!app.start())
                return;
            SmartPtr<ContentList> list = app->getCollectionList();
            const int tracks = benchCollectionTracks();
            for (int i = 0; list && i < tracks; ++i)
            {
                SmartPtr<ContentEntry> entry = ContentEntry::create(app.get(), eContentEntryTypeTrack);
                benchFillTrack(*static_cast<ContentEntryTrack*>(entry.get()), i, m_dir / "music");
                list->add(entry, -1, false, true, true);
            }
            if (!list)
                return;
            list->setDirty(eContentListDirtyStateEdited);
            m_collection = std::filesystem::path(app->getCollectionDir().getSystemPath(false)) / "collection.qrb";
            m_log = std::filesystem::path(app->getCollectionDir().getSystemPath(false)) / "Disqora DJ Studio 3.log";
            list = nullptr;
            app.stop();
        }
        testsupport::openAppSuiteRegistry();
        QV::GP::Registry::set("Log.Verbosity", 3);
        m_ready = std::filesystem::exists(m_collection);
    }
    ~StartUpEnvironment()
    {
        testsupport::closeAppSuite();
        std::filesystem::remove_all(m_dir);
    }

    // Seconds from the program's start to its "Collection loaded" line; negative when it never came.
    double startProgram() const
    {
        std::error_code error;
        const auto from = std::filesystem::file_size(m_log, error);
        const std::string devNull = "/dev/null";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, devNull.c_str(), O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string program = DISQORA_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            return -1.0;
        posix_spawn_file_actions_destroy(&actions);
        double seconds = -1.0;
        while (Clock::now() - start < std::chrono::minutes(5) && waitpid(pid, nullptr, WNOHANG) == 0)
        {
            std::ifstream log(m_log);
            log.seekg(std::streamoff(error ? 0 : from));
            const std::string text((std::istreambuf_iterator<char>(log)), {});
            if (text.find("Collection loaded") != std::string::npos)
            {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return seconds;
    }
    double readWithXmllint() const
    {
        const auto start = Clock::now();
        if (!benchsupport::runTool({"xmllint", "--noout", m_collection.string()}))
            return -1.0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    bool m_ready = false;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_collection;
    std::filesystem::path m_log;
};

void startUpToTheLoadedCollection(benchmark::State& state)
{
    static StartUpEnvironment s_environment;
    if (!s_environment.m_ready)
        return state.SkipWithError("the collection could not be prepared");
    double xmllint = 0.0, program = 0.0;
    for (auto _ : state)
    {
        const double read = s_environment.readWithXmllint();
        const double started = s_environment.startProgram();
        if (read < 0.0 || started < 0.0)
            return state.SkipWithError("xmllint or the program failed");
        state.SetIterationTime(started);
        xmllint += read;
        program += started;
    }
    state.counters["xmllint_s"] = benchmark::Counter(xmllint, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = program / xmllint;
}

} // namespace

BENCHMARK(startUpToTheLoadedCollection)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::smokeRun() ? 1 : 3);
