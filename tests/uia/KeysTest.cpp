#include "uia/src/Keys.h"

#include "platform/events/InputEvent.h"

#include <gtest/gtest.h>

#include <map>

using QV::UIA::DETAIL::Keys;

namespace
{

// A layout given as the letters it moves; every other scan code has no letter.
Keys::Layout layoutOf(std::map<int, char> letters)
{
    return [letters](int scancode) -> int32_t
    {
        auto it = letters.find(scancode);
        return it == letters.end() ? 0 : int32_t(it->second);
    };
}

Keys::Layout usLayout()
{
    std::map<int, char> letters;
    for (int i = 0; i < 26; ++i)
        letters[plat::scan::letter('A') + i] = char('a' + i);
    return layoutOf(letters);
}

struct Built
{
    Keys::Table virtualKeys, scanKeys;
    explicit Built(const Keys::Layout& layout) { Keys::build(layout, virtualKeys, scanKeys); }
    int32_t toUIA(int scancode, int32_t& scanKey) const
    {
        scanKey = scanKeys.reverse[scancode];
        return virtualKeys.reverse[scancode];
    }
};

} // namespace

TEST(Keys, NonLetterKeysTranslateBothWaysInBothTables)
{
    struct Case
    {
        unsigned key;
        int scancode;
    } cases[] = {
        {1, plat::scan::eEscape},         {2, plat::scan::eGrave},  {5, plat::scan::eBackspace},
        {13, plat::scan::eReturn},        {19, plat::scan::eSpace}, {21, plat::scan::eDelete},
        {25, plat::scan::ePageDown},      {48, plat::scan::digit(0)},     {57, plat::scan::digit(9)},
        {128, plat::scan::eNumLockClear}, {129, plat::scan::eUp},   {132, plat::scan::eRight},
        {144, plat::scan::keypadDigit(0)},         {153, plat::scan::keypadDigit(9)}, {159, plat::scan::eKeypadEnter},
        {160, plat::scan::eKeypadEquals},    {161, plat::scan::function(1)},   {172, plat::scan::function(12)},
    };
    Built built(usLayout());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        int32_t scanKey;
        EXPECT_EQ(built.toUIA(c.scancode, scanKey), int32_t(c.key));
        EXPECT_EQ(scanKey, int32_t(c.key));
        EXPECT_EQ(built.virtualKeys.forward[c.key], int32_t(c.scancode));
        EXPECT_EQ(built.scanKeys.forward[c.key], int32_t(c.scancode));
    }
    // Keys the mapping layer names but the keyboard table leaves out.
    for (unsigned key : {9u, 14u, 18u, 20u})
        EXPECT_EQ(built.virtualKeys.forward[key], -1) << key;
}

TEST(Keys, LettersFollowTheLayoutWhileScanCodesKeepUSPositions)
{
    int32_t scanKey;
    {
        Built none(Keys::Layout{});
        EXPECT_EQ(none.toUIA(plat::scan::letter('A'), scanKey), -1);
        EXPECT_EQ(scanKey, 'A');
    }
    {
        Built us(usLayout());
        EXPECT_EQ(us.toUIA(plat::scan::letter('A'), scanKey), 'A');
        EXPECT_EQ(scanKey, 'A');
    }
    {
        // A and Q swapped, as on a French keyboard.
        Built azerty(layoutOf({{plat::scan::letter('Q'), 'a'}, {plat::scan::letter('A'), 'q'}}));
        EXPECT_EQ(azerty.toUIA(plat::scan::letter('Q'), scanKey), 'A');
        EXPECT_EQ(scanKey, 'Q');
        EXPECT_EQ(azerty.toUIA(plat::scan::letter('A'), scanKey), 'Q');
        EXPECT_EQ(scanKey, 'A');
        EXPECT_EQ(azerty.virtualKeys.forward['A'], plat::scan::letter('Q'));
    }
}

TEST(Keys, LayoutLettersOnDigitAndPunctuationKeys)
{
    Built built(layoutOf({{plat::scan::digit(0), 'z'}, {plat::scan::eSemicolon, 'm'}}));
    int32_t scanKey;
    // The digit keeps its key; the letter keeps its forward entry.
    EXPECT_EQ(built.virtualKeys.forward['Z'], plat::scan::digit(0));
    EXPECT_EQ(built.toUIA(plat::scan::digit(0), scanKey), '0');
    // The letter replaces the punctuation key's reverse entry only.
    EXPECT_EQ(built.toUIA(plat::scan::eSemicolon, scanKey), 'M');
    EXPECT_EQ(scanKey, 10);
    EXPECT_EQ(built.virtualKeys.forward[10], plat::scan::eSemicolon);
}

TEST(Keys, FirstScanCodeGivingALetterWins)
{
    Built built(layoutOf({{plat::scan::letter('B'), 'x'}, {plat::scan::letter('C'), 'x'}}));
    int32_t scanKey;
    EXPECT_EQ(built.virtualKeys.forward['X'], plat::scan::letter('B'));
    EXPECT_EQ(built.toUIA(plat::scan::letter('C'), scanKey), -1);
    EXPECT_EQ(scanKey, 'C');
}

TEST(Keys, InitBuildsFromTheVideoDriversLayoutOnce)
{
    ASSERT_TRUE(Keys::init());
    int32_t scanKey;
    int32_t a = Keys::scancodeToUIA(plat::scan::letter('A'), scanKey);
    EXPECT_EQ(scanKey, 'A');
    // The headless video driver's layout is a US one.
    EXPECT_EQ(a, 'A');
    EXPECT_EQ(Keys::UIAToScancode('A'), plat::scan::letter('A'));
    EXPECT_EQ(Keys::UIAToScancode(9), -1);
    ASSERT_TRUE(Keys::init());
    EXPECT_EQ(Keys::scancodeToUIA(plat::scan::letter('A'), scanKey), a);
}
