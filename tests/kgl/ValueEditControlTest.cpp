/*
 * Drives a ValueEditControl through typed text, mouse and key events and a stored record, then
 * checks its value, the text it shows and the events it sends. A VeRecorder added as listener
 * keeps value changes apart from other events, so a test can compare each list alone. The fixture
 * brackets the tests with Region::init and Region::deInit; controls are local to a test body, so
 * they are gone before deInit runs.
 */
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "tests/kgl/FormContainerSupport.h"
#include "tests/kgl/FormTestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Value;
using QV::KGL::ValueEditControl;

namespace
{

struct VeRecorder : QV::KGL::ControlListener
{
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID == QV::KGL::kControlEventValueChanged)
        {
            // The cast relies on the event ID tested just above: only a value change is taken to
            // carry ValueEditEventData.
            const auto* value = static_cast<QV::KGL::ValueEditEventData*>(data);
            m_values.push_back(value->m_value.getFloat());
            m_finals.push_back(value->m_bFinal);
        }
        else
            m_other.push_back(eventID);
        return true;
    }
    std::vector<float> m_values;
    std::vector<bool> m_finals;
    std::vector<uint32_t> m_other;
};

class ValueEditTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }
};

// An accepted text sends one change event, while a refused one sends none and leaves the old
// value. A new field stands at 0, so a refusal shows 0 as the mode writes it: "C-2" for notes, "0"
// for numbers.
TEST_F(ValueEditTest, NotesChannelsAndNumbersParseOnCommitOrKeepTheOldValue)
{
    EXPECT_STREQ(QV::KGL::s_acNote[0], "C-2");
    EXPECT_STREQ(QV::KGL::s_acNote[1], "C#-2");
    // The octave is index / 12 - 2 and the remainder picks the name: 60 gives 5 - 2 = 3 with
    // remainder 0, so C3, and 127 gives 10 - 2 = 8 with remainder 7, so G8.
    EXPECT_STREQ(QV::KGL::s_acNote[60], "C3");
    EXPECT_STREQ(QV::KGL::s_acNote[127], "G8");

    struct Case
    {
        QV::KGL::eValueMode mode;
        const char* typed;
        bool accepted;
        const char* shown;
    };
    // Names match in either case. A plain number also works in note mode: 200 is held to 127,
    // which shows as G8. Blanks around an integer are ignored, but letters after it refuse the
    // whole text, so "12abc" does not become 12.
    const Case cases[] = {
        {QV::KGL::eValueModeNote, "c3", true, "C3"},
        {QV::KGL::eValueModeNote, "C3", true, "C3"},
        {QV::KGL::eValueModeNote, " C3", false, "C-2"}, // no name, and not a number
        {QV::KGL::eValueModeNote, "200", true, "G8"},
        {QV::KGL::eValueModeInt, "12abc", false, "0"},
        {QV::KGL::eValueModeInt, " 42 ", true, "42"},
        {QV::KGL::eValueModeInt, "", false, "0"},
        {QV::KGL::eValueModeInt, "1000", true, "100"}, // clamped to the range 0..100
        {QV::KGL::eValueModeChannel, "OmNi", true, "omni"},
        {QV::KGL::eValueModeChannel, "17", true, "16"},
        {QV::KGL::eValueModeFloat, "0.25", true, "0.25"},
        {QV::KGL::eValueModeFloat, "x", false, "0"},
    };
    for (const Case& c : cases)
    {
        ValueEditControl field;
        field.setValueMode(c.mode);
        VeRecorder recorder;
        field.addEventListener(&recorder);
        EXPECT_EQ(field.trySetValue(c.typed, 0, nullptr), c.accepted) << c.typed;
        EXPECT_EQ(field.getText(), c.shown) << c.typed;
        EXPECT_EQ(recorder.m_values.size(), c.accepted ? 1u : 0u) << c.typed;
    }
}

// Only the first conversion is formatted, and its type is changed where it does not fit the mode.
TEST_F(ValueEditTest, FormatsAreCleanedToOneConversionAndNeverReachPrintfRaw)
{
    struct Case
    {
        QV::KGL::eValueMode mode;
        const char* format;
        const char* stored;
        const char* shown; // of the value 0.5 (float) or 42 (integer)
    };
    // With "%5d" in float mode the width stays and the type becomes .1f, so 0.5 fills five places
    // with two leading blanks. In integer mode "%x" already fits: 42 is 2 * 16 + 10, hence "2a".
    const Case cases[] = {
        {QV::KGL::eValueModeFloat, "%5d", "%5.1f", "  0.5"},
        {QV::KGL::eValueModeFloat, "%s kHz", "%? kHz", "? kHz"},
        {QV::KGL::eValueModeFloat, "%.2f%%", "%.2f%%", "0.50%"},
        {QV::KGL::eValueModeFloat, "%f %s%n", "%f %s%n", "0.500000 %s%n"}, // the rest stays text
        {QV::KGL::eValueModeFloat, "Gain", "Gain", "Gain"},
        {QV::KGL::eValueModeInt, "%f dB", "%d dB", "42 dB"},
        {QV::KGL::eValueModeInt, "%x", "%x", "2a"},
    };
    for (const Case& c : cases)
    {
        ValueEditControl field;
        field.setValueMode(c.mode);
        if (c.mode == QV::KGL::eValueModeInt)
            field.setValue(Value(42, QV::KGL::eValueModeInt), false, 0, nullptr, true);
        else
            field.setValue(Value(0.5f), false, 0, nullptr, true);
        // The value is already in place, so the text read below has to follow a change of format
        // alone.
        field.setValueFormat(c.format);
        EXPECT_EQ(field.getValueFormat(), c.stored) << c.format;
        EXPECT_EQ(field.getText(), c.shown) << c.format;
    }
    ValueEditControl hidden;
    hidden.setHideZeroValue(true);
    EXPECT_EQ(hidden.getText(), "");
    hidden.setShowInvalidValue(true);
    EXPECT_EQ(hidden.getText(), "???");
}

// Each expected value builds on the one before: 5 to 7 to 7.4 by dragging, then 8.4 and 10 by
// keys. Changing the order of the steps changes the numbers.
TEST_F(ValueEditTest, DragAndKeysChangeTheValueWithinItsBounds)
{
    ValueEditControl field;
    field.setPosition(Rect(0, 0, 40, 12));
    field.setValueMax(Value(10.0f));
    field.setValue(Value(5.0f), false, 0, nullptr, true);
    VeRecorder recorder;
    field.addEventListener(&recorder);
    auto press = buttonAt(5, 100, QV::UIA::kMousePress);
    field.onEvent(QV::UIA::kEventMouseButton, &press);
    auto move = moveAt(5, 90);
    field.onEvent(QV::UIA::kEventMouseMove, &move);
    EXPECT_FLOAT_EQ(field.getValue().getFloat(), 7.0f); // 10 pixels up at 0.2 a pixel
    auto fine = moveAt(5, 80, 0x10000000); // Shift continues from the value reached
    field.onEvent(QV::UIA::kEventMouseMove, &fine);
    EXPECT_FLOAT_EQ(field.getValue().getFloat(), 7.0f);
    // With Shift held, these 10 pixels add 0.4, or 0.04 a pixel, a fifth of the normal speed. The
    // move before added nothing because it only set a new starting point at y = 80.
    auto fine2 = moveAt(5, 70, 0x10000000);
    field.onEvent(QV::UIA::kEventMouseMove, &fine2);
    EXPECT_FLOAT_EQ(field.getValue().getFloat(), 7.4f);
    auto release = buttonAt(5, 70, QV::UIA::kMouseRelease);
    field.onEvent(QV::UIA::kEventMouseButton, &release);
    // Changes during the drag arrive as not final and the last one, at the release, as final,
    // which lets a listener tell passing values from the settled one.
    EXPECT_EQ(recorder.m_finals.back(), true);
    EXPECT_EQ(recorder.m_finals.front(), false);
    EXPECT_EQ(recorder.m_other, (std::vector<uint32_t>{QV::KGL::kControlEventEditStarted,
                                                        QV::KGL::kControlEventEditEnded}));

    // Keys step only while selected and stepping is on.
    QV::UIA::KeyDownEventData up;
    up.m_uKey = 129;
    EXPECT_FALSE(field.onEvent(QV::UIA::kEventKeyDown, &up));
    field.setKeyStepping(true);
    field.setSelected(true);
    EXPECT_TRUE(field.onEvent(QV::UIA::kEventKeyDown, &up));
    EXPECT_FLOAT_EQ(field.getValue().getFloat(), 8.4f);
    QV::UIA::KeyDownEventData pageUp;
    pageUp.m_uKey = 24;
    field.onEvent(QV::UIA::kEventKeyDown, &pageUp);
    // This key takes 8.4 up to the maximum of 10 set at the start, and no further.
    EXPECT_FLOAT_EQ(field.getValue().getFloat(), 10.0f);

    // A typed commit of the same value still reports it.
    field.setTextEntry(true);
    ASSERT_TRUE(field.startEditMode(Point(1, 1)));
    // Dropping the earlier drag and key changes leaves only what Enter sends in the list compared
    // below.
    recorder.m_values.clear();
    QV::UIA::KeyDownEventData enter;
    enter.m_uKey = 13;
    field.onEvent(QV::UIA::kEventKeyDown, &enter);
    EXPECT_EQ(recorder.m_values, std::vector<float>{10.0f});
    EXPECT_EQ(field.getEditState(), ValueEditControl::eIdle);
}

TEST_F(ValueEditTest, RecordRoundTripsAndRefusesUnknownVersions)
{
    ValueEditControl written;
    written.setValueMode(QV::KGL::eValueModeInt);
    written.setValueMax(Value(64, QV::KGL::eValueModeInt));
    written.setValueFormat("%d ms");
    written.setTextEntry(true);
    WriteStream out;
    ASSERT_TRUE(written.write(out.get()));
    ValueEditControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_EQ(back.getValueMode(), QV::KGL::eValueModeInt);
    EXPECT_EQ(back.getValueMax().getInt(), 64);
    EXPECT_EQ(back.getValueFormat(), "%d ms");
    Bytes base;
    control6(base, 0, 0, 10, 10, false, 0, 3);
    // The base record comes first so that the read gets as far as the version. Bytes(base) is a
    // copy, so the second round does not append its version behind the first one's.
    for (uint32_t version : {0u, 6u})
    {
        ReadStream bad(Bytes(base).u32(version).str());
        EXPECT_FALSE(ValueEditControl().read(bad.get())) << version;
    }
}

} // namespace
