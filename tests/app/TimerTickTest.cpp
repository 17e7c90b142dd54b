// The 30 ms tick (BPM nudges, deck-lock countdowns), the application's commands and the quit
// check, and volume changes reaching the observers.
#include "platform/msgbox/MessageBox.h"
#include "tests/app/LifeTestApp.h"
#include "uia/src/events/EventData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(TimerTickTest, HeldNudgesStepOnceRestFourteenTicksThenStepEveryTick)
{
    // Fine steps of 0.001 up or down: at the first tick, then from the 16th on.
    for (const int up : {1, -1})
    {
        // The sign of the counter gives the direction and its size how long the nudge has been
        // held. nudgeStep moves it on itself, so the loop only compares: ticks 2 to 15 give 0, and
        // tick 16 steps again.
        int counter = up;
        for (int tick = 1; tick <= 18; ++tick)
        {
            const float expected = tick == 1 || tick >= 16 ? up * 0.001f : 0.0f;
            EXPECT_FLOAT_EQ(DisqoraApp::nudgeStep(counter), expected) << up << " tick " << tick;
        }
    }
    // Coarse steps of 0.01, and the fine counter holds at 100.
    int counter = 101;
    // 101 is the first coarse tick and 116 the sixteenth, so the coarse range repeats the fine
    // rhythm from an offset of 100.
    EXPECT_FLOAT_EQ(DisqoraApp::nudgeStep(counter), 0.01f);
    EXPECT_EQ(counter, 102);
    counter = 116;
    EXPECT_FLOAT_EQ(DisqoraApp::nudgeStep(counter), 0.01f);
    EXPECT_EQ(counter, 117);
    counter = -116;
    EXPECT_FLOAT_EQ(DisqoraApp::nudgeStep(counter), -0.01f);
    // One count further would be 101, the first coarse tick, and a long fine nudge would jump from
    // 0.001 to 0.01.
    counter = 100;
    DisqoraApp::nudgeStep(counter);
    EXPECT_EQ(counter, 100);
    counter = -100;
    DisqoraApp::nudgeStep(counter);
    EXPECT_EQ(counter, -100);
}

// Notes each change as the volume's name with + for mounted and - for anything else, so one vector
// shows both kind and order.
class TickVolumeSink : public IAppBaseSink
{
public:
    void onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume) override
    {
        m_seen.push_back(volume.m_strName + (change == QV::GP::eVOLUME_MOUNTED ? "+" : "-"));
    }
    std::vector<std::string> m_seen;
};

TEST(TimerTickTest, LockedWarningsCountDownToZeroAndTheTickRunsOnlyOnItsTimer)
{
    LifeTestApp app;
    app.setDeckLockedWarning(2);
    EXPECT_EQ(app.getDeckLockedWarning(2), 100);
    for (int i = 0; i < 99; ++i)
        app.onTimerTick();
    EXPECT_EQ(app.getDeckLockedWarning(2), 1);
    // The hundredth tick brings the warning from 1 to 0; the one after it must not take it below
    // zero.
    app.onTimerTick();
    app.onTimerTick();
    EXPECT_EQ(app.getDeckLockedWarning(2), 0);
    // A timer event of another subscription runs no tick.
    const uint64_t ticks = app.getTickCount();
    // The app's address stands in as a foreign timer handle. The interval is the tick's own 30 ms,
    // so only the handle tells the two apart.
    QV::UIA::TimerEventData other(reinterpret_cast<QV::UIA::HEventTimer>(&app), 30);
    app.onEvent(QV::UIA::kEventTimer, &other);
    EXPECT_EQ(app.getTickCount(), ticks);
}

TEST(TimerTickTest, QuitIsRefusedWhileLockedOrLiveAndForcedQuitAlwaysGoes)
{
    plat::msgbox::clearHeadlessKeys();
    LifeTestApp app;
    app.DisqoraApp::setTerminalMode(true);
    app.m_bTerminalModeAllowQuit = false;
    QV::UIA::CommandExecuteEventData quit(QV::UIA::kCommandQuit);
    // The command counts as handled even when the quit is refused; only isQuitSet shows the
    // refusal.
    EXPECT_TRUE(app.onEvent(QV::UIA::kEventCommandExecute, &quit));
    EXPECT_FALSE(app.isQuitSet());
    app.m_bTerminalModeAllowQuit = true;
    app.m_bLiveMode = true;
    EXPECT_FALSE(app.OnClose(false));
    EXPECT_FALSE(app.isQuitSet());
    // Live mode is still on here, and the forced command goes past it.
    QV::UIA::CommandExecuteEventData force(DisqoraApp::kCommandQuitWithoutAsking);
    EXPECT_TRUE(app.onEvent(QV::UIA::kEventCommandExecute, &force));
    EXPECT_TRUE(app.isQuitSet());
}

TEST(TimerTickTest, VolumeChangesReachTheObservers)
{
    LifeTestApp app;
    TickVolumeSink sink;
    app.addCallbackSink(&sink);
    QV::GP::VolumeInfo volume;
    volume.m_strName = "Stick";
    app.onVolumeChange(QV::GP::eVOLUME_MOUNTED, volume);
    app.onVolumeChange(QV::GP::eVOLUME_UNMOUNTED, volume);
    // Declared after the app, the sink is destroyed first, so it is taken off before then.
    app.removeCallbackSink(&sink);
    EXPECT_EQ(sink.m_seen, (std::vector<std::string>{"Stick+", "Stick-"}));
}

} // namespace
