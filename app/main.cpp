// The process entry: answers --help and --version on the terminal, hands the arguments to the
// framework, runs the module's start-up, the main loop and the shutdown. SIGINT and SIGTERM are the application's quit request without the quit
// check. The X server going away is a quit request too: the program stores everything without the
// display. The exit status is 0 after a normal run, 1 when the start-up failed or the display went.
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/DisqoraApp.h"
#include "app/DisqoraAppModule.h"
#include "foundation/Log.h"
#include "platform/process/Bundle.h"
#include "platform/process/InstanceChannel.h"
#include "platform/process/QuitSignals.h"
#include "platform/window/DisplayLoss.h"
#include "uia/src/Application.h"
#include "uia/src/Menu.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The current module: the first one constructed, before main runs.
DisqoraAppModule theAppModule;

// Set while the main loop may take the quit request.
std::atomic<QV::UIA::Application*> s_pRunningApp{nullptr};

bool postQuit()
{
    // A program that holds nothing of the user's (a second start telling the user another one
    // runs) has nothing to store: it ends at once.
    if (!DisqoraApp::ownsDataFolder())
    {
        Log::log(Log::eInfo, String("Disqora ends at the system's request; it had nothing to store."));
        std::fflush(nullptr);
        _exit(1);
    }
    // The system's request never waits on a question: a box open now, at the start-up or in the
    // shutdown, closes, and the stores go on.
    Base::GUI::MessageBox::DialogManager::dismissForQuit();
    QV::UIA::Application* app = s_pRunningApp.load();
    auto* disqora = static_cast<DisqoraApp*>(theAppModule.getApplication());
    if (app && disqora)
    {
        // Before the post: a main thread held by something that never returns does not see it.
        disqora->beginQuitWatchdog();
    }
    // The system's request to end is not refused by the terminal-mode lock or live mode: the
    // program saves and ends rather than being killed later with nothing saved.
    return app && app->postCommandExecuteEvent(DisqoraApp::kCommandQuitWithoutAsking);
}

// The last resort after the display went: a quit that has not ended the process within this bound
// (a shutdown waiting on something that never comes) does not leave it running without a screen.
constexpr auto kDisplayLossGrace = std::chrono::seconds(30);

void endAfterGrace()
{
    std::thread(
        []
        {
            std::this_thread::sleep_for(kDisplayLossGrace);
            Log::log(Log::eError, String("Disqora did not end within 30 seconds after the X server was lost: it ends now."));
            std::fflush(nullptr);
            _exit(plat::DisplayLoss::kExitStatus);
        })
        .detach();
}

// The X server went away. Usually the X call that noticed returns, and the quit runs from the main
// loop as a signal's does; where it cannot return the shutdown (which stores everything) runs here
// and the process ends after it.
void onDisplayLost(bool resumes)
{
    Log::log(Log::eError, String("The connection to the X server was lost: Disqora stores everything and ends."));
    if (resumes)
    {
        endAfterGrace();
        // Posted here, on the thread that noticed (the one that uses the display): a post from
        // another thread would wake this one through the lost display. Before the main loop
        // runs, the signal watcher posts it once it can.
        if (!postQuit())
            plat::QuitSignals::request();
        return;
    }
    if (s_pRunningApp.exchange(nullptr) != nullptr)
        QV::UIA::DETAIL::AppModuleStartup::deInit();
}

// The documents named on the command line, as absolute paths.
std::vector<std::string> documentArguments(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code error;
        if (argv[i][0] != '-')
            paths.push_back(std::filesystem::absolute(argv[i], error).string());
    }
    return paths;
}

// --help and --version answer on the terminal without starting anything; true when one did.
bool answeredOnTheTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--version")
        {
            std::string version;
            theAppModule.getVersionInfo(version);
            std::printf("Disqora DJ Studio %s\n", version.c_str());
            return true;
        }
        if (option == "--help" || option == "-h")
        {
            std::printf("Usage: disqora [FILE...]\n"
                        "A live four-deck DJ mixing application.\n\n"
                        "FILE        audio files, playlists or mapping files to open; when Disqora runs\n"
                        "            already, they are handed to it\n"
                        "--help      show this text and end\n"
                        "--version   show the version and end\n\n"
                        "Data: ~/Disqora3 (the collection, playlists, recordings and the log);\n"
                        "settings: ~/Disqora3/Disqora DJ Studio 3 Settings.xml.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's bundle first: its version resource answers --version.
    QV::UIA::DETAIL::AppModuleStartup::setOSInst(plat::mainBundle());
    if (answeredOnTheTerminal(argc, argv))
        return 0;

    // A second start with documents hands them to the running program and ends.
    if (const std::vector<std::string> documents = documentArguments(argc, argv);
        !documents.empty() && plat::InstanceChannel::sendDocuments(documents))
        return 0;

    // Before anything starts the main loop's library, which would take the signals itself.
    plat::QuitSignals::install(postQuit);
    plat::DisplayLoss::watch(onDisplayLost);
    QV::UIA::Application::setCommandLineArguments(argc, argv);
    QV::UIA::HMenu::setUseAppMenuBar(true);
    QV::UIA::Application::checkForOpenDocumentEvents();

    const bool started = QV::UIA::DETAIL::AppModuleStartup::init();
    if (started)
    {
        auto* app = static_cast<DisqoraApp*>(theAppModule.getApplication());
        app->armQuitWatchdog();
        s_pRunningApp = app;
        QV::UIA::DETAIL::AppModuleStartup::messageLoop();
        app->closeInstanceChannel();
        s_pRunningApp = nullptr;
    }
    else
    {
        std::fprintf(stderr, "disqora: start-up failed\n");
        Log::log(Log::eError, String("Start-up failed."));
    }
    plat::QuitSignals::uninstall();
    QV::UIA::DETAIL::AppModuleStartup::deInit();
    if (!started)
        return 1;
    return plat::DisplayLoss::happened() ? plat::DisplayLoss::kExitStatus : 0;
}
