// The progress window with its worker: closing on the refresh tick after the job, the cycling
// bar, cancel by button and Escape, deferred sink changes, and a question the job asks the user
// while the window runs.
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "gp/src/Registry.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using Base::GUI::MessageBox::DialogManager;
using Base::GUI::MessageBox::MessageDialog;
using Base::GUI::Progress::ProgressDialog;
using Base::GUI::Progress::ProgressDialogSink;
using QV::GP::Message;

// The tests drive a ProgressDialog whose work sits in its sinks: doDialog runs the job on a second
// thread while the test's own thread keeps the event loop going, where timers watch the open
// dialog and press its keys and buttons. This sink counts each notification and passes it to a
// lambda if one is set, so a test supplies just the behaviour it needs. A flag that a running job
// waits on is atomic; plain variables a job writes are read once doDialog has returned. One test
// calls run() directly, to look at the sinks after each round.
class FunctionSink : public ProgressDialogSink
{
public:
    std::function<void(ProgressDialog*)> run;
    std::function<void(ProgressDialog*)> cancelled;
    int runs = 0;
    int cancels = 0;
    void onProgressDialogRun(ProgressDialog* d) override
    {
        ++runs;
        // Calling an empty std::function throws, so the check lets a sink without a lambda stand
        // for a job that ends at once.
        if (run)
            run(d);
    }
    void onProgressDialogCanceled(ProgressDialog* d) override
    {
        ++cancels;
        if (cancelled)
            cancelled(d);
    }
};

class ProgressDialogTest : public dialogtest::DialogFixture
{
};

TEST_F(ProgressDialogTest, AJobThatEndsAtOnceStillShowsTheWindowUntilTheNextRefreshTick)
{
    ProgressDialog dialog(1, nullptr);
    FunctionSink sink;
    dialog.addSink(&sink);
    bool shown = false;
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            // Comparing addresses makes sure that this very window was on top, not some other
            // dialog.
            shown = &top == &dialog;
            return true;
        });
    // Taken before doDialog so that the measured time covers the window's whole life; the steady
    // clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Loading Track Collection")}));
    plat::EventLoop::removeTimer(timer);
    EXPECT_TRUE(shown);
    EXPECT_EQ(sink.runs, 1);
    // The window closes on its refresh tick, not when the job returned.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ProgressDialog::kRefreshMS / 2));
}

// With a show delay the window waits for the job: one done meanwhile ran without a window; one
// still running (here: until it sees the window) gets the window once the delay is over; one that
// asks the user gets the window and the question at once, however long the delay.
TEST_F(ProgressDialogTest, AWindowWithAShowDelayOpensOnlyForAJobThatOutlastsItOrAsksTheUser)
{
    {
        SCOPED_TRACE("a job done within the delay");
        ProgressDialog dialog(1, nullptr);
        // A minute is far longer than the 30 seconds allowed below, so a run that waited out the
        // delay fails clearly while a slow machine still passes.
        dialog.setShowDelay(60 * 1000);
        FunctionSink sink;
        dialog.addSink(&sink);
        // The fixture's counter is compared with its value from before the dialog, so it need not
        // start at zero.
        const int opened = m_opens.count;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Loading Track Collection")}));
        EXPECT_EQ(sink.runs, 1);
        EXPECT_EQ(m_opens.count, opened) << "a window opened";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "it waited out the delay";
    }
    {
        SCOPED_TRACE("a job that outlasts the delay");
        ProgressDialog dialog(1, nullptr);
        dialog.setShowDelay(1);
        // Set by the timer on the event loop and polled by the job on its own thread, hence
        // atomic.
        std::atomic<bool> shown{false};
        FunctionSink sink;
        sink.run = [&](ProgressDialog*)
        {
            // The job cannot end before its window is on top, so doDialog returning at all shows
            // that the window opened while the job was still running.
            while (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        dialog.addSink(&sink);
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& top)
            {
                shown = &top == &dialog;
                return shown.load();
            });
        EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Loading Track Collection")}));
        plat::EventLoop::removeTimer(timer);
        EXPECT_TRUE(shown);
    }
    {
        SCOPED_TRACE("a job that asks the user");
        ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_TEST_READ_ON\"><p>A track is damaged. Read on?</p></STRING>"));
        ProgressDialog dialog(1, nullptr);
        dialog.setShowDelay(60 * 1000);
        bool answered = false;
        FunctionSink sink;
        sink.run = [&](ProgressDialog*) { answered = DialogManager::doMessageBox("IDS_TEST_READ_ON", DialogManager::eQuestion, false, 0); };
        dialog.addSink(&sink);
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& top)
            {
                // The progress window can be on top too; the cast gives null for it, and it is
                // left alone until the question comes up.
                if (auto* box = dynamic_cast<MessageDialog*>(&top))
                {
                    click(*box, box->getForm(), MessageDialog::eSecondButton); // "Yes"
                    return true;
                }
                return false;
            });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Loading Track Collection")}));
        plat::EventLoop::removeTimer(timer);
        EXPECT_TRUE(answered);
        // The delay is a minute here as well, so finishing within 30 seconds means that the
        // question did not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the question waited for the delay";
    }
}

TEST_F(ProgressDialogTest, TheBarCyclesThroughItsRangeAndAZeroRangeStaysAtZero)
{
    ProgressDialog dialog(3, nullptr);
    dialog.enableProgressBar(300);
    EXPECT_TRUE(dialog.getForm().getControlVisible(ProgressDialog::eProgressBar));
    // With a range of 300 the bar takes the values 0 to 299: 299 calls bring it to 299, the 300th
    // returns it to 0 and the next gives 1.
    for (unsigned step = 1; step < 300; ++step)
    {
        dialog.progress();
        ASSERT_EQ(dialog.getProgress(), step);
    }
    dialog.progress();
    EXPECT_EQ(dialog.getProgress(), 0u);
    dialog.progress();
    EXPECT_EQ(dialog.getProgress(), 1u);

    // The bar stood at 1 before this. A range of zero has no step to go to, so the first call
    // already reads 0, and a wrap done by remainder would have to keep clear of dividing by zero.
    dialog.enableProgressBar(0);
    for (int step = 0; step < 3; ++step)
    {
        dialog.progress();
        EXPECT_EQ(dialog.getProgress(), 0u);
    }
    // setProgress takes any value as it stands.
    dialog.setProgress(1000u);
    EXPECT_EQ(dialog.getProgress(), 1000u);
}

TEST_F(ProgressDialogTest, CancelAndEscapeTellTheSinksOncePerPressAndTheWindowWaitsForTheJob)
{
    ProgressDialog dialog(7, nullptr);
    dialog.enableProgressBar(100);
    dialog.enableCancelButton(true);
    // Keeps the job running until the timer has looked at the window; without it the window could
    // close before the presses arrive.
    std::atomic<bool> release{false};
    FunctionSink sink;
    sink.run = [&](ProgressDialog* d)
    {
        d->setText("Working");
        while (!release)
        {
            d->progress();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    dialog.addSink(&sink);
    int cancelsWhileOpen = -1;
    bool cancelledFlag = false;
    bool stillOpen = false;
    int tick = 0;
    const int timer = plat::EventLoop::addTimer(
        60, 60,
        [&](int)
        {
            // One action per tick, so each press is handled while the dialog is open. Ticks 3 and
            // 4 do nothing, which leaves time for the Escape press to reach the sinks before tick
            // 5 reads the counts.
            switch (tick++)
            {
            case 0: key(dialog, plat::scan::eReturn); break;   // does nothing
            case 1: click(dialog, dialog.getForm(), ProgressDialog::eCancelButton); break;
            case 2: key(dialog, plat::scan::eEscape); break;
            case 5:
                // All three values are read before release is set, because the job may end and the
                // window close at any moment after that.
                cancelsWhileOpen = sink.cancels;
                cancelledFlag = dialog.isCancelled();
                stillOpen = app::DisqoraDialogBase::getTopMostDialog() == &dialog;
                release = true;
                break;
            default: break;
            }
        });
    EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData()));
    plat::EventLoop::removeTimer(timer);
    // One for the button and one for Escape. Had Return counted as a cancel, this would be 3.
    EXPECT_EQ(cancelsWhileOpen, 2);
    // doDialog returned true in spite of the cancel, so a caller has to ask isCancelled() to learn
    // of it.
    EXPECT_TRUE(cancelledFlag);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog.getResult(), -1);
}

TEST_F(ProgressDialogTest, SinkChangesDuringANotificationWaitForItsEnd)
{
    ProgressDialog dialog(0, nullptr);
    // Sinks are called in address order: the first of the array comes first.
    FunctionSink sinks[3];
    FunctionSink late;
    // The first sink changes the list while the dialog is still going through it, which must
    // neither break the walk nor call the removed sink.
    sinks[0].run = [&](ProgressDialog* d)
    {
        d->removeSink(&sinks[1]);
        d->addSink(&late);
    };
    for (FunctionSink& sink : sinks)
        dialog.addSink(&sink);
    dialog.run();
    // A removed sink is passed over in the same round, while an added one gets its first call in
    // the next. The call to sinks[2] shows that the walk went on past the removed one.
    EXPECT_EQ(sinks[1].runs, 0);
    EXPECT_EQ(sinks[2].runs, 1);
    EXPECT_EQ(late.runs, 0);
    dialog.run();
    EXPECT_EQ(sinks[1].runs, 0);
    // The second round removed sinks[1] and added late once more, with the one already gone and
    // the other already listed; late still got a single call.
    EXPECT_EQ(late.runs, 1);
}

TEST_F(ProgressDialogTest, TheJobAsksTheUserFromItsThreadAndTheRememberedAnswerOutlivesARestart)
{
    testsupport::TempDir dir;
    // Set before the registry starts, so that the stored answers land in the temporary directory
    // and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_TEST_GO_ON\"><p>A file is damaged. Go on?</p></STRING>"));

    ProgressDialog dialog(1, nullptr);
    std::thread::id asker;
    bool answered = false;
    bool again = false;
    FunctionSink sink;
    sink.run = [&](ProgressDialog*)
    {
        asker = std::this_thread::get_id();
        answered = DialogManager::doMessageBox("IDS_TEST_GO_ON", DialogManager::eQuestion);
        // Remembered: the second question needs no box.
        again = DialogManager::doMessageBox("IDS_TEST_GO_ON", DialogManager::eQuestion);
    };
    dialog.addSink(&sink);
    int boxes = 0;
    const int timer = onEachDialog(
        [&](app::DisqoraDialogBase& top)
        {
            if (auto* box = dynamic_cast<MessageDialog*>(&top))
            {
                ++boxes;
                // The switch has to be clicked before the button, since the button ends the box
                // and its answer is remembered only with the switch set.
                click(*box, box->getForm(), MessageDialog::eDoNotShowAgainSwitch);
                click(*box, box->getForm(), MessageDialog::eSecondButton); // "Yes"
            }
            return false;
        });
    EXPECT_TRUE(dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData()));
    plat::EventLoop::removeTimer(timer);
    // Shows that the question came from the job's thread, although its box was answered by the
    // timer on this one.
    EXPECT_NE(asker, std::this_thread::get_id());
    EXPECT_TRUE(answered);
    EXPECT_TRUE(again);
    EXPECT_EQ(boxes, 1);

    // A restart: the answers go to the registry at shutdown and come back at the next start.
    DialogManager::storeProfile();
    QV::GP::Registry::flush();
    QV::GP::Registry::deInit();
    // Drops the answers held in memory, so the one found below can only have come back through the
    // registry.
    DialogManager::reset();
    QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
    DialogManager::getProfile();
    // The timer that answered boxes is gone by now, so "Yes" has to come from the restored
    // profile.
    EXPECT_TRUE(DialogManager::doMessageBox("IDS_TEST_GO_ON", DialogManager::eQuestion));
    EXPECT_EQ(boxes, 1);
    // Closed while the variable still points to this test's directory; the variable is then
    // removed so that it does not reach later tests in the same process.
    QV::GP::Registry::deInit();
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
