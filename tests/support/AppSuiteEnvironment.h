// The application as the program starts it, for the application tests. The environment is the
// only thing a suite adds: HOME, the XDG folders and the all-users preferences inside the suite's
// temporary folder, the skin the build made, and a JACK server name nobody serves (so audio falls
// back to the Null device). Libraries, registry, log, file types and toolkit come from the
// program's own module start-up, exactly as main runs it; a fault there fails these tests.
#pragma once

#include "app/DisqoraAppMac.h"
#include "app/DisqoraAppModule.h"
#include "gp/src/Registry.h"
#include "uia/src/AppModule.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#ifndef DISQORA_SKIN_FOLDER
#error "the application tests need the folder of the skin the build made (DISQORA_SKIN_FOLDER)"
#endif

namespace testsupport
{

// Opens the suite's preferences between runs, so that a suite may set values (a log verbosity,
// an OSC port) for the start-ups that follow; each start-up opens them again and each shutdown
// closes them.
inline void openAppSuiteRegistry()
{
    QV::GP::Registry::init(DisqoraAppModule::kRegistryRoot, DisqoraAppModule::kRegistryRoot);
}

// Before the first start.
inline void openAppSuite(const std::filesystem::path& root)
{
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("DISQORA_PREFS_ALL_USERS_DIR", (root / "etc").c_str(), 1);
    setenv("DISQORA_RESOURCES", DISQORA_SKIN_FOLDER, 1);
    setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
    // The start-up listens for a second start in the runtime folder: the suite's own, so that
    // suites side by side do not meet there.
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    std::filesystem::create_directories(root / "home");
    openAppSuiteRegistry();
}

inline void closeAppSuite()
{
    QV::GP::Registry::deInit();
}

// The test's layer over the application object, as the module makes it; it keeps what the
// shutdown wrote, which a test reads once the application is gone.
template <class App> class AppSuiteApp : public App
{
public:
    explicit AppSuiteApp(DisqoraApp::ShutdownReport& report) : m_report(report) {}
    void deInit(bool initResult) override
    {
        App::deInit(initResult);
        m_report = this->getShutdownReport();
    }

private:
    DisqoraApp::ShutdownReport& m_report;
};

// The program's module making the test's layer; a test layer may only observe or stand in for the
// main window, never start anything itself.
template <class App> class AppSuiteModule : public DisqoraAppModule
{
public:
    explicit AppSuiteModule(DisqoraApp::ShutdownReport& report) : m_report(report) {}

protected:
    DisqoraStudioAppMac* createApplication() override { return new AppSuiteApp<App>(m_report); }

private:
    DisqoraApp::ShutdownReport& m_report;
};

// One life of the application: start() is the module's start-up that main runs, stop() the
// shutdown after the main loop (the application is deleted by it). The module is the process's
// current one from start() to stop(), so only one run may exist at a time.
template <class App = DisqoraStudioAppMac> class AppRun
{
public:
    AppRun() = default;
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;
    ~AppRun() { stop(); }

    // The application's start-up result; the application exists (attached) either way.
    bool start()
    {
        stop();
        m_report = {};
        m_module = std::make_unique<AppSuiteModule<App>>(m_report);
        return QV::UIA::DETAIL::AppModuleStartup::init();
    }
    void stop()
    {
        if (!m_module)
            return;
        QV::UIA::DETAIL::AppModuleStartup::deInit();
        m_module.reset();
        openAppSuiteRegistry();
    }
    App* get() const { return m_module ? static_cast<App*>(m_module->getApplication()) : nullptr; }
    App* operator->() const { return get(); }
    App& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // What the last shutdown wrote.
    const DisqoraApp::ShutdownReport& shutdownReport() const { return m_report; }

private:
    DisqoraApp::ShutdownReport m_report;
    std::unique_ptr<AppSuiteModule<App>> m_module;
};

} // namespace testsupport
