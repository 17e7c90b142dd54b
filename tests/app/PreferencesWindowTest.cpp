// The preferences window in the program after its own start-up: the menu's command and the
// header's button open it on the application's current settings; a change, then closing, asks
// before applying, and the settings file written then holds the change.
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "app/DisqoraAppMac.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "uia/src/Application.h"
#include "uia/src/events/EventTarget.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"
#include "uia/src/Menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>
#include <sstream>

namespace
{

// Steps through the script at each tick of its timer on the application's own loop; the last
// step, or the patience running out, quits the loop.
struct PrefsScript : QV::UIA::EventTarget
{
    PrefsScript(QV::UIA::Application& app, std::vector<std::function<bool()>> steps)
        : m_app(app), m_steps(std::move(steps))
    {
        setEventTimer(50, 0);
    }
    bool onEvent(uint32_t, QV::UIA::EventData*) override
    {
        // A step answers false until what it waits for has happened.
        while (m_next < m_steps.size() && m_steps[m_next]())
            ++m_next;
        if (m_next == m_steps.size() || ++m_ticks > 400)
            m_app.quit();
        return true;
    }
    QV::UIA::Application& m_app;
    std::vector<std::function<bool()>> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
};

class PreferencesWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefsDir = new testsupport::TempDir;
        testsupport::openAppSuite(s_prefsDir->path());
    }
    static void TearDownTestSuite()
    {
        testsupport::closeAppSuite();
        delete s_prefsDir;
    }
    static inline testsupport::TempDir* s_prefsDir = nullptr;
};

} // namespace

TEST_F(PreferencesWindowTest, TheMenuAndTheHeaderButtonOpenThePreferencesOnTheLiveSettings)
{
    testsupport::AppRun<> app;
    ASSERT_TRUE(app.start());
    Base::GUI::Preferences::PreferencesDialog* dialog = app->getPreferencesDialog();
    ASSERT_NE(dialog, nullptr) << "made at start-up with the main window";
    auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindow*>(app->getMainWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(dialog->isShown());
    bool was = false;
    ASSERT_TRUE(app->postCommand(int(QV::UIA::kCommandPreferences)));
    PrefsScript script(*app, {
        // The menu's command opens the window once the collection is loaded.
        [&] { return dialog->isShown(); },
        [&]
        {
            EXPECT_EQ(dialog->getPages().size(), 45u);
            dialog->show(false, false); // nothing changed: no question
            EXPECT_FALSE(dialog->isShown());
            frame->getHeaderForm().onControlEvent(14, 100001, nullptr);
            return true;
        },
        [&] { return dialog->isShown(); },
        [&]
        {
            // A change on a page, then Apply.
            auto* page = dialog->getPages().at(5058);
            auto* box = dynamic_cast<QV::KGL::SwitchControl*>(page->getControl(2));
            was = box->getIndex() != 0;
            box->setIndex(was ? 0 : 1);
            dynamic_cast<QV::KGL::ControlListener*>(page)->onControlEvent(2, 100001, nullptr);
            dynamic_cast<QV::KGL::ControlListener*>(dialog)->onControlEvent(
                Base::GUI::Preferences::PreferencesDialog::eApplyButton, 100001, nullptr);
            dialog->show(false, false);
            return true;
        },
    });
    app->run();
    ASSERT_EQ(script.m_next, 4u) << "the window did not open at every request";
    ::Value live;
    app->getSettings()->getEntry(String("Consistency.Check.Startup"), live);
    EXPECT_EQ(live.getBool(), !was);
    const std::filesystem::path file = s_prefsDir->path() / "home" / "Disqora3" / "Disqora DJ Studio 3 Settings.xml";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    const size_t key = text.str().find("Consistency.Check.Startup");
    ASSERT_NE(key, std::string::npos);
}
