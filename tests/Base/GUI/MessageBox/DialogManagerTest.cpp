// The message service: the simple call's kinds and remembered answers, the registry form of the
// remembered answers, and a question from a worker thread answered on the main thread.
#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "gp/src/Registry.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

using Base::GUI::MessageBox::DialogManager;
using Base::GUI::MessageBox::MessageDialog;
using QV::GP::Message;
using QV::GP::Registry;

// Drives the message service through real dialogs, with a timer callback playing the user. A test
// registers the callback first, because doMessageBox returns only once its box is answered and the
// callback has to run inside that wait. Answers remembered by DialogManager are static state,
// which the tests move to and from a registry kept in the fixture's temporary folder. The count of
// boxes shown tells an answer given by a click from one given out of memory.
class DialogManagerTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Set before Registry::init, so that the registry opens with its configuration folder
        // already pointing into the temporary folder.
        setenv("XDG_CONFIG_HOME", (m_dir.path() / "config").c_str(), 1);
        Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        ASSERT_TRUE(dialogtest::loadStrings(
            "<STRING ID=\"IDS_TEST_QUESTION\"><p>Go on?</p></STRING>"
            "<STRING ID=\"IDS_TEST_NOTICE\"><p>Done.</p></STRING>"
            "<STRING ID=\"IDS_TEST_WORKER\"><p>Keep the worker going?</p></STRING>"));
    }
    void TearDown() override
    {
        // Closed while the temporary folder still exists: m_dir is a member and goes only after
        // TearDown.
        Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        DialogFixture::TearDown();
    }

    // Answers every box that opens with `act`; counts them.
    int answerBoxes(const std::function<void(MessageDialog&)>& act)
    {
        // The callback holds its own copy of act, since it runs after this function has returned.
        // The caller gets the timer's id and must remove the timer before the locals its lambda
        // refers to go out of scope.
        return onEachDialog(
            [this, act](app::DisqoraDialogBase& top)
            {
                // Counted before act runs, so act sees 1 for the first box.
                ++m_shown;
                // The cast is to a reference, so a dialog of another type on top throws
                // std::bad_cast instead of being skipped.
                act(dynamic_cast<MessageDialog&>(top));
                return false;
            });
    }
    static void tickAndPress(MessageDialog& box, uint32_t button)
    {
        // The switch comes first because the button closes the box, and the tick has to be in
        // place when the answer is taken.
        click(box, box.getForm(), MessageDialog::eDoNotShowAgainSwitch);
        click(box, box.getForm(), button);
    }

    testsupport::TempDir m_dir;
    int m_shown = 0;
};

TEST_F(DialogManagerTest, ARememberedYesAnswersLaterQuestionsWithoutABoxAlsoAfterARestart)
{
    // The second button of a question is Yes, the first is No.
    const int timer = answerBoxes([](MessageDialog& box) { tickAndPress(box, MessageDialog::eSecondButton); });
    EXPECT_TRUE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion));
    EXPECT_EQ(m_shown, 1);
    EXPECT_TRUE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion));
    // Also a call that offers no switch gets the remembered answer.
    EXPECT_TRUE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion, false, 0));
    EXPECT_EQ(m_shown, 1);
    plat::EventLoop::removeTimer(timer);

    // The answer must survive only through the registry: it is written and flushed, the registry
    // is closed, and reset drops the copy in memory. Without the reset, the last check could pass
    // on the old copy.
    DialogManager::storeProfile();
    Registry::flush();
    Registry::deInit();
    DialogManager::reset();
    Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
    DialogManager::getProfile();
    EXPECT_EQ(DialogManager::rememberedAnswer("IDS_TEST_QUESTION"), Message::eBtnYes);
}

TEST_F(DialogManagerTest, ATickedNoIsNotRememberedAndMaskZeroOffersNoSwitch)
{
    // Starts as true, so only a look at the second box can turn it false.
    bool switchShown = true;
    const int timer = answerBoxes(
        [&](MessageDialog& box)
        {
            if (m_shown == 1)
                tickAndPress(box, MessageDialog::eFirstButton); // "No"
            else
            {
                switchShown = box.getForm().getControlVisible(MessageDialog::eDoNotShowAgainSwitch);
                click(box, box.getForm(), MessageDialog::eFirstButton);
            }
        });
    EXPECT_FALSE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion));
    // The tick on No left nothing behind, which is why the next call opens a second box.
    EXPECT_EQ(DialogManager::rememberedAnswer("IDS_TEST_QUESTION"), Message::eBtnDefault);
    EXPECT_FALSE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion, false, 0));
    EXPECT_EQ(m_shown, 2);
    EXPECT_FALSE(switchShown);
    plat::EventLoop::removeTimer(timer);
}

TEST_F(DialogManagerTest, AutomaticCloseCountsForANoticeButNotForAQuestionAndMissingTextsShowNothing)
{
    const int timer = answerBoxes(
        [](MessageDialog& box)
        {
            // Hands the box its own timer's event directly, so the test need not wait for the
            // automatic close time to pass.
            QV::UIA::TimerEventData due(box.getAutoCloseTimer(), MessageDialog::kAutoCloseMS);
            box.sendEvent(2, &due);
        });
    // The same expiry gives true for a notice and false for a question, so a question nobody
    // answered never counts as a Yes.
    EXPECT_TRUE(DialogManager::doMessageBox("IDS_TEST_NOTICE", DialogManager::eNotice, true));
    EXPECT_FALSE(DialogManager::doMessageBox("IDS_TEST_QUESTION", DialogManager::eQuestion, true));
    EXPECT_EQ(m_shown, 2);
    EXPECT_FALSE(DialogManager::doMessageBox("IDS_TEST_NOT_THERE", DialogManager::eNotice));
    // This form returns the button instead of a bool, and eBtnDefault stands for no answer.
    // Neither call with the unknown id opens a box, so the count stays at 2.
    EXPECT_EQ(DialogManager::doMessageBox("IDS_TEST_NOT_THERE", Message::eTypeOK, Message::eBtnOK, 1, false, nullptr),
              Message::eBtnDefault);
    EXPECT_EQ(m_shown, 2);
    plat::EventLoop::removeTimer(timer);
}

TEST_F(DialogManagerTest, TheRegistryFormSkipsEmptyAndUnansweredEntriesAndACountOfZeroAfterReset)
{
    // Four entries are announced and two survive loading: operation 2 reads back as Yes for IDS_B
    // and 0 as OK for IDS_A, while 7 on IDS_C matches no answer.
    Registry::set("Dialogs.HiddenCount", 4);
    Registry::set("Dialogs.Hidden0.StringID", std::string("IDS_B"));
    Registry::set("Dialogs.Hidden0.DesiredOperation", 2);
    Registry::set("Dialogs.Hidden1.StringID", std::string(""));
    Registry::set("Dialogs.Hidden1.DesiredOperation", 0);
    Registry::set("Dialogs.Hidden2.StringID", std::string("IDS_C"));
    Registry::set("Dialogs.Hidden2.DesiredOperation", 7);
    Registry::set("Dialogs.Hidden3.StringID", std::string("IDS_A"));
    Registry::set("Dialogs.Hidden3.DesiredOperation", 0);
    DialogManager::getProfile();
    EXPECT_EQ(DialogManager::rememberedAnswer("IDS_B"), Message::eBtnYes);
    EXPECT_EQ(DialogManager::rememberedAnswer("IDS_A"), Message::eBtnOK);
    EXPECT_EQ(DialogManager::rememberedAnswer("IDS_C"), Message::eBtnDefault);

    // Written back in byte order of the ids, numbered without gaps.
    DialogManager::storeProfile();
    int count = -1;
    std::string first;
    Registry::get("Dialogs.HiddenCount", 0, count);
    Registry::get("Dialogs.Hidden0.StringID", std::string(), first);
    // IDS_A was loaded from slot 3 and now sits in slot 0, ahead of IDS_B.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, "IDS_A");

    DialogManager::reset();
    DialogManager::storeProfile();
    // The fallback is -1 here, so a result of 0 shows that the count was really written and not
    // just missing.
    Registry::get("Dialogs.HiddenCount", -1, count);
    EXPECT_EQ(count, 0);
}

TEST_F(DialogManagerTest, AWorkerAsksWhileTheMainThreadShowsItsOwnBoxAndEachGetsItsOwnAnswer)
{
    // Atomic because the worker writes it while the main thread is still running. The plain
    // workerSwitch is read only after join, which orders the worker's write before that read.
    std::atomic<int> workerAnswer{-1};
    bool workerSwitch = false;
    std::thread worker;
    // The main thread's box opens first; the worker asks once it is up, and its box opens on top,
    // served by the first box's modal loop.
    const int timer = answerBoxes(
        [&](MessageDialog& box)
        {
            // The callback runs three times and picks its part by the count: 1 starts the worker,
            // 2 answers the worker's box, and 3 cancels the main one. Starting the worker here
            // guarantees that the main box is already open when it asks.
            if (m_shown == 1)
                worker = std::thread(
                    [&]
                    {
                        // The mask has only the bit for Yes, so the switch is offered for that
                        // answer, and its ticked state comes back through workerSwitch.
                        workerAnswer = DialogManager::doMessageBox(String("Worker question"), Message::eTypeYesNo,
                                                                   Message::eBtnDefault, 1 << Message::eBtnYes,
                                                                   false, workerSwitch, nullptr);
                    });
            else if (m_shown == 2)
                tickAndPress(box, MessageDialog::eSecondButton); // the worker's "Yes"
            else
                click(box, box.getForm(), MessageDialog::eFirstButton); // back on the main box: "Cancel"
        });
    // Blocks until the third callback presses Cancel, by which time the worker's box has closed.
    EXPECT_EQ(DialogManager::doMessageBox(String("Main question"), Message::eTypeOKCancel), Message::eBtnCancel);
    // Joining a thread that was never started would throw, so the test stops here if the first box
    // did not open.
    ASSERT_TRUE(worker.joinable());
    worker.join();
    plat::EventLoop::removeTimer(timer);
    EXPECT_EQ(workerAnswer, Message::eBtnYes);
    EXPECT_TRUE(workerSwitch);
    // The main box, the worker's on top of it, then the main box again once the worker's closed.
    EXPECT_EQ(m_shown, 3);
}

} // namespace
