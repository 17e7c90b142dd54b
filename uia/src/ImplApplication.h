// The platform part of the application: the main loop's handler, the master timer and the quit
// state. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat
{
struct InputEvent;
}

namespace QV::UIA
{
class Application;
}

namespace QV::UIA::DETAIL
{

class ImplApplication
{
public:
    explicit ImplApplication(Application& app) : m_app(app) {}
    ~ImplApplication();

    // Installs the main-loop handler; the handlers count as installed until deInit.
    void init();
    void deInit();
    void installMasterTimer();
    void deinstallMasterTimer();
    bool hasMasterTimer() const { return m_iMasterTimer != 0; }

    bool postCommand(uint32_t commandId);
    void handleEvent(const plat::InputEvent& event);
    // After every event and tick: a set quit flag ends the loop, once.
    void quitCheck();

    static bool isInitialized() { return s_bInitialized; }
    // Documents waiting for the loop to start (from the command line).
    static void keepOpenDocuments(std::vector<std::string> paths);
    static bool hasPendingOpenDocuments() { return !s_openDocuments.empty(); }

private:
    void onQuitRequest();
    static void retryOpenDocuments(int timerId);

    Application& m_app;
    int m_iMasterTimer = 0;
    bool m_bQuitting = false;

    static bool s_bInitialized;
    static std::vector<std::string> s_openDocuments;
    static int s_iOpenDocumentsTimer;
};

} // namespace QV::UIA::DETAIL
