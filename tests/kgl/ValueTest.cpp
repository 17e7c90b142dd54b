#include "kgl/src/Value_KGL.h"

#include <gtest/gtest.h>

using QV::KGL::AlphaNumericalValue;
using QV::KGL::Value;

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
    EXPECT_EQ(text.getDouble(), 2.0);

    AlphaNumericalValue small;
    small.setInt(9);
    AlphaNumericalValue large;
    large.setInt(10);
    EXPECT_TRUE(small < large); // by value, not as texts
}
