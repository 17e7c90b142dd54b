// The main window in the application's start-up and shutdown, through a window double: made and
// created before the dialogs' shared part, set up after the settings are read, shown last; asked
// before quitting; taken down and deleted at shutdown. A window that cannot be created ends the
// start-up.
#include "app/DisqoraAppMac.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "app/api/FrameWindowBase.h"
#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class StartupWindowDouble : public FrameWindowBase
{
public:
    StartupWindowDouble(std::vector<std::string>& calls, bool createFails, bool quitAllowed)
        : m_calls(calls), m_bCreateFails(createFails), m_bQuitAllowed(quitAllowed)
    {
    }
    ~StartupWindowDouble() override { m_calls.push_back("deleted"); }
    bool create() override
    {
        m_calls.push_back("create");
        return !m_bCreateFails;
    }
    bool init() override
    {
        m_calls.push_back("init");
        return true;
    }
    void update(bool force) override { m_calls.push_back(force ? "update(force)" : "update"); }
    bool onClose() override
    {
        m_calls.push_back("onClose");
        return m_bQuitAllowed;
    }
    void deInit() override { m_calls.push_back("deInit"); }
    QV::KGL::ManagerContainer* getManagerContainer() override { return nullptr; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    BrowserFormBase* getBrowserForm() override { return nullptr; }
    void initFonts(unsigned) override {}
    void handleScreenSetMenu(int) override {}
    void handleScreenSetPanelMenu(int) override {}

private:
    std::vector<std::string>& m_calls;
    bool m_bCreateFails;
    bool m_bQuitAllowed;
};

// The calls of the window the running application made, kept past the application's end.
std::vector<std::string> s_windowCalls;
bool s_windowCreateFails = false;

class WindowedStartupApp : public DisqoraStudioAppMac
{
public:
    FrameWindowBase* createFrameWindow() override
    {
        s_windowCalls.push_back("made");
        return new StartupWindowDouble(s_windowCalls, s_windowCreateFails, false);
    }
};

class MainWindowStartupTest : public testsupport::AppSuiteTest
{
protected:
    void SetUp() override
    {
        s_windowCalls.clear();
        s_windowCreateFails = false;
    }
};

TEST_F(MainWindowStartupTest, TheWindowComesUpInOrderRefusesAQuitAndGoesAtShutdown)
{
    testsupport::AppRun<WindowedStartupApp> app;
    ASSERT_TRUE(app.start());
    EXPECT_EQ(s_windowCalls, (std::vector<std::string>{"made", "create", "init", "update(force)"}));
    // The frame tick at 20 ms, though the splash's window took a timer before the settings were read.
    EXPECT_EQ(app->getMasterTimerTimeout(), DisqoraApp::kMasterTimerMS);
    ASSERT_NE(app->getMainWindow(), nullptr);
    EXPECT_EQ(app::DisqoraDialogBaseStatic::getApp(), app.get()) << "the dialogs' shared part knows the application";

    // The window's quit check decides: it refuses, and the program goes on.
    EXPECT_FALSE(app->OnClose(false));
    EXPECT_EQ(s_windowCalls.back(), "onClose");

    app.stop();
    const std::vector<std::string> tail(s_windowCalls.end() - 2, s_windowCalls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"deInit", "deleted"}));
    EXPECT_EQ(app::DisqoraDialogBaseStatic::getApp(), nullptr);
}

TEST_F(MainWindowStartupTest, AWindowThatCannotBeCreatedEndsTheStartUp)
{
    s_windowCreateFails = true;
    testsupport::AppRun<WindowedStartupApp> app;
    EXPECT_FALSE(app.start());
    EXPECT_EQ(s_windowCalls, (std::vector<std::string>{"made", "create", "deleted"}));
    EXPECT_EQ(app->getMainWindow(), nullptr);
}

} // namespace
