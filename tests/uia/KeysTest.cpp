#include "uia/src/Keys.h"

#include <SDL.h>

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
        return it == letters.end() ? SDLK_UNKNOWN : int32_t(it->second);
    };
}

Keys::Layout usLayout()
{
    std::map<int, char> letters;
    for (int i = 0; i < 26; ++i)
        letters[SDL_SCANCODE_A + i] = char('a' + i);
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
        SDL_Scancode scancode;
    } cases[] = {
        {1, SDL_SCANCODE_ESCAPE},         {2, SDL_SCANCODE_GRAVE},  {5, SDL_SCANCODE_BACKSPACE},
        {13, SDL_SCANCODE_RETURN},        {19, SDL_SCANCODE_SPACE}, {21, SDL_SCANCODE_DELETE},
        {25, SDL_SCANCODE_PAGEDOWN},      {48, SDL_SCANCODE_0},     {57, SDL_SCANCODE_9},
        {128, SDL_SCANCODE_NUMLOCKCLEAR}, {129, SDL_SCANCODE_UP},   {132, SDL_SCANCODE_RIGHT},
        {144, SDL_SCANCODE_KP_0},         {153, SDL_SCANCODE_KP_9}, {159, SDL_SCANCODE_KP_ENTER},
        {160, SDL_SCANCODE_KP_EQUALS},    {161, SDL_SCANCODE_F1},   {172, SDL_SCANCODE_F12},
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
        EXPECT_EQ(none.toUIA(SDL_SCANCODE_A, scanKey), -1);
        EXPECT_EQ(scanKey, 'A');
    }
    {
        Built us(usLayout());
        EXPECT_EQ(us.toUIA(SDL_SCANCODE_A, scanKey), 'A');
        EXPECT_EQ(scanKey, 'A');
    }
    {
        // A and Q swapped, as on a French keyboard.
        Built azerty(layoutOf({{SDL_SCANCODE_Q, 'a'}, {SDL_SCANCODE_A, 'q'}}));
        EXPECT_EQ(azerty.toUIA(SDL_SCANCODE_Q, scanKey), 'A');
        EXPECT_EQ(scanKey, 'Q');
        EXPECT_EQ(azerty.toUIA(SDL_SCANCODE_A, scanKey), 'Q');
        EXPECT_EQ(scanKey, 'A');
        EXPECT_EQ(azerty.virtualKeys.forward['A'], SDL_SCANCODE_Q);
    }
}

TEST(Keys, LayoutLettersOnDigitAndPunctuationKeys)
{
    Built built(layoutOf({{SDL_SCANCODE_0, 'z'}, {SDL_SCANCODE_SEMICOLON, 'm'}}));
    int32_t scanKey;
    // The digit keeps its key; the letter keeps its forward entry.
    EXPECT_EQ(built.virtualKeys.forward['Z'], SDL_SCANCODE_0);
    EXPECT_EQ(built.toUIA(SDL_SCANCODE_0, scanKey), '0');
    // The letter replaces the punctuation key's reverse entry only.
    EXPECT_EQ(built.toUIA(SDL_SCANCODE_SEMICOLON, scanKey), 'M');
    EXPECT_EQ(scanKey, 10);
    EXPECT_EQ(built.virtualKeys.forward[10], SDL_SCANCODE_SEMICOLON);
}

TEST(Keys, FirstScanCodeGivingALetterWins)
{
    Built built(layoutOf({{SDL_SCANCODE_B, 'x'}, {SDL_SCANCODE_C, 'x'}}));
    int32_t scanKey;
    EXPECT_EQ(built.virtualKeys.forward['X'], SDL_SCANCODE_B);
    EXPECT_EQ(built.toUIA(SDL_SCANCODE_C, scanKey), -1);
    EXPECT_EQ(scanKey, 'C');
}

TEST(Keys, InitBuildsFromTheVideoDriversLayoutOnce)
{
    ASSERT_TRUE(Keys::init());
    int32_t scanKey;
    int32_t a = Keys::scancodeToUIA(SDL_SCANCODE_A, scanKey);
    EXPECT_EQ(scanKey, 'A');
    // SDL's default layout (the headless driver's) is a US one.
    EXPECT_EQ(a, 'A');
    EXPECT_EQ(Keys::UIAToScancode('A'), SDL_SCANCODE_A);
    EXPECT_EQ(Keys::UIAToScancode(9), -1);
    ASSERT_TRUE(Keys::init());
    EXPECT_EQ(Keys::scancodeToUIA(SDL_SCANCODE_A, scanKey), a);
}
