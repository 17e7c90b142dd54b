// The tempo-synchronised gate and scratch speed patterns.
#include "engine/deck/GaterMacro.h"
#include "engine/deck/ScratchMacro.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using engine::deck::GaterMacro;
using engine::deck::ScratchMacro;

// Each step runs as on the audio thread: no allocation, lock wait or log write.
bool gateStep(GaterMacro& gate, float ms, bool* on)
{
    // The guard covers the process call alone, so the assertions in the tests may allocate.
    QV::RealTimeScope guard;
    return gate.process(ms, on);
}

bool scratchStep(ScratchMacro& macro, float ms, float* speed)
{
    QV::RealTimeScope guard;
    return macro.process(ms, speed);
}

TEST(GaterMacroTest, SixteenthGateAtOneHundredTwentyBeatsPerMinute)
{
    GaterMacro gate;
    bool on = true;
    // The refused step still writes its output: on goes in as true and comes back false.
    EXPECT_FALSE(gateStep(gate, 1.0f, &on)) << "inactive until started";
    EXPECT_FALSE(on);
    // A beat lasts 500 ms at 120 BPM, so a stretch of 31.25 ms is a sixteenth of a beat.
    gate.start(0, 3, 120.0f);
    // 1 ms steps: off for 31.25 ms, on for the next 31.25 ms, off again.
    int changes = 0;
    bool last = false;
    for (int ms = 0; ms < 125; ++ms)
    {
        ASSERT_TRUE(gateStep(gate, 1.0f, &on));
        const bool expected = (static_cast<int>(ms / 31.25) % 2) == 1;
        EXPECT_EQ(on, expected) << ms;
        changes += on != last;
        last = on;
    }
    // The gate switches at steps 32, 63 and 94, the first whole milliseconds past 31.25, 62.5 and
    // 93.75. It begins off, like last, so the first step counts no change.
    EXPECT_EQ(changes, 3);
    gate.stop();
    EXPECT_FALSE(gate.isActive());
}

TEST(GaterMacroTest, ATempoOfZeroCountsOneHundredTwenty)
{
    GaterMacro gate;
    bool on = false;
    gate.start(3, 3, 0.0f); // starts a stretch in: on at once
    ASSERT_TRUE(gateStep(gate, 1.0f, &on));
    EXPECT_TRUE(on);
    // With the step above this makes 33, and the last one starts at 32 ms, just past the 31.25 ms
    // stretch.
    for (int i = 0; i < 32; ++i)
        gateStep(gate, 1.0f, &on);
    EXPECT_FALSE(on) << "31.25 ms later, as at 120 BPM";
}

TEST(ScratchMacroTest, HoldPatternEndsAfterTheCycleInWhichItWasReleased)
{
    ScratchMacro macro;
    macro.start(3, 1, 0.8f, 100.0f, 120.0f, 4, 0);
    float speed = 0.0f;
    float t = 0.0f;
    for (; t < 1500.0f; t += 10.0f)
    {
        ASSERT_TRUE(scratchStep(macro, 10.0f, &speed));
        EXPECT_FLOAT_EQ(speed, 0.8f);
    }
    // 150 steps of 10 ms have run by now. The release does not cut the pattern short: 49 more
    // steps lead to 1,990 ms, and the 200th still returns true.
    macro.release();
    for (; t < 1990.0f; t += 10.0f)
        ASSERT_TRUE(scratchStep(macro, 10.0f, &speed));
    EXPECT_TRUE(scratchStep(macro, 10.0f, &speed)) << "the step that passes 2,000 ms ends the pattern";
    EXPECT_FALSE(scratchStep(macro, 10.0f, &speed));
    EXPECT_FLOAT_EQ(speed, 0.8f);
}

TEST(ScratchMacroTest, UnknownPatternPlaysTheBaseSpeedUntilStopped)
{
    ScratchMacro macro;
    macro.start(7, 1, 1.0f, 100.0f, 120.0f, 1, 0);
    // Even when released, this pattern runs on for 1,000 steps, or 10 seconds; only stop() ends
    // it.
    macro.release();
    float speed = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(scratchStep(macro, 10.0f, &speed));
        EXPECT_FLOAT_EQ(speed, 1.0f);
    }
    macro.stop();
    EXPECT_FALSE(scratchStep(macro, 10.0f, &speed));
}

TEST(ScratchMacroTest, BrakePatternStopsHoldsAndRestarts)
{
    ScratchMacro macro;
    // B = 1, R = 100: 100 ms down to 0, hold until one sixteenth (125 ms) has passed, 100 ms up.
    macro.start(0, 1, 1.0f, 100.0f, 120.0f, 1, 0);
    // Released before its first step, the pattern plays through once and then ends.
    macro.release();
    float speed = 0.0f;
    ASSERT_TRUE(scratchStep(macro, 50.0f, &speed));
    EXPECT_NEAR(speed, 0.5f, 1e-5f);
    ASSERT_TRUE(scratchStep(macro, 50.0f, &speed));
    EXPECT_FLOAT_EQ(speed, 0.0f) << "braked";
    ASSERT_TRUE(scratchStep(macro, 25.0f, &speed));
    EXPECT_FLOAT_EQ(speed, 0.0f) << "held";
    // This step runs from 125 to 175 ms, so it is 50 ms into the 100 ms restart and the speed is
    // 0.5.
    ASSERT_TRUE(scratchStep(macro, 50.0f, &speed));
    EXPECT_NEAR(speed, 0.5f, 1e-5f) << "restarting";
    ASSERT_TRUE(scratchStep(macro, 50.0f, &speed));
    // The restart is complete at 225 ms. The step that gets there still returns true, and only the
    // next one reports the end.
    EXPECT_FLOAT_EQ(speed, 1.0f);
    EXPECT_FALSE(scratchStep(macro, 10.0f, &speed)) << "ended";
}

TEST(ScratchMacroTest, StrokePatternsReachTheirAmplitudeBothWays)
{
    for (int pattern : {1, 2})
    {
        ScratchMacro macro;
        macro.start(pattern, 2, 1.0f, 20.0f, 60.0f, 8, 0);
        macro.release();
        float speed = 0.0f;
        // Both start outside the range of the pattern, so the first step replaces them.
        float low = 10.0f, high = -10.0f;
        int steps = 0;
        // The step limit keeps a pattern that never ends from hanging the test; the check below
        // then fails.
        while (scratchStep(macro, 1.0f, &speed) && steps < 100000)
        {
            low = std::min(low, speed);
            high = std::max(high, speed);
            ++steps;
        }
        EXPECT_LT(steps, 100000) << "pattern " << pattern << " ends once released";
        EXPECT_NEAR(low, -2.0f, 0.05f) << pattern;
        // Pattern 1 swings down to -2 but rises no higher than the base speed of 1, while pattern
        // 2 reaches 2 in both directions.
        EXPECT_NEAR(high, pattern == 2 ? 2.0f : 1.0f, 0.05f) << pattern;
    }
}

} // namespace
