// The application's menu bar and the main window together, after the program's own start-up: the
// layouts menu names the ten layouts and marks the selected one, and the layout settings' marks
// follow the layout on screen.
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "app/DisqoraAppMac.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

class MainWindowMenusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_menusDir = new testsupport::TempDir;
        testsupport::openAppSuite(s_menusDir->path());
    }
    static void TearDownTestSuite()
    {
        testsupport::closeAppSuite();
        delete s_menusDir;
    }
    static inline testsupport::TempDir* s_menusDir = nullptr;
};

std::string menuText(const QV::UIA::HMenu& menu, int command)
{
    std::string text;
    menu.getItemTextID(command, text);
    return text;
}

} // namespace

TEST_F(MainWindowMenusTest, TheLayoutMenusFollowTheMainWindow)
{
    testsupport::AppRun<> app;
    ASSERT_TRUE(app.start());
    auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(app->getMainWindow());
    ASSERT_NE(frame, nullptr);
    const QV::UIA::HPopupMenu& layouts = app->getLayoutsMenu();
    const QV::UIA::HPopupMenu& settings = app->getConfigureLayoutMenu();
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(layouts.getItemCheckedId(13101 + k), k == 0) << k;
        EXPECT_EQ(menuText(layouts, 13101 + k), "Layout #" + std::to_string(k + 1));
    }
    EXPECT_TRUE(settings.getItemCheckedId(13205)); // decks C and D hidden
    EXPECT_TRUE(settings.getItemCheckedId(13201));

    // A layout chosen (as the View menu's command does), renamed, and a setting of it changed.
    frame->handleScreenSetMenu(13103);
    frame->changeScreenSetName(String(L"Warm-up"));
    frame->handleScreenSetPanelMenu(13205);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(layouts.getItemCheckedId(13101 + k), k == 2) << k;
    EXPECT_EQ(menuText(layouts, 13103), "Warm-up");
    EXPECT_EQ(menuText(layouts, 13101), "Layout #1");
    EXPECT_FALSE(settings.getItemCheckedId(13205));
    EXPECT_FALSE(settings.getItemCheckedId(13203));
    EXPECT_FALSE(settings.getItemCheckedId(13204));
}
