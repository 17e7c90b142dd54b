// The cursor service without a display: theme numbers, bitmap rows, and nothing shown.
#include "platform/cursor/Cursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(PlatformCursor, ThemeNumbersAndBitsForSDL)
{
    const int cases[][2] = {{0, SDL_SYSTEM_CURSOR_ARROW},     {4, SDL_SYSTEM_CURSOR_IBEAM},
                            {5, SDL_SYSTEM_CURSOR_CROSSHAIR}, {7, SDL_SYSTEM_CURSOR_WAIT},
                            {10, SDL_SYSTEM_CURSOR_HAND},     {17, SDL_SYSTEM_CURSOR_SIZEWE},
                            {18, SDL_SYSTEM_CURSOR_NO},       {21, SDL_SYSTEM_CURSOR_SIZENS}};
    for (const auto& [theme, sdl] : cases)
        EXPECT_EQ(plat::Cursor::systemCursorFor(theme), sdl) << theme;

    uint16_t rows[16] = {0x8001, 0x1234};
    uint8_t bits[32];
    plat::Cursor::toSdlBits(rows, bits);
    EXPECT_EQ(bits[0], 0x80);
    EXPECT_EQ(bits[1], 0x01);
    EXPECT_EQ(bits[2], 0x12);
    EXPECT_EQ(bits[3], 0x34);

    // Without a running video system nothing is shown and nothing breaks.
    EXPECT_FALSE(plat::Cursor::setThemeCursor(4));
    EXPECT_FALSE(plat::Cursor::warpPointer(10, 10));
}

