/*
 * Checks how Value stores, converts and compares numbers by mode, and how AlphaNumericalValue adds
 * text to that. Setters and setValue bring a number into the range of the receiving mode, and the
 * getters convert on reading. Text and numbers follow different rules for order and conversion, so
 * the tests treat the two kinds separately.
 */
#include "kgl/src/Value_KGL.h"

#include <gtest/gtest.h>

using QV::KGL::AlphaNumericalValue;
using QV::KGL::Value;

// A half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Adding 0.5 and truncating would
// turn 2.5 into 3.
TEST(ValueTest, IntegerReadingRoundsHalvesToEven)
{
    EXPECT_EQ(Value(2.5f).getInt(), 2);
    EXPECT_EQ(Value(3.5f).getInt(), 4);
    EXPECT_EQ(Value(-2.5f).getInt(), -2);
    EXPECT_EQ(Value(7.5).getInt(), 8);
}

TEST(ValueTest, NumbersCompareInTheLeftValuesMode)
{
    Value a;
    a.setInt(3);
    Value b;
    b.setInt(10);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(Value(1.5) < Value(2.0));
}

// Texts compare character by character, so "10" comes before "9" because '1' is below '9'. The two
// bytes of the accented letter sort before "z", although 0xC3 read as an unsigned byte is above
// it.
TEST(AlphaNumericalValueTest, TextOrderIgnoresCaseAndPutsPrefixesFirst)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
        bool greater;
    };
    const Case cases[] = {
        {"abc", "ABC", false, false},   {"Track", "track 2", true, false}, {"", "a", true, false},
        {"10", "9", true, false},       {"b", "A", false, true},           {"\xc3\xa9", "z", true, false},
        {"same", "same", false, false},
    };
    for (const Case& c : cases)
    {
        AlphaNumericalValue a(c.a);
        AlphaNumericalValue b(c.b);
        EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
        EXPECT_EQ(a > b, c.greater) << c.a << " > " << c.b;
    }
    // Equal for ordering, yet different texts.
    EXPECT_TRUE(AlphaNumericalValue("abc") != AlphaNumericalValue("ABC"));
}

TEST(AlphaNumericalValueTest, NumbersFormatIntoTheirText)
{
    AlphaNumericalValue value;
    EXPECT_TRUE(value.isText());
    EXPECT_EQ(value.getString(), "");
    value.setInt(-3);
    EXPECT_FALSE(value.isText());
    EXPECT_EQ(value.getString(), "-3");
    value.setFloat(0.1f);
    EXPECT_EQ(value.getString(), "0.1");
    value.setDouble(1e20);
    EXPECT_EQ(value.getString(), "1e+20");
    value.setString("x");
    EXPECT_EQ(value.getString(), "x");

    AlphaNumericalValue text("2.75");
    EXPECT_FLOAT_EQ(text.getFloat(), 2.75f);
    EXPECT_EQ(text.getInt(), 2);
    // Reading a double from text gives the whole number 2.0, while getFloat above keeps the
    // fraction of the same "2.75".
    EXPECT_EQ(text.getDouble(), 2.0);

    AlphaNumericalValue small;
    small.setInt(9);
    AlphaNumericalValue large;
    large.setInt(10);
    EXPECT_TRUE(small < large); // by value, not as texts
}

// The limits are not symmetric: setNote caps 200 at 127 but keeps -5, while setChannel holds both
// ends, to 0 and 16. Channel 0 can thus be stored although getMin reports 1 for that mode.
TEST(ValueTest, NotesAndChannelsAreHeldToTheirRanges)
{
    Value v;
    v.setNote(200);
    EXPECT_EQ(v.getInt(), 127);
    v.setNote(-5);
    EXPECT_EQ(v.getInt(), -5);
    v.setChannel(-1);
    EXPECT_EQ(v.getInt(), 0);
    v.setChannel(17);
    EXPECT_EQ(v.getInt(), 16);
    EXPECT_EQ(Value::getMin(QV::KGL::eValueModeChannel).getInt(), 1);
    EXPECT_EQ(Value::getMax(QV::KGL::eValueModeNote).getInt(), 127);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(Value::getMin(QV::KGL::eValueModeInt).getInt(), -2147483647 - 1);
    EXPECT_EQ(Value::getMax(QV::KGL::eValueModeFloat).getFloat(), 3.4028235e38f);
    EXPECT_EQ(Value::getMin(QV::KGL::eValueModeDouble).getDouble(), -1.7976931348623157e308);
    EXPECT_EQ(Value::getMax(QV::KGL::eValueModeText).getInt(), 0);
}

// The receiver keeps its mode and the incoming number is fitted to it: 126.5 rounds to the even
// 126 as a note, 300 is cut to 127, and a value in text mode counts as 0.
TEST(ValueTest, SetValueConvertsIntoTheOwnMode)
{
    struct Case
    {
        QV::KGL::eValueMode mode;
        Value other;
        double expected;
    };
    const Case cases[] = {
        {QV::KGL::eValueModeNote, Value(127.6f), 127},
        {QV::KGL::eValueModeNote, Value(126.5f), 126},
        {QV::KGL::eValueModeNote, Value(300, QV::KGL::eValueModeInt), 127},
        {QV::KGL::eValueModeChannel, Value(20.0), 16},
        {QV::KGL::eValueModeChannel, Value(-3, QV::KGL::eValueModeInt), 0},
        {QV::KGL::eValueModeInt, Value(2.5), 2},
        {QV::KGL::eValueModeFloat, Value(7, QV::KGL::eValueModeInt), 7},
        {QV::KGL::eValueModeDouble, Value(0.5f), 0.5},
        {QV::KGL::eValueModeInt, Value(9, QV::KGL::eValueModeText), 0},
    };
    for (const Case& c : cases)
    {
        Value v(1, c.mode);
        // The constructor takes an integer, so the floating modes get their starting 1 through
        // their own setters. The mode check below covers these cases as well.
        if (c.mode == QV::KGL::eValueModeDouble)
            v.setDouble(1.0);
        if (c.mode == QV::KGL::eValueModeFloat)
            v.setFloat(1.0f);
        v.setValue(c.other);
        EXPECT_EQ(v.getMode(), c.mode);
        EXPECT_EQ(v.getDouble(), c.expected);
    }
    Value text(4, QV::KGL::eValueModeText);
    text.setValue(Value(3.0));
    EXPECT_EQ(text.getMode(), QV::KGL::eValueModeText);
}

// A text receiver takes the other value's text, so 12 becomes "12". A number receiver takes a
// number and holds it to its mode, 200.0 to 127 for a note; text gives it 0, even when the text is
// digits such as "64".
TEST(AlphaNumericalValueTest, SetValueFollowsTheOwnKind)
{
    AlphaNumericalValue text("old");
    text.setValue(AlphaNumericalValue(12, QV::KGL::eValueModeInt));
    EXPECT_EQ(text.getString(), "12");
    AlphaNumericalValue number(5, QV::KGL::eValueModeNote);
    number.setValue(AlphaNumericalValue(200.0));
    EXPECT_EQ(number.getInt(), 127);
    number.setValue(AlphaNumericalValue("64"));
    EXPECT_EQ(number.getInt(), 0);
}
