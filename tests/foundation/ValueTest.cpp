/*
 * Checks Value, which holds a scalar, a text or a list along with its kind and a modified flag.
 * Lists are visible as text with semicolons between or after the entries, so the list tests go
 * both ways: from a list to its text, and from hand-written text back to a list. The two list
 * kinds treat semicolons differently, which is what the tables here pin down.
 */
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Returns a std::string of its own, so the result does not depend on how long the String behind
// the pointer lives.
std::string text(const Value& v)
{
    return static_cast<const char*>(v.getString());
}

TEST(Value, DefaultAndScalarKinds)
{
    const Value none;
    EXPECT_EQ(none.getKind(), Value::kNone);
    EXPECT_EQ(none.getInt(), 0);
    EXPECT_EQ(none.getString().getLength(), 0);
    EXPECT_FALSE(none.isModified());

    EXPECT_EQ(Value(true).getKind(), Value::kBool);
    EXPECT_TRUE(Value(true).getBool());
    EXPECT_EQ(Value(-7).getKind(), Value::kInt);
    EXPECT_EQ(Value(-7).getInt(), -7);
    EXPECT_EQ(Value(0.5f).getKind(), Value::kFloat);
    EXPECT_EQ(Value(0.5f).getFloat(), 0.5f);
    const Value s("Deck A");
    EXPECT_EQ(s.getKind(), Value::kString);
    EXPECT_EQ(text(s), "Deck A");
    EXPECT_FALSE(s.isModified());
}

// Assignment replaces the kind and takes the modified flag along, and the old text does not
// survive under the new kind. In the second half setKind relabels a text without touching it, and
// the copy must still bring that text.
TEST(Value, CopyTakesThePartTheKindUses)
{
    Value target("old text");
    Value number(42);
    number.setModifiedFlag();
    target = number;
    EXPECT_EQ(target.getKind(), Value::kInt);
    EXPECT_EQ(target.getInt(), 42);
    EXPECT_TRUE(target.isModified());
    EXPECT_EQ(target.getString().getLength(), 0);

    Value fromFile("a;b;");
    fromFile.setKind(Value::kText6);
    const Value copy(fromFile);
    EXPECT_EQ(copy.getKind(), Value::kText6);
    EXPECT_EQ(text(copy), "a;b;");
    EXPECT_FALSE(copy.isModified());
}

// Integers are written with semicolons only between them. In reading, each semicolon starts
// another entry, so "4;" gives 4 and 0, and even an empty text gives a single 0. An empty list
// therefore does not come back empty.
TEST(Value, IntListText)
{
    struct Case
    {
        std::vector<int> list;
        const char* text;
    };
    for (const Case& c :
         {Case{{1, 2, 3}, "1;2;3"}, Case{{}, ""}, Case{{-5}, "-5"}, Case{{0, 2147483647}, "0;2147483647"}})
    {
        const Value v(c.list);
        EXPECT_EQ(v.getKind(), Value::kIntList);
        EXPECT_FALSE(v.isModified());
        EXPECT_EQ(text(v), c.text);
    }
    struct Read
    {
        const char* text;
        std::vector<int> list;
    };
    // Entries without digits read as 0, trailing letters are ignored, and a number too large is
    // held at 2147483647.
    for (const Read& r :
         {Read{"1;2;3", {1, 2, 3}}, Read{"", {0}}, Read{"4;", {4, 0}}, Read{"1; 2 ;x", {1, 2, 0}},
          Read{" -3;12ab;+8", {-3, 12, 8}}, Read{";;", {0, 0, 0}}, Read{"99999999999", {2147483647}}})
    {
        Value v(r.text);
        // The 77 must be gone afterwards: reading replaces the list and does not append to it.
        std::vector<int> list{77};
        v.getIntArray(list);
        EXPECT_EQ(list, r.list) << r.text;
    }
}

// Strings are written with a semicolon after each entry, so an empty list ("") differs from a list
// with one empty entry (";"). In reading, the last semicolon may be missing, and blanks around an
// entry are dropped.
TEST(Value, StringListText)
{
    const std::vector<String> ab{String(L"a"), String(L"b")};
    Value v(ab);
    EXPECT_EQ(v.getKind(), Value::kStringList);
    EXPECT_EQ(text(v), "a;b;");
    std::vector<String> list;
    v.getStringArray(list);
    EXPECT_EQ(list, ab);

    const Value empty(std::vector<String>{});
    EXPECT_EQ(text(empty), "");
    list.push_back(String(L"stale"));
    empty.getStringArray(list);
    EXPECT_TRUE(list.empty());

    struct Read
    {
        const char* text;
        std::vector<String> list;
    };
    for (const Read& r : {Read{"a;b", {String(L"a"), String(L"b")}}, Read{";", {String(L"")}},
                          Read{"a;;b", {String(L"a"), String(L""), String(L"b")}},
                          Read{" x ;y", {String(L"x"), String(L"y")}}})
    {
        Value(r.text).getStringArray(list);
        EXPECT_EQ(list, r.list) << r.text;
    }
}

TEST(Value, ListSettersKeepKindAndFlag)
{
    Value v(std::vector<String>{String(L"x")});
    EXPECT_EQ(text(v), "x;");
    EXPECT_FALSE(v.isModified());
    v.setModifiedFlag();
    EXPECT_TRUE(v.isModified());
    // Replacing the entries rewrites the text, including the empty entry in the middle, while the
    // kind and the flag raised earlier stay as they were.
    v.setStringArray({String(L"/music"), String(L""), String(L"/more")});
    EXPECT_EQ(text(v), "/music;;/more;");
    EXPECT_EQ(v.getKind(), Value::kStringList);
    EXPECT_TRUE(v.isModified());
}

} // namespace
