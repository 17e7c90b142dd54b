// Typed values and the Base64 form of byte blocks.
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <vector>

using QV::XML::Atom;
using QV::XML::Document;

namespace
{

// The atom owns its text, so later changes to the caller's array do not show. A fresh atom returns
// null from get() but an empty string from getString(); after set(nullptr), get() returns an empty
// string as well.
TEST(Atom, TextIsCopied)
{
    Atom atom;
    EXPECT_EQ(atom.get(), nullptr);
    EXPECT_EQ(atom.getString(), "");
    char text[] = "abc";
    atom.set(text);
    text[0] = 'x';
    EXPECT_STREQ(atom.get(), "abc");
    atom.set(nullptr);
    EXPECT_STREQ(atom.get(), "");
    // The copy is taken while the text is empty, so the later setString() shows whether the two
    // atoms share storage.
    Atom copy = atom;
    atom.setString("other");
    EXPECT_STREQ(copy.get(), "");
}

TEST(Atom, NumbersAreWrittenInTheirFixedForms)
{
    Atom atom;
    atom.setFloat(1.5f);
    // Six decimals, padded with blanks to at least 9 characters for a float and 15 for a double.
    // The width is only a minimum: 123456789.125000 takes 16 characters and is written in full.
    EXPECT_STREQ(atom.get(), " 1.500000");
    EXPECT_FLOAT_EQ(atom.getFloat(), 1.5f);
    atom.setDouble(-2.25);
    EXPECT_STREQ(atom.get(), "      -2.250000");
    EXPECT_DOUBLE_EQ(atom.getDouble(), -2.25);
    atom.setDouble(123456789.125);
    EXPECT_STREQ(atom.get(), "123456789.125000");
    atom.setInt(-7);
    EXPECT_STREQ(atom.get(), "-7");
    EXPECT_EQ(atom.getInt(), -7);
    // The largest 32-bit value lies above INT32_MAX, so a path through a signed int would change
    // it.
    atom.setUnsigned(4294967295u);
    EXPECT_EQ(atom.getUnsigned(), 4294967295u);
}

TEST(Atom, NumbersIgnoreTheProcessLocale)
{
    // A locale with a decimal comma must not change what files carry.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // When the locale is not installed, setlocale() returns null and changes nothing; the checks
    // then run under the locale already in force.
    Atom atom;
    atom.setFloat(0.25f);
    EXPECT_STREQ(atom.get(), " 0.250000");
    EXPECT_FLOAT_EQ(atom.getFloat(), 0.25f);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(Atom, ParsingGetters)
{
    struct Case
    {
        const char* text;
        int32_t asInt;
        uint32_t asUnsigned;
        double asDouble;
    };
    // Parsing skips leading blanks and stops at the first character that does not fit, so "12abc"
    // gives 12 and "abc" gives 0. Integers drop the fraction (-3.75 becomes -3) and are held at
    // the limits of their type, which turns a negative number into 0 when read as unsigned.
    const Case cases[] = {
        {"42", 42, 42, 42.0},
        {"  -3.75", -3, 0, -3.75},
        {"+8", 8, 8, 8.0},
        {"12abc", 12, 12, 12.0},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"99999999999", INT32_MAX, UINT32_MAX, 99999999999.0},
        {"-99999999999", INT32_MIN, 0, -99999999999.0},
    };
    for (const Case& c : cases)
    {
        Atom atom;
        atom.set(c.text);
        EXPECT_EQ(atom.getInt(), c.asInt) << c.text;
        EXPECT_EQ(atom.getUnsigned(), c.asUnsigned) << c.text;
        EXPECT_DOUBLE_EQ(atom.getDouble(), c.asDouble) << c.text;
    }
}

TEST(Base64, TrackIdentifierForm)
{
    std::vector<unsigned char> id(256);
    // The factor 7 is odd, so the 256 bytes take each value from 0 to 255 exactly once.
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<unsigned char>(i * 7 + 3);
    Atom atom;
    atom.setBinary(id.data(), static_cast<int>(id.size()));
    const std::string text = atom.getString();
    // 85 groups of three bytes give 340 characters and the one byte left over gives 2 more: 342,
    // with no padding and no line breaks.
    EXPECT_EQ(text.size(), 342u);
    EXPECT_EQ(text.find_first_of("=\n"), std::string::npos);

    std::vector<unsigned char> back(256);
    ASSERT_TRUE(atom.getBinary(back.data(), 256));
    EXPECT_EQ(back, id);
    // A target one byte too small is refused instead of receiving a cut block.
    EXPECT_FALSE(atom.getBinary(back.data(), 255));
}

TEST(Base64, EveryByteCountRoundTrips)
{
    // The counts cover each remainder of a division by three, where the last group has one, two or
    // three bytes.
    for (int count = 1; count <= 70; ++count)
    {
        std::vector<unsigned char> bytes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(255 - i * 13);
        const std::string text = Document::binaryToBase64(bytes.data(), count);
        std::vector<unsigned char> back(static_cast<size_t>(count));
        ASSERT_TRUE(Document::base64ToBinary(text, back.data(), count)) << count;
        EXPECT_EQ(back, bytes) << count;
    }
}

TEST(Base64, GarbageDoesNotDecode)
{
    unsigned char buffer[16];
    // Each text fails for its own reason: nothing to decode, foreign characters, a single
    // character that holds only six bits, and a stray character after or inside otherwise good
    // groups. The buffer has room for them all, so size is not the cause.
    for (const char* text : {"", "!!!!", "A", "QUJD*", "QUJ DA"})
        EXPECT_FALSE(Document::base64ToBinary(text, buffer, sizeof(buffer))) << text;
    // Text that still carries its padding decodes too.
    ASSERT_TRUE(Document::base64ToBinary("QQ==", buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], 'A');
}

} // namespace
