// The stepped controls' value model: the keyboard's moves and the range's own rules.
#include "kgl/src/Detail/SteppedRange_KGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using QV::KGL::DETAIL::SteppedRange;

namespace
{

// Pins down how a stepped range turns key codes into new values and how its setters and
// conversions treat awkward input. One helper builds the ranges; the first test walks a table of
// keys over three of them, and the second changes a single range step by step, so its later
// expectations rest on the earlier calls. No form or window is needed.
SteppedRange rangeOf(float minimum, float maximum, uint32_t steps, float defaultValue)
{
    SteppedRange r;
    r.setMax(maximum);
    r.setMin(minimum);
    r.setSteps(steps);
    // Comes last because a default is held to the range it meets: 12 in a range of 0 to 10 becomes
    // 10.
    r.setDefault(defaultValue);
    return r;
}

} // namespace

TEST(SteppedRange, KeysMoveByStepsInsideTheRange)
{
    const SteppedRange bipolar = rangeOf(-1.0f, 1.0f, 20, 0.25f);
    const SteppedRange positive = rangeOf(2.0f, 4.0f, 0, 3.0f); // no steps: one
    const SteppedRange reversed = rangeOf(10.0f, 0.0f, 10, 5.0f);
    struct Case
    {
        const char* name;
        const SteppedRange& range;
        uint32_t key;
        float value;
        uint32_t resetMode;
        std::optional<float> expected;
    };
    // A bipolar step is 2 / 20 = 0.1, so Up goes from 0.5 to 0.6. A page is ten steps: down to
    // -0.5, up to 1.5 and then held at 1. The reversed range has a step of (0 - 10) / 10 = -1, so
    // Up leads from 5 to 4.
    const Case cases[] = {
        {"Home", bipolar, 22, 0.5f, 0, 1.0f},
        {"End", bipolar, 23, 0.5f, 0, -1.0f},
        {"Page Up, held at the maximum", bipolar, 24, 0.5f, 0, 1.0f},
        {"Page Down", bipolar, 25, 0.5f, 0, -0.5f},
        {"Up", bipolar, 129, 0.5f, 0, 0.6f},
        {"Down", bipolar, 130, 0.5f, 0, 0.4f},
        {"keypad 5: zero in the range", bipolar, 149, 0.5f, 0, 0.0f},
        {"keypad 5: no reset", bipolar, 149, 0.5f, 1, 0.5f},
        {"keypad 5: the default", bipolar, 149, 0.5f, 2, 0.25f},
        {"keypad 5: a later default mode", bipolar, 149, 0.5f, 4, 0.25f},
        {"keypad 5: zero only strictly inside", positive, 149, 2.5f, 0, 2.5f},
        {"one step over the whole range", positive, 129, 2.5f, 0, 4.0f},
        {"Up runs towards the maximum where it is the smaller end", reversed, 129, 5.0f, 0, 4.0f},
        {"other keys are not the range's", bipolar, 65, 0.5f, 0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<float> got = c.range.keyTarget(c.key, c.value, c.resetMode);
        // A mismatch ends the test here, so the comparison below cannot read an empty expected
        // value.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got)
            EXPECT_NEAR(*got, *c.expected, 1e-6f);
    }
}

TEST(SteppedRange, HoldsCallersToUsableValues)
{
    SteppedRange r = rangeOf(0.0f, 10.0f, 10, 5.0f);
    EXPECT_FALSE(r.setMin(NAN));
    EXPECT_FALSE(r.setMax(10.0f)); // unchanged: nothing to redraw
    r.setDefault(NAN);
    EXPECT_EQ(r.getDefault(), 5.0f);
    r.setDefault(12.0f);
    EXPECT_EQ(r.getDefault(), 10.0f);
    EXPECT_TRUE(r.setMax(8.0f)); // takes the default along
    EXPECT_EQ(r.getDefault(), 8.0f);

    EXPECT_EQ(r.positionOf(NAN), 0.0f);
    EXPECT_EQ(r.indexAt(0.5f), 5u);
    EXPECT_FLOAT_EQ(r.valueAt(0.54f), 4.0f); // 8 over 10 steps: the nearest step
    EXPECT_EQ(r.indexAt(-0.3f), 0u);
    const SteppedRange empty = rangeOf(3.0f, 3.0f, 4, 3.0f);
    EXPECT_EQ(empty.positionOf(3.0f), 0.0f);
}
