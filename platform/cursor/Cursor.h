// Mouse cursors: the theme cursors by number (SDL's system cursors) and classic one-bit cursor
// records (SDL cursors made from their image and mask), and moving the pointer. SDL shows one cursor
// for all of the program's windows. Main thread only.
#pragma once

#include <cstdint>

namespace plat
{

// A classic cursor: a 16 x 16 one-bit image and mask, each row a 16-bit word in the processor's
// byte order with the leftmost pixel in the top bit, and the hot spot (row, column). Image and mask
// bits: 1 1 black, 0 1 white, 0 0 transparent, 1 0 inverted where the desktop can.
struct CursorRecord
{
    uint16_t data[16];
    uint16_t mask[16];
    int16_t hotV;
    int16_t hotH;
};
static_assert(sizeof(CursorRecord) == 68);

class Cursor
{
public:
    static constexpr int kLastThemeCursor = 22;

    // Theme cursor numbers: 0 arrow, 4 I-beam, 5 cross, 7 watch, 10 pointing hand, 18 not allowed;
    // the others map to the nearest SDL cursor. False when the video system shows no cursors.
    static bool setThemeCursor(int theme);
    // The SDL cursor made from a record is kept until forget(record).
    static bool setCursor(const CursorRecord* record);
    // Releases what was made for a record about to be freed.
    static void forget(const CursorRecord* record);
    // The SDL system cursor a theme cursor maps to (an SDL_SystemCursor value).
    static int systemCursorFor(int theme);
    // The 32 bytes of image and mask rows as SDL takes them (leftmost pixel in the top bit of byte 0).
    static void toSdlBits(const uint16_t rows[16], uint8_t out[32]);

    // Moves the pointer to a position on the screen. False when the video system cannot.
    static bool warpPointer(int x, int y);
    // Where the pointer is on the screen now. False when the video system does not run.
    static bool pointerPosition(int& x, int& y);
    // Releases every SDL cursor made so far (before SDL's video system stops).
    static void releaseAll();
};

} // namespace plat
