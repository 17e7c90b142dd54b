/*
 * Checks String from its storage up to its text functions, along with the narrow C-string and
 * Pascal-string helpers. A String keeps wide characters in a buffer of its own and makes a UTF-8
 * copy when it is converted to const char*; that copy is cached, and edits that change the text
 * must drop it. Several tests therefore compare pointers as well as texts. Many of the others run
 * a table of cases through one call, with inputs placed right at the limits of a rule.
 */
#include "foundation/String.h"
#include "tests/support/StringText.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Copies by length and not up to a terminator, so a wrong getLength shows up in the comparison.
std::wstring wide(const String& s)
{
    return std::wstring(s.getBuffer(), static_cast<size_t>(s.getLength()));
}

// formatV takes a va_list, so this builds one from ordinary arguments and closes it again before
// returning the result.
bool formatVWith(String& s, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = s.formatV(format, args);
    va_end(args);
    return ok;
}

// The capacity is the first power of two strictly above length + 1. Length 6 needs 7 units and
// gets 8; length 7 needs exactly 8 and already moves up to 16.
TEST(StringStorage, CapacityIsPowerOfTwoAboveLengthPlusTerminator)
{
    struct Case
    {
        int length;
        int capacity;
    };
    for (const Case c : {Case{0, 2}, Case{1, 4}, Case{6, 8}, Case{7, 16}, Case{15, 32}, Case{100, 128}})
    {
        String s;
        EXPECT_TRUE(s.reserve(c.length, false));
        EXPECT_EQ(s.getCapacity(), c.capacity) << "length " << c.length;
        // This function takes the count with the terminator included, hence the + 1.
        EXPECT_EQ(s.getAllocSizeFromMinLength(c.length + 1), c.capacity);
    }
    String s;
    EXPECT_EQ(s.getAllocSizeFromMinLength(0), 0);
    EXPECT_EQ(s.getAllocSizeFromMinLength(-5), 0);
    // A length above the limit is refused before anything is allocated, so the capacity stays 0.
    EXPECT_FALSE(s.reserve(String::kMaxLength + 1, false));
    EXPECT_EQ(s.getCapacity(), 0);
}

// The buffer shrinks only when length + 1 falls below a quarter of the capacity, so small cuts
// don't reallocate. Filling 40 characters gives 64 units; 15 characters use 16, exactly a quarter,
// and stay; 14 use 15, and the buffer drops to 16.
TEST(StringStorage, ShrinksOnlyBelowAQuarter)
{
    String s;
    s.fill(40, L'x');
    ASSERT_EQ(s.getCapacity(), 64);
    s.cutRight(25); // 15 characters: 16 / 64 is exactly a quarter
    EXPECT_EQ(s.getCapacity(), 64);
    s.cutRight(1); // 14 characters
    EXPECT_EQ(s.getCapacity(), 16);
    EXPECT_EQ(wide(s), std::wstring(14, L'x'));
    EXPECT_EQ(s.getBuffer()[14], 0);
}

// Two kinds of empty exist. A default String owns no buffer and points at the shared s_nZero,
// while one built from an empty or null wide text owns a buffer of 2. Code that tests for
// emptiness should look at the length, not the capacity.
TEST(StringStorage, EmptyForms)
{
    String none;
    EXPECT_EQ(none.getLength(), 0);
    EXPECT_EQ(none.getCapacity(), 0);
    EXPECT_EQ(none.getBuffer(), &String::s_nZero);
    // The narrow conversion of an unallocated String yields the same shared zero, seen as chars.
    EXPECT_EQ(static_cast<const char*>(none), reinterpret_cast<const char*>(&String::s_nZero));

    for (const wchar_t* text : {L"", static_cast<const wchar_t*>(nullptr)})
    {
        String s(text);
        EXPECT_EQ(s.getLength(), 0);
        EXPECT_EQ(s.getCapacity(), 2);
        EXPECT_EQ(s.getBuffer()[0], 0);
    }
    String fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(testsupport::narrow(fromNull), "");

    String copyOfNone(none);
    EXPECT_EQ(copyOfNone.getCapacity(), 0);
}

// Unlike reserve, alloc takes the capacity as given, terminator included, without rounding it up.
// The second argument says whether the text is kept.
TEST(StringStorage, AllocIsExactAndKeepsTheTextTerminated)
{
    String s(L"abcdefg");
    EXPECT_TRUE(s.alloc(20, true));
    EXPECT_EQ(s.getCapacity(), 20);
    EXPECT_EQ(wide(s), L"abcdefg");
    // Three units hold two characters and the terminator, so "abcdefg" is cut to "ab".
    EXPECT_TRUE(s.alloc(3, true));
    EXPECT_EQ(s.getCapacity(), 3);
    EXPECT_EQ(wide(s), L"ab");
    EXPECT_EQ(s.getBuffer()[2], 0);
    EXPECT_TRUE(s.alloc(8, false));
    EXPECT_EQ(s.getLength(), 0);
    EXPECT_EQ(testsupport::narrow(s), "");
    // A capacity of 0 releases the buffer even though the text was to be kept.
    EXPECT_TRUE(s.alloc(0, true));
    EXPECT_EQ(s.getCapacity(), 0);
    EXPECT_EQ(s.getLength(), 0);

    String t(L"abc");
    const char* narrowCopy = t;
    t.deAlloc();
    EXPECT_EQ(t.getCapacity(), 0);
    EXPECT_EQ(t.getLength(), 0);
    EXPECT_STREQ(narrowCopy, "abc"); // the narrow copy is deAllocCStr's business
    t.deAllocCStr();
    EXPECT_TRUE(t.allocCStr(10));
}

// The constructor for 16-bit units turns each unit into one character up to the zero, and takes
// null as an empty text.
TEST(StringText, WideAndUtf16Construction)
{
    const unsigned short twoUnits[] = {0x41, 0x42, 0};
    EXPECT_EQ(String(twoUnits).getLength(), 2);

    // A surrogate pair stays two characters and becomes one UTF-8 sequence.
    const unsigned short note[] = {0xD83C, 0xDFB5, 0};
    String s(note);
    EXPECT_EQ(s.getLength(), 2);
    // The pair D83C DFB5 stands for U+1F3B5, whose UTF-8 form has four bytes.
    EXPECT_EQ(testsupport::narrow(s), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(String(static_cast<const unsigned short*>(nullptr)).getLength(), 0);
}

TEST(StringText, Utf8RoundTrip)
{
    const std::string text = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5 x";
    String s(text.c_str());
    EXPECT_EQ(s.getLength(), 11);
    EXPECT_EQ(s[3], 0xE9);
    EXPECT_EQ(s[5], 0x65E5);
    EXPECT_EQ(s[8], 0x1F3B5);
    EXPECT_EQ(testsupport::narrow(s), text);
    // strlen receives the narrow copy through the implicit conversion, so it counts bytes and not
    // characters.
    EXPECT_EQ(std::strlen(s), text.size());
}

// The inputs cover sequences cut short, overlong forms (C0 AF, E0 80 AF), an encoded surrogate (ED
// A0 80), a value above 0x10FFFF (F4 90 80 80) and stray bytes. Each byte becomes the character of
// the same value, so the length equals the byte count.
TEST(StringText, InvalidUtf8TakesEachByteAsOneCharacter)
{
    for (const std::string bytes : {"\xC3", "ab\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                    "\xF4\x90\x80\x80", "\x80 stray", "caf\xE9", "\xFF\xFE", "\xE6\x97"})
    {
        String s(bytes.c_str());
        ASSERT_EQ(s.getLength(), static_cast<int>(bytes.size())) << bytes;
        // The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise
        // compare as a negative number.
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(s[static_cast<int>(i)], static_cast<unsigned char>(bytes[i]));
    }
    // Latin-1 text comes out as its UTF-8 form.
    EXPECT_EQ(testsupport::narrow(String("caf\xE9")), "caf\xC3\xA9");
}

TEST(StringText, CharactersWithoutUtf8FormBecomeQuestionMarks)
{
    // A high and a low surrogate in a row are one code point; alone, each has no UTF-8 form.
    String s;
    // The two halves are appended separately, and the conversion still joins them because it looks
    // at the finished text. D800 DC00 gives U+10000, which is F0 90 80 80.
    s += L'a';
    s += static_cast<wchar_t>(0xD800);
    s += static_cast<wchar_t>(0xDC00);
    EXPECT_EQ(testsupport::narrow(s), "a\xF0\x90\x80\x80");
    String t;
    // The low surrogate comes first and the high one last, so they cannot pair up. Between them
    // stand a value above the Unicode range and a negative one; each of the four becomes one
    // question mark.
    t += static_cast<wchar_t>(0xDC00);
    t += static_cast<wchar_t>(0x110000);
    t += static_cast<wchar_t>(-1);
    t += static_cast<wchar_t>(0xD800);
    EXPECT_EQ(testsupport::narrow(t), "????");
}

// Equal pointers prove that the cached copy was reused. After a real change only the text is
// compared, since the new copy may land at any address.
TEST(StringText, NarrowCopyIsCachedUntilTheTextChanges)
{
    String s(L"abc");
    const char* first = s;
    EXPECT_EQ(static_cast<const char*>(s), first);
    s += String(); // appending nothing changes nothing
    EXPECT_EQ(static_cast<const char*>(s), first);
    // From here on, first is not used again: the change makes the copy it points to stale.
    s += L'd';
    EXPECT_EQ(testsupport::narrow(s), "abcd");
    s.toUpper();
    EXPECT_EQ(testsupport::narrow(s), "ABCD");
    s.cutLeft(1);
    EXPECT_EQ(testsupport::narrow(s), "BCD");
    s.format(L"%d", 5);
    EXPECT_EQ(testsupport::narrow(s), "5");
}

// The source of an assignment may lie inside the target's own storage, so the old buffer must not
// be freed or overwritten before the source has been read.
TEST(StringText, AssignmentFromItself)
{
    String s(L"abc");
    const String& alias = s;
    s = alias;
    EXPECT_EQ(wide(s), L"abc");
    s = s.getBuffer() + 1; // its own characters
    EXPECT_EQ(wide(s), L"bc");
    // Here the source is the cached narrow copy, which the assignment itself makes stale.
    s = static_cast<const char*>(s);
    EXPECT_EQ(wide(s), L"bc");
    // Appending a String to itself must use the length from before the append; the source grows
    // while it is being copied.
    s += s;
    EXPECT_EQ(wide(s), L"bcbc");

    String big;
    big.fill(100, L'y');
    // Filling 100 characters gives 128 units. The two left need only 3, far below a quarter, so
    // the buffer is replaced while the source still points into the old one.
    big = big.getBuffer() + 98; // shrinking reallocation must not lose the source
    EXPECT_EQ(wide(big), L"yy");
}

// Changing the copy b leaves a as it was. The moved-from strings are not read afterwards, so
// nothing is promised here about what they hold.
TEST(StringText, CopyAndMoveAreDeep)
{
    String a(L"text");
    String b(a);
    b += L'!';
    EXPECT_EQ(wide(a), L"text");
    String c(std::move(b));
    EXPECT_EQ(wide(c), L"text!");
    a = std::move(c);
    EXPECT_EQ(testsupport::narrow(a), "text!");
    EXPECT_EQ(wide(String(L"ab") + String("cd")), L"abcd");
    // mid takes a start and a count. A count past the end is clipped, as in mid(4, 10) on six
    // characters, and a start past the end gives an empty text.
    EXPECT_EQ(wide(String(L"abcdef").mid(2, 3)), L"cde");
    EXPECT_EQ(wide(String(L"abcdef").mid(4, 10)), L"ef");
    EXPECT_EQ(String(L"abcdef").mid(7, 1).getLength(), 0);
}

TEST(StringFormat, NumericConversions)
{
    struct Case
    {
        std::wstring expected;
        String actual;
    };
    // Starts from a String that already has text, so leftovers would show in the result, above all
    // for the empty and null formats, which must clear it.
    auto make = [](auto... args)
    {
        String s(L"old text");
        s.format(args...);
        return s;
    };
    // Wide and narrow formats both occur, and %s takes a narrow UTF-8 argument even in a wide
    // format. In %.40d the minus sign is not counted as a digit, so -123 gets 37 zeros.
    const Case cases[] = {
        {L"3:07", make(L"%d:%02d", 3, 7)},
        {L"%", make(L"%%")},
        {L"+3.1 dB", make(L"%+.1f dB", 3.14159)},
        {L"12.3 MB", make(L"%1.1f MB", 12.345)},
        {L"Page #4", make(L"Page #%d", 4)},
        {L"5;       1.500000;", make(L"%i;%15f;", 5, 1.5)},
        {L"0x1f", make(L"%#x", 31)},
        {L"9223372036854775807", make(L"%lld", LLONG_MAX)},
        {L"   42", make(L"%*d", 5, 42)},
        {L"-" + std::wstring(37, L'0') + L"123", make(L"%.40d", -123)},
        {L"2.50e+00", make(L"%.2e", 2.5)},
        {L"3 items", make("%d items", 3)},
        {L"x\u00e9y", make(L"x%lsy", L"\u00e9")},
        {L"[\u00e9]", make(L"[%s]", "\xC3\xA9")},
        {L"  c", make(L"%3c", L'c')},
        {L"", make(L"")},
        {L"", make(static_cast<const wchar_t*>(nullptr))},
        {L"", make(static_cast<const char*>(nullptr))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wide(c.actual), c.expected);
}

// These results are far longer than their formats, so a buffer sized from the format text alone
// would cut them.
TEST(StringFormat, LongNumbersFitTheEstimate)
{
    String s;
    s.format(L"%f", 1e308);
    // 1e308 has 309 digits before the point; with the point and six decimals that makes 316.
    EXPECT_EQ(s.getLength(), 316);
    s.format(L"%.300e|%d", 1.0, 7);
    // "1." with 300 decimals and "e+00" makes 306 characters, and "|7" adds 2. Finding the 7 at
    // the end shows that the tail was not cut off.
    EXPECT_EQ(s.getLength(), 306 + 2);
    EXPECT_EQ(s[s.getLength() - 1], L'7');
    s.format(L"%-200d|", 1);
    EXPECT_EQ(s.getLength(), 201);
}

TEST(StringFormat, FormatVFailuresLeaveAKnownState)
{
    String s(L"keep");
    // formatV refuses a null format and keeps the text, whereas format clears the text for a null
    // format.
    EXPECT_FALSE(formatVWith(s, nullptr));
    EXPECT_EQ(wide(s), L"keep");
    EXPECT_TRUE(formatVWith(s, L""));
    EXPECT_EQ(s.getLength(), 0);
    // A narrow argument that is not UTF-8 cannot be converted.
    EXPECT_FALSE(formatVWith(s, L"%s", "\xFF"));
    EXPECT_EQ(s.getLength(), 0);
}

// The room set aside for formatting is given back afterwards: "5" and its terminator need 2 units,
// which by the rule for reserve means a capacity of 4.
TEST(StringFormat, ShortResultShrinksTheEstimatedBuffer)
{
    String s;
    s.format(L"%d", 5);
    EXPECT_EQ(wide(s), L"5");
    EXPECT_EQ(s.getCapacity(), 4);
}

// The format lies in the buffer that receives the result, so it has to be read to the end before
// that buffer is overwritten.
TEST(StringFormat, OwnTextAsFormat)
{
    String s(L"n=%d");
    s.format(s.getBuffer(), 12);
    EXPECT_EQ(wide(s), L"n=12");
}

TEST(StringFormat, TemplateText)
{
    String s;
    s.format(boost::wformat(L"Storing ContentList to %1%.") % L"/music/list.xml");
    EXPECT_EQ(wide(s), L"Storing ContentList to /music/list.xml.");
    // The second placeholder has no argument, for which boost throws when the text is built. No
    // exception gets out of format; the String is left empty.
    s.format(boost::wformat(L"%1% of %2%") % 3);
    EXPECT_EQ(s.getLength(), 0);
}

// For find, index is the first place where a match may start. For findLast it is the last
// character a match may cover: in "aab", "ab" covers 1 and 2, so index 2 finds it and index 1 does
// not. An index of -1 means the end for findLast but finds nothing with find. An empty needle or
// an index at the length gives -1 both ways.
TEST(StringSearch, FindAndFindLast)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* needle;
        int index;
        bool caseSensitive;
        int find;
        int findLast;
    };
    // The "aaab" rows need a search that steps back after a partial match: "aab" fails at 0 only
    // on its third character and then matches at 1.
    const Case cases[] = {
        {L"aab", L"ab", 0, true, 1, -1},
        {L"aab", L"ab", 2, true, -1, 1},
        {L"aab", L"ab", 1, true, 1, -1},
        {L"Aabcd", L"AB", 0, false, 1, -1},
        {L"Aabcd", L"AB", 0, true, -1, -1},
        {L"abca", L"a", -1, true, -1, 3},
        {L"abcbc", L"bc", 1, true, 1, -1},
        {L"abcbc", L"bc", 2, true, 3, 1},
        {L"abcbc", L"bc", 4, true, -1, 3},
        {L"abc", L"", 0, true, -1, -1},
        {L"abc", L"a", 3, true, -1, -1},
        {L"", L"a", 0, true, -1, -1},
        {L"aaab", L"aab", 0, true, 1, -1},
        {L"aaab", L"aab", 3, true, -1, 1},
        {L"x\u00e9Y", L"\u00c9y", 0, false, 1, -1},
    };
    for (const Case& c : cases)
    {
        const String text(c.text);
        EXPECT_EQ(text.find(String(c.needle), c.index, c.caseSensitive), c.find) << c.text << " " << c.index;
        EXPECT_EQ(text.findLast(String(c.needle), c.index, c.caseSensitive), c.findLast)
            << c.text << " " << c.index;
    }
    EXPECT_EQ(String(L"abc").find(String(L"a"), -1), -1);
    EXPECT_EQ(String(L"x\u00e9Y").findLast(String(L"\u00c9y"), -1, false), 1);
    EXPECT_EQ(String(L"abc").find(String()), -1);
}

// match counts equal characters going forward, starting at index in both texts. From index 1,
// "rack0" agrees and gives 5. A negative index or one past the last character gives 0.
TEST(StringSearch, MatchAndEquality)
{
    const String a(L"Track01");
    const String b(L"track02");
    EXPECT_EQ(a.match(b, 0, false), 6);
    EXPECT_EQ(a.match(b, 0, true), 0);
    EXPECT_EQ(a.match(b, 1, true), 5);
    EXPECT_EQ(a.match(b, -1, true), 0);
    EXPECT_EQ(a.match(b, 7, true), 0);
    EXPECT_EQ(String(L"abc").match(String(L"abcdef"), 0), 3);

    // matchReverse counts from the ends, and its index skips that many characters at the end of
    // both texts. Skipping one leaves "song.mp" and "x.mp", which share ".mp", so the last
    // difference is not seen and the result is 3.
    EXPECT_EQ(String(L"song.MP3").matchReverse(String(L"x.mp3"), 0, false), 4);
    EXPECT_EQ(String(L"song.MP3").matchReverse(String(L"x.mp3"), 0, true), 1);
    EXPECT_EQ(String(L"song.mp3").matchReverse(String(L"x.mp4"), 1), 3);
    EXPECT_EQ(String(L"abc").matchReverse(String(L"abc"), -1), 0);
    EXPECT_EQ(String(L"abc").matchReverse(String(L"abc"), 3), 0);

    EXPECT_TRUE(String(L"ABC").isEqual(String(L"abc"), false));
    EXPECT_FALSE(String(L"ABC").isEqual(String(L"abc"), true));
    EXPECT_FALSE(String(L"ab").isEqual(String(L"abc"), false));
    // An unallocated String equals one that owns a buffer with an empty text.
    EXPECT_TRUE(String().isEqual(String(L"")));
    EXPECT_TRUE(String(L"\u00e9t\u00e9").isEqual(String(L"\u00c9T\u00c9"), false));
    EXPECT_TRUE(String(L"abc") == "abc");
    EXPECT_TRUE(String(L"abc") != L"abd");
}

// Characters compare by their numeric value, so capitals come before small letters and a prefix
// before the longer text.
TEST(StringSearch, OrderingIsOrdinal)
{
    std::vector<String> v{String(L"a"), String(L"B"), String(L"AB"), String(L"A"), String()};
    std::sort(v.begin(), v.end());
    std::vector<std::wstring> sorted;
    for (const String& s : v)
        sorted.push_back(wide(s));
    EXPECT_EQ(sorted, (std::vector<std::wstring>{L"", L"A", L"AB", L"B", L"a"}));
    // Characters compare as signed numbers, so -5 sorts before 1.
    String negative;
    negative += static_cast<wchar_t>(-5);
    EXPECT_TRUE(negative < String(L"\x01"));
    // Must be false for equal texts, since std::sort relies on a strict ordering.
    EXPECT_FALSE(String(L"A") < String(L"A"));
}

// trimLeft and trimRight with a number keep that many characters at the named end, while cutLeft
// and cutRight remove them: on "abc", trimLeft(2) gives "ab" and cutLeft(2) gives "c". Negative
// counts change nothing, and cutting more than there is empties the text.
TEST(StringEdit, TrimAndCut)
{
    struct Case
    {
        const wchar_t* text;
        void (*op)(String&);
        const wchar_t* expected;
    };
    // Plain trim removes the control characters 0x1C and 0x1F as well as blanks, but leaves
    // no-break spaces alone.
    const Case cases[] = {
        {L" \tx \r\n", [](String& s) { s.trim(); }, L"x"},
        {L"\x1c\x1f", [](String& s) { s.trim(); }, L""},
        {L"\u00a0x\u00a0", [](String& s) { s.trim(); }, L"\u00a0x\u00a0"},
        {L"  a b  ", [](String& s) { s.trim(); }, L"a b"},
        {L"abc", [](String& s) { s.trimLeft(0); }, L""},
        {L"abc", [](String& s) { s.trimRight(0); }, L""},
        {L"abc", [](String& s) { s.trimLeft(2); }, L"ab"},
        {L"abc", [](String& s) { s.trimRight(2); }, L"bc"},
        {L"abc", [](String& s) { s.trimLeft(3); }, L"abc"},
        {L"abc", [](String& s) { s.trimRight(-1); }, L"abc"},
        {L"abc", [](String& s) { s.cutLeft(0); }, L"abc"},
        {L"abc", [](String& s) { s.cutLeft(2); }, L"c"},
        {L"abc", [](String& s) { s.cutLeft(9); }, L""},
        {L"abc", [](String& s) { s.cutRight(5); }, L""},
        {L"abc", [](String& s) { s.cutRight(1); }, L"ab"},
        {L"abc", [](String& s) { s.cutRight(-1); }, L"abc"},
        {L"abc", [](String& s) { s.fill(3, L'z'); }, L"zzz"},
        {L"abc", [](String& s) { s.fill(0, L'z'); }, L""},
        {L"\u00e9a1", [](String& s) { s.toUpper(); }, L"\u00c9A1"},
        {L"\u00c9A1", [](String& s) { s.toLower(); }, L"\u00e9a1"},
    };
    for (const Case& c : cases)
    {
        String s(c.text);
        c.op(s);
        EXPECT_EQ(wide(s), c.expected) << "from " << String(c.text).operator const char*();
        // The terminator must move with the new end, since getBuffer hands out the raw characters.
        EXPECT_EQ(s.getBuffer()[s.getLength()], 0);
    }
}

// The text has no outer blanks and is already upper case, so neither call alters a character and
// pointers handed out earlier stay good.
TEST(StringEdit, TrimKeepsTheNarrowCopyWhenNothingChanges)
{
    String s(L"ABC 1");
    const char* copy = s;
    s.trim();
    s.toUpper();
    EXPECT_EQ(static_cast<const char*>(s), copy);
}

// Leading blanks and one sign are taken, and reading stops at the first character that is not a
// digit. A value one above INT_MAX comes out as INT_MIN; it is not held at INT_MAX.
TEST(StringEdit, CStrToI)
{
    struct Case
    {
        const wchar_t* text;
        int value;
    };
    for (const Case c :
         {Case{L"  -42x", -42}, Case{L"+7", 7}, Case{L"\t\n19", 19}, Case{L"abc", 0}, Case{L"", 0},
          Case{L"-", 0}, Case{L"2147483647", INT_MAX}, Case{L"2147483648", INT_MIN}})
        EXPECT_EQ(String::_cstrtoi(c.text), c.value) << c.text;
    EXPECT_EQ(String::_cstrtoi(nullptr), 0);
}

TEST(NarrowHelpers, CaseInsensitiveCompareAndCaseChange)
{
    EXPECT_EQ(QV::GP::cstrcmpc("abc", "ABC", false), 0);
    EXPECT_LT(QV::GP::cstrcmpc("abc", "ABD", false), 0);
    EXPECT_GT(QV::GP::cstrcmpc("abcd", "ABC", false), 0);
    EXPECT_NE(QV::GP::cstrcmpc("abc", "ABC", true), 0);
    // Bytes of UTF-8 sequences compare as signed chars and are never case-mapped.
    EXPECT_LT(QV::GP::cstrcmpc("\xC3\xA9", "a", false), 0);

    // An array and not a pointer to a literal, because both functions change the text in place.
    char text[] = "Mix \xC3\xA9t\xC3\xA9 01";
    QV::GP::cstrupr(text);
    EXPECT_STREQ(text, "MIX \xC3\xA9T\xC3\xA9 01");
    QV::GP::cstrlwr(text);
    EXPECT_STREQ(text, "mix \xC3\xA9t\xC3\xA9 01");
}

// The first byte holds the length, so 255 characters are the limit and the buffer needs 256 bytes.
// The overload for C strings stops at 254, the one for std::string at 255.
TEST(NarrowHelpers, PascalStrings)
{
    unsigned char buffer[256];
    const std::string longText(300, 'x');
    QV::GP::setPascalString(buffer, longText.c_str());
    EXPECT_EQ(buffer[0], 254);
    QV::GP::setPascalString(buffer, longText);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(QV::GP::makeString(buffer), std::string(255, 'x'));
    QV::GP::setPascalString(buffer, "abc");
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(QV::GP::makeString(buffer), "abc");
    EXPECT_EQ(QV::GP::makeString(nullptr), "");
    buffer[0] = 0;
    EXPECT_EQ(QV::GP::makeString(buffer), "");
}

} // namespace
