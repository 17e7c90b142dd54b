// Conversions between narrow (UTF-8), UTF-16 and wide text.
#include "qvxml/src/UnicodeStringConverter.h"

#include <xercesc/util/TransService.hpp>

#include <gtest/gtest.h>

#include <memory>

using QV::XML::UnicodeStringConverter;

namespace
{

// Pins down how malformed and valid text crosses between UTF-8, UTF-16 and wide strings. The
// string forms replace what they cannot decode, while the strict UTF-8 array form throws. Each
// test stands alone and shares no state.
TEST(UnicodeStringConverter, MalformedUTF8BecomesReplacementCharacters)
{
    struct Case
    {
        const char* what;
        std::string narrow;
        std::u16string utf16;
    };
    // Each rejected byte yields its own U+FFFD: the cut-off E2 82 gives two, and ED A0 80, which
    // would encode U+D800, gives three. C0 AF must not decode to a slash.
    const Case cases[] = {
        {"plain", "abc", u"abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", u"\u00e9\u20ac\U0001F3B5"},
        {"stray continuation byte", "a\x80z", u"a\ufffdz"},
        {"cut short at the end", "a\xE2\x82", u"a\ufffd\ufffd"},
        {"overlong form", "\xC0\xAF", u"\ufffd\ufffd"},
        {"encoded surrogate", "\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},
        {"Latin-1 byte", "caf\xE9", u"caf\ufffd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeStringConverter::narrowToUTF16(c.narrow), c.utf16) << c.what;
}

TEST(UnicodeStringConverter, UTF16ToNarrowJoinsPairsAndReplacesLoneSurrogates)
{
    EXPECT_EQ(UnicodeStringConverter::utf16ToNarrow(u"\u00e9\U0001F3B5"), "\xC3\xA9\xF0\x9F\x8E\xB5");
    // The lone surrogate is built from its number because a u"" literal cannot name one; the x
    // after it must survive.
    EXPECT_EQ(UnicodeStringConverter::utf16ToNarrow(std::u16string(1, char16_t(0xD800)) + u"x"),
              "\xEF\xBF\xBDx");
}

TEST(UnicodeStringConverter, ArrayFormsOwnTheirResult)
{
    EXPECT_EQ(UnicodeStringConverter::fromUTF16ToChar(nullptr), nullptr);
    EXPECT_EQ(UnicodeStringConverter::fromCharToUTF16(nullptr), nullptr);
    EXPECT_EQ(UnicodeStringConverter::fromUTF8ToUTF16(nullptr), nullptr);

    // The caller owns the array, and unique_ptr<char[]> releases it with delete[].
    std::unique_ptr<char[]> narrow(UnicodeStringConverter::fromUTF16ToChar(u"\u00e9t\u00e9"));
    EXPECT_STREQ(narrow.get(), "\xC3\xA9t\xC3\xA9");
    std::unique_ptr<XMLCh[]> utf16(UnicodeStringConverter::fromCharToUTF16("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(std::u16string(utf16.get()), u"\u00e9t\u00e9");
    std::unique_ptr<XMLCh[]> strict(UnicodeStringConverter::fromUTF8ToUTF16("file:///Music/\xC3\xA9.mp3"));
    EXPECT_EQ(std::u16string(strict.get()), u"file:///Music/\u00e9.mp3");
}

TEST(UnicodeStringConverter, StrictUTF8RaisesOnMalformedInput)
{
    // delete[] frees the result should the call fail to throw.
    EXPECT_THROW(delete[] UnicodeStringConverter::fromUTF8ToUTF16("bad \xE9 byte"), xercesc::XMLException);
}

TEST(UnicodeStringConverter, WideTextRoundTripsBeyondTheBasicPlane)
{
    const std::wstring wide = L"A\u00e9\U0001F3B5\U0010FFFF";
    std::u16string utf16;
    UnicodeStringConverter::fromWCharToString16(wide.c_str(), utf16);
    // A and é take one unit each, the other two a surrogate pair each: 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(utf16.size(), 6u);
    // Old content shows that the output is replaced, not appended to.
    std::wstring back = L"old";
    UnicodeStringConverter::fromChar16ToWString(utf16.c_str(), back);
    EXPECT_EQ(back, wide);
    // utf16 still holds six units here, so null input must clear it.
    UnicodeStringConverter::fromWCharToString16(nullptr, utf16);
    EXPECT_TRUE(utf16.empty());
}

} // namespace
