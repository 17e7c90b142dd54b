// The messages panel headless: the console keeps the last 128 lines with their marks, takes lines
// from any thread through the main thread's update and flashes on errors and warnings; the mode
// switch chooses the page and the choice goes to the settings.
#include "PanelsFixture.h"

#include "foundation/Log.h"
#include "foundation/Value.h"

#include <thread>

using namespace panelstest;
using Base::GUI::Panels::ConsoleForm;
using Base::GUI::Panels::MessagesForm;

TEST_F(PanelsTest, TheConsoleKeepsTheLast128LinesWithTheirMarks)
{
    ConsoleForm& console = makeMessages().getConsoleForm();
    QV::KGL::ListControl* list = console.getList();
    ASSERT_NE(list, nullptr);
    const std::pair<EVerbosity, int> marks[] = {{eVerbosityError, 0}, {eVerbosityWarning, 1}, {eVerbosityInfo, 2},
                                                {eVerbosityTrace, -1}, {eVerbosityDebug, -1}};
    for (const auto& [level, icon] : marks)
    {
        console.onLog(LogEntry(String(L"a line"), level));
        console.update(false);
        EXPECT_EQ(list->getEntry(list->getNumEntries() - 1)->m_iIcon1, icon) << int(level);
    }
    // Lines logged on another thread wait for the main thread's update, in their order.
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 130; ++i)
                console.onLog(LogEntry(String(std::to_string(i).c_str()), eVerbosityInfo));
        });
    worker.join();
    EXPECT_EQ(list->getNumEntries(), 5);
    console.update(false);
    EXPECT_EQ(list->getNumEntries(), 128);
    EXPECT_EQ(list->getEntry(0)->m_texts[0], "2");
    EXPECT_EQ(list->getEntry(127)->m_texts[0], "129");
}

// Scrolled to its newest line, as lines come in, the console shows whole lines from its top edge
// down: its rows take a whole number of lines, and the page's last pixel row is its last.
TEST_F(PanelsTest, TheConsoleShowsWholeLines)
{
    ConsoleForm& console = makeMessages().getConsoleForm();
    QV::KGL::ListControl* list = console.getList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 10; ++i)
    {
        console.onLog(LogEntry(String(("line " + std::to_string(i)).c_str()), eVerbosityInfo));
        console.update(false);
    }
    const int line = list->getLineHeight();
    ASSERT_GT(line, 0);
    const QV::GP::Rect rows = list->getDrawArea();
    EXPECT_EQ(rows.height() % line, 0) << rows.height() << " pixels of " << line << "-pixel lines";
    EXPECT_GE(rows.height() / line, 3);
    EXPECT_EQ(list->getScrollOffset().y % line, 0);
    EXPECT_EQ(list->getRect().bottom(), console.getSize().y);
}

TEST_F(PanelsTest, TheConsoleFlashesAfterAnErrorOrAWarning)
{
    ConsoleForm& console = makeMessages().getConsoleForm();
    ASSERT_NE(console.getShade(), nullptr);
    EXPECT_FALSE(console.getShade()->isActive());
    for (EVerbosity level : {eVerbosityWarning, eVerbosityError})
    {
        console.onLog(LogEntry(String(L"careful"), level));
        std::string shown;
        for (int update = 1; update <= 34; ++update)
        {
            console.update(false);
            shown += console.getShade()->isActive() ? '#' : '.';
        }
        // On during updates 5-8, 13-16, 21-24 and 29-31, then off for good.
        EXPECT_EQ(shown, "....####....####....####....###...") << int(level);
    }
    console.onLog(LogEntry(String(L"fine"), eVerbosityInfo));
    console.update(false);
    EXPECT_FALSE(console.getShade()->isActive());
}

TEST_F(PanelsTest, TheModeSwitchChoosesThePageAndTheSettingsKeepIt)
{
    MessagesForm& panel = makeMessages();
    auto* pages = dynamic_cast<QV::KGL::TabSubFormControl*>(panel.getControl(MessagesForm::kPages));
    auto* modeSwitch = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(MessagesForm::kModeSwitch));
    ASSERT_TRUE(pages && modeSwitch);
    EXPECT_EQ(pages->getActiveForm(), &panel.getTooltipsForm());

    modeSwitch->setIndex(1);
    panel.onControlEvent(MessagesForm::kModeSwitch, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(pages->getActiveForm(), &panel.getConsoleForm());
    panel.onSettingsRetrieve(&app, app.settings);
    Value console;
    ASSERT_TRUE(app.settings.getEntry(String(L"View.ConsoleMode"), console));
    EXPECT_TRUE(console.getBool());

    // The next start shows the console.
    MessagesForm& again = makeMessages();
    EXPECT_EQ(again.getMode(), MessagesForm::eModeConsole);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(again.getControl(MessagesForm::kModeSwitch))->getIndex(), 1u);
}
