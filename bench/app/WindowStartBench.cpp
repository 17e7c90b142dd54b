// The main window's start as a DJ meets it: the real `disqora` started on an X server of its own
// (Xvfb at 1280x800 with openbox) beside a private JACK server, from a fresh home (an empty
// collection) and from a home whose collection holds 10,000 tracks (200 in the smoke run). Each
// start reports, in seconds from the program's start:
// - mapped_s: the main window is mapped;
// - first_pixels_s: the window shows more than its empty background;
// - complete_s: the last change of the window's picture outside the meters (the pixels that change
//   again and again are the meters').
// Goal: complete within 1.0 s empty and 1.5 s with 10,000 tracks. The manual time is complete_s.
#include "bench/app/BenchCollection.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentList.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/JackServer.h"
#include "tests/support/OwnXServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

// A pixel that changed this often while the window was watched is a meter's (or another live
// display's): its changes do not make the window incomplete.
constexpr int kLiveChanges = 5;
// The window is complete once nothing but live pixels changed for this long.
constexpr double kQuietSeconds = 1.5;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A process of the bench's own, ended with the bench.
class Child
{
public:
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {})
    {
        // The bench's environment, with the given variables in place of its own.
        std::vector<std::string> env = extraEnvironment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                             [&](const std::string& given) { return given.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        std::vector<char*> envp, args;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = argv;
        for (std::string& a : words)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        m_bStarted = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return m_bStarted;
    }
    // SIGTERM, and SIGKILL when it has not ended within a minute.
    void end()
    {
        if (!m_bStarted)
            return;
        m_bStarted = false;
        kill(m_pid, SIGTERM);
        const auto end = Clock::now() + std::chrono::minutes(1);
        while (Clock::now() < end)
        {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    ~Child() { end(); }

private:
    pid_t m_pid = 0;
    bool m_bStarted = false;
};

// The X side: the program's main window by its title, and its picture.
class Screen
{
public:
    explicit Screen(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str()))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen()
    {
        if (m_pDisplay != nullptr)
            XCloseDisplay(m_pDisplay);
    }
    bool open() const { return m_pDisplay != nullptr; }
    Display* display() const { return m_pDisplay; }

    // The mapped window of that title anywhere below the root (a window manager frames it), 0
    // when there is none.
    Window findMapped(const char* title) { return find(DefaultRootWindow(m_pDisplay), title); }

    // The window's picture, one 32-bit word a pixel; false when it cannot be read.
    bool grab(Window window, int& width, int& height, std::vector<uint32_t>& pixels)
    {
        XWindowAttributes a{};
        if (XGetWindowAttributes(m_pDisplay, window, &a) == 0 || a.map_state != IsViewable)
            return false;
        XImage* image = XGetImage(m_pDisplay, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        width = a.width;
        height = a.height;
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(image, x, y));
        XDestroyImage(image);
        return true;
    }

private:
    Window find(Window parent, const char* title)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_pDisplay, parent, &root, &up, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            char* name = nullptr;
            XWindowAttributes a{};
            if (XFetchName(m_pDisplay, children[i], &name) != 0 && name != nullptr)
            {
                if (std::strcmp(name, title) == 0 && XGetWindowAttributes(m_pDisplay, children[i], &a) != 0 &&
                    a.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
            if (found == 0)
                found = find(children[i], title);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    Display* m_pDisplay;
};

struct StartTimes
{
    double mapped = -1.0, firstPixels = -1.0, complete = -1.0;
};

// Watches one start of the program until its window has been complete for a while.
StartTimes watchStart(Screen& screen, Clock::time_point start)
{
    StartTimes times;
    Window window = 0;
    while (window == 0 && since(start) < 120.0)
    {
        window = screen.findMapped("Disqora 3");
        if (window == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window == 0)
        return times;
    times.mapped = since(start);
    std::vector<uint32_t> previous, pixels;
    std::vector<int> changes;
    std::vector<double> lastChange;
    int width = 0, height = 0, previousWidth = 0, previousHeight = 0;
    double lastSolid = times.mapped;
    while (since(start) < 120.0)
    {
        const double now = since(start);
        if (!screen.grab(window, width, height, pixels))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (times.firstPixels < 0.0 &&
            std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels.front(); }))
            times.firstPixels = now;
        if (width != previousWidth || height != previousHeight)
        {
            // A new size: every pixel is new.
            changes.assign(pixels.size(), 1);
            lastChange.assign(pixels.size(), now);
            lastSolid = now;
        }
        else
            for (size_t i = 0; i < pixels.size(); ++i)
                if (pixels[i] != previous[i])
                {
                    lastChange[i] = now;
                    if (++changes[i] < kLiveChanges)
                        lastSolid = now;
                }
        previous.swap(pixels);
        previousWidth = width;
        previousHeight = height;
        if (times.firstPixels >= 0.0 && now - lastSolid >= kQuietSeconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last change of a pixel that is not a meter's.
    double complete = times.firstPixels;
    for (size_t i = 0; i < lastChange.size(); ++i)
        if (changes[i] < kLiveChanges)
            complete = std::max(complete, lastChange[i]);
    times.complete = complete;
    return times;
}

// The X server, its window manager and the JACK server the starts share.
class Desk
{
public:
    Desk() : m_jack(44100, 256, true)
    {
        if (m_x.display().empty())
        {
            m_problem = "Xvfb did not start";
            return;
        }
        if (!m_windowManager.start({"openbox", "--sm-disable"}, {"DISPLAY=" + m_x.display()}))
        {
            m_problem = "openbox did not start";
            return;
        }
        if (!m_jack.start())
        {
            m_problem = "jackd did not start";
            return;
        }
        m_ready = true;
    }
    const std::string& display() const { return m_x.display(); }
    bool ready() const { return m_ready; }
    const std::string& problem() const { return m_problem; }

private:
    testsupport::OwnXServer m_x{"1280x800x24"};
    Child m_windowManager;
    jacktest::JackServer m_jack;
    bool m_ready = false;
    std::string m_problem;
};

// A home whose collection holds the tracks, stored by a start of the application without a window.
class CollectionHome
{
public:
    explicit CollectionHome(int tracks)
    {
        m_dir = std::filesystem::temp_directory_path() / ("disqora-windowstart-bench-" + std::to_string(::getpid()));
        const std::string jack = std::getenv("JACK_DEFAULT_SERVER") != nullptr ? std::getenv("JACK_DEFAULT_SERVER") : "";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        testsupport::openAppSuite(m_dir);
        {
            testsupport::AppRun<PreparingApp> app;
            if (app.start())
            {
                SmartPtr<ContentList> list = app->getCollectionList();
                for (int i = 0; list && i < tracks; ++i)
                {
                    SmartPtr<ContentEntry> entry = ContentEntry::create(app.get(), eContentEntryTypeTrack);
                    benchFillTrack(*static_cast<ContentEntryTrack*>(entry.get()), i, m_dir / "music");
                    list->add(entry, -1, false, true, true);
                }
                if (list)
                {
                    list->setDirty(eContentListDirtyStateEdited);
                    m_ready = true;
                }
                list = nullptr;
                app.stop();
            }
        }
        testsupport::closeAppSuite();
        // The program itself runs on the bench's X server and JACK server.
        unsetenv("SDL_VIDEODRIVER");
        setenv("JACK_DEFAULT_SERVER", jack.c_str(), 1);
    }
    ~CollectionHome() { std::filesystem::remove_all(m_dir); }
    // The program's home and preferences, where the preparing start left them.
    std::vector<std::string> environment() const
    {
        return {"HOME=" + (m_dir / "home").string(), "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
                "XDG_DATA_HOME=" + (m_dir / "data").string()};
    }
    bool ready() const { return m_ready; }

private:
    std::filesystem::path m_dir;
    bool m_ready = false;
};

// home: the variables that give the program its home and preferences.
StartTimes startOnce(const Desk& desk, std::vector<std::string> home)
{
    Screen screen(desk.display());
    if (!screen.open())
        return {};
    Child program;
    home.push_back("DISPLAY=" + desk.display());
    const auto start = Clock::now();
    if (!program.start({DISQORA_PROGRAM}, home))
        return {};
    const StartTimes times = watchStart(screen, start);
    program.end();
    return times;
}

void report(benchmark::State& state, const std::vector<StartTimes>& starts)
{
    StartTimes sum;
    sum.mapped = sum.firstPixels = sum.complete = 0.0;
    for (const StartTimes& t : starts)
    {
        sum.mapped += t.mapped;
        sum.firstPixels += t.firstPixels;
        sum.complete += t.complete;
    }
    const double n = double(std::max<size_t>(starts.size(), 1));
    state.counters["mapped_s"] = sum.mapped / n;
    state.counters["first_pixels_s"] = sum.firstPixels / n;
    state.counters["complete_s"] = sum.complete / n;
}

Desk& desk()
{
    static Desk s_desk;
    return s_desk;
}

bool skipped(benchmark::State& state)
{
    for (const char* tool : {"Xvfb", "openbox", "jackd"})
        if (!benchsupport::runTool({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}))
        {
            state.SkipWithError((std::string(tool) + " is not installed").c_str());
            return true;
        }
    if (!desk().ready())
    {
        state.SkipWithError(desk().problem().c_str());
        return true;
    }
    return false;
}

bool measure(benchmark::State& state, const std::vector<StartTimes>& starts)
{
    const StartTimes& t = starts.back();
    if (t.mapped < 0.0 || t.firstPixels < 0.0 || t.complete < 0.0)
    {
        state.SkipWithError("the main window never showed or was never drawn");
        return false;
    }
    state.SetIterationTime(t.complete);
    return true;
}

void windowOfAFirstStart(benchmark::State& state)
{
    if (skipped(state))
        return;
    std::vector<StartTimes> starts;
    for (auto _ : state)
    {
        const std::filesystem::path home =
            std::filesystem::temp_directory_path() / ("disqora-windowstart-first-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        starts.push_back(startOnce(desk(), {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                            "XDG_DATA_HOME=" + (home / ".local" / "share").string()}));
        std::filesystem::remove_all(home);
        if (!measure(state, starts))
            return;
    }
    report(state, starts);
}

void windowWithALargeCollection(benchmark::State& state)
{
    if (skipped(state))
        return;
    static CollectionHome s_home(benchsupport::smokeRun() ? 200 : 10000);
    if (!s_home.ready())
        return state.SkipWithError("the collection could not be prepared");
    std::vector<StartTimes> starts;
    for (auto _ : state)
    {
        starts.push_back(startOnce(desk(), s_home.environment()));
        if (!measure(state, starts))
            return;
    }
    report(state, starts);
}

} // namespace

BENCHMARK(windowOfAFirstStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::smokeRun() ? 1 : 5);
BENCHMARK(windowWithALargeCollection)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsupport::smokeRun() ? 1 : 5);
