// The application object's base: the quit protocol, the master timer and its subscriptions, and
// the main loop. Main thread only; other threads reach it by posting (AsyncEventTargetImpl).
#pragma once

#include "gp/src/FourCharCode.h"
#include "uia/src/events/EventTarget.h"
#include "uia/src/Menu.h"
#include "uia/src/EventTimerSubscription.h"

#include <map>
#include <memory>
#include <string>

namespace QV::UIA
{

class AppModule;
class WindowBase;

namespace DETAIL
{
class ImplApplication;
}

// Four-character command ids, first character in the top byte.
constexpr uint32_t kCommandQuit = GP::fourCC("quit");

// Receives the command line, one argument at a time (Application::parseCommandLine).
class CommandLineInfo
{
public:
    virtual ~CommandLineInfo() = default;
    // flag: the argument begins with '-'; last: no argument follows.
    virtual void parseParam(const char* param, bool flag, bool last) = 0;
};

class Application : public EventTarget
{
public:
    struct WndEventExtra
    {
        WindowBase* m_pWindow = nullptr;
    };

    Application();
    ~Application() override;

    // Calls onWndEvent with the main window named.
    bool sendEvent(uint32_t id, EventData* data) override;
    // Handles the quit command (1200 'quit'): asks 10002, and sets the quit flag unless refused.
    bool onEvent(uint32_t id, EventData* data) override;
    virtual bool init() { return true; }
    // Removes the master timer from the loop; subscriptions stay until destruction.
    virtual void deInit(bool initResult);
    virtual void preprocessURLorPath(std::string& text, bool isURL) {}
    virtual bool onWndEvent(uint32_t id, EventData* data, const WndEventExtra& extra)
    {
        return onEvent(id, data);
    }

    static Application* getApplication();
    AppModule* getAppModule() const { return m_pModule; }
    void setAppModule(AppModule* module) { m_pModule = module; }
    bool sendWndEvent(uint32_t id, EventData* data, const WndEventExtra& extra)
    {
        return onWndEvent(id, data, extra);
    }

    const std::string& getApplicationTitle() const { return m_strTitle; }
    void setApplicationTitle(const char* title) { m_strTitle = title ? title : ""; }
    WindowBase* getMainWindow() const { return m_pMainWindow; }
    // The main window shows the application's menu bar as its strip.
    void setMainWindow(WindowBase* window);

    // Keeps a copy of the menu-bar handle (shown by the main window) and destroys that menu bar
    // when the application quits.
    void setMenu(const HMenuBar& menu);
    HMenuBar* getMenu() { return &m_menuBar; }

    // Runs the main loop until the quit protocol ends it.
    void run();
    // Asks the loop to end after the event being handled; nothing more.
    void quit() { m_bQuit = true; }
    bool isQuitSet() const { return m_bQuit; }
    // Posts 1200 with the command to the main loop; false when the queue cannot take it.
    bool postCommandExecuteEvent(int commandId);

    // Master timer.
    HEventTimer subscribeEventTimer(EventTarget* target, int interval, int priority);
    void unsubscribeEventTimer(HEventTimer timer);
    // Only while no subscription exists and for a value above 0.
    void setMasterTimerTimeout(int ms);
    int getMasterTimerTimeout() const { return m_iMasterTimerTimeout; }
    void processTimer();
    // The master timer is in the main loop exactly while subscriptions exist.
    bool hasMasterTimer() const;

    // Accelerators: key code (with modifier bits) to command id.
    void addAccelerator(uint32_t keyCode, int commandId) { m_accelerators[keyCode] = commandId; }
    int removeAccelerator(uint32_t keyCode);
    int findAccelerator(uint32_t keyCode) const;
    // Registers the key equivalent of every command item of the menu and, breadth first, of its
    // submenus (only with an attached application).
    void addAccelerators(const HMenu& menu);

    // The modifier keys held now (0x20000000 Ctrl, 0x10000000 Shift, 0x40000000 Super,
    // 0x80000000 Alt) and whether a mouse button is down (1) or not (0).
    static uint32_t getSyncModifierKeys();
    static uint32_t getSyncMouseButtons();

    static void setCommandLineArguments(int argc, char** argv);
    static void setEnableCommandLineArgumentsProcessing(bool enable)
    {
        s_bProcessCommandLineArguments = enable;
    }
    // Hands every argument after the program's name to info. With processing switched off it
    // hands instead, once, the document that arrived before the loop ran, or
    // "$$kAEOpenDocuments$$" while command-line documents wait for the loop; else nothing.
    void parseCommandLine(CommandLineInfo& info);
    // A document that arrived before the application's loop ran (full path).
    static std::string s_strOpenFileName;
    // Keeps the documents named on the command line and delivers them as event 10003 once the
    // main loop runs: first after 0.3 s, then every 0.2 s until then (the first it accepts ends it).
    static void checkForOpenDocumentEvents();

private:
    friend class DETAIL::ImplApplication;
    void unlink(HEventTimer timer);

    std::unique_ptr<DETAIL::ImplApplication> m_pImpl;
    AppModule* m_pModule = nullptr;
    std::string m_strTitle;
    int m_iMasterTimerTimeout = 40;
    WindowBase* m_pMainWindow = nullptr;
    HMenuBar m_menuBar;
    bool m_bQuit = false;
    std::map<uint32_t, int> m_accelerators;
    HEventTimer m_pTimersHead = nullptr;
    HEventTimer m_pTimersTail = nullptr;

    static int s_argc;
    static char** s_argv;
    static bool s_bProcessCommandLineArguments;
};

} // namespace QV::UIA
