/*
 * Shows system or bitmap cursors through SDL and reads or moves the pointer, all only while SDL's
 * video subsystem runs. Cursors are created on first use and kept in two maps, system ones by
 * SDL's number and bitmap ones by the record's address. The maps own them until forget or
 * releaseAll.
 */
#include "platform/cursor/Cursor.h"

#include <SDL.h>

#include <map>

namespace plat
{

namespace
{
std::map<int, SDL_Cursor*> s_systemCursors;
std::map<const CursorRecord*, SDL_Cursor*> s_recordCursors;

bool videoRuns()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

int Cursor::systemCursorFor(int theme)
{
    switch (theme)
    {
    case 4:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case 5:
    case 6: // plus
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 7:
        return SDL_SYSTEM_CURSOR_WAIT;
    case 8: // closed and open hand, counting hands
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return SDL_SYSTEM_CURSOR_HAND;
    case 14: // spinning
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case 15: // resize left, right, left and right
    case 16:
    case 17:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case 18:
        return SDL_SYSTEM_CURSOR_NO;
    case 19: // resize up, down, up and down
    case 20:
    case 21:
        return SDL_SYSTEM_CURSOR_SIZENS;
    default: // arrows, contextual menu, poof
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// SDL takes the leftmost pixel from the top bit of the first byte, so the high byte goes first on
// any machine: 0x8001 becomes 0x80, 0x01.
void Cursor::toSdlBits(const uint16_t rows[16], uint8_t out[32])
{
    for (int i = 0; i < 16; ++i)
    {
        out[2 * i] = static_cast<uint8_t>(rows[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(rows[i] & 0xFF);
    }
}

bool Cursor::setThemeCursor(int theme)
{
    if (!videoRuns())
        return false;
    const int id = systemCursorFor(theme);
    // Themes of one shape share a cursor, as 5 and 6 do. A failed creation leaves null here and is
    // tried again next time.
    SDL_Cursor*& cursor = s_systemCursors[id];
    if (!cursor)
        cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(id));
    if (!cursor)
        return false;
    SDL_SetCursor(cursor);
    return true;
}

bool Cursor::setCursor(const CursorRecord* record)
{
    if (!record || !videoRuns())
        return false;
    // Only the address is compared: after a record's contents change, or its memory is reused, the
    // old cursor is shown until forget is called.
    SDL_Cursor*& cursor = s_recordCursors[record];
    if (!cursor)
    {
        uint8_t data[32], mask[32];
        toSdlBits(record->data, data);
        toSdlBits(record->mask, mask);
        cursor = SDL_CreateCursor(data, mask, 16, 16, record->hotH, record->hotV);
    }
    if (!cursor)
    {
        s_recordCursors.erase(record);
        return false;
    }
    SDL_SetCursor(cursor);
    return true;
}

void Cursor::forget(const CursorRecord* record)
{
    auto it = s_recordCursors.find(record);
    if (it == s_recordCursors.end())
        return;
    if (it->second && videoRuns())
    {
        // The default cursor takes over before the one on screen is freed.
        if (SDL_GetCursor() == it->second)
            SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(it->second);
    }
    s_recordCursors.erase(it);
}

bool Cursor::warpPointer(int x, int y)
{
    return videoRuns() && SDL_WarpMouseGlobal(x, y) == 0;
}

bool Cursor::pointerPosition(int& x, int& y)
{
    // The outputs are zero, not unset, when there is no video.
    x = y = 0;
    if (!videoRuns())
        return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void Cursor::releaseAll()
{
    // Without video the SDL calls are skipped and only the entries are dropped, so no old pointer
    // is used after a later start.
    if (videoRuns())
    {
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (auto& [key, cursor] : s_recordCursors)
            if (cursor)
                SDL_FreeCursor(cursor);
        for (auto& [key, cursor] : s_systemCursors)
            if (cursor)
                SDL_FreeCursor(cursor);
    }
    s_recordCursors.clear();
    s_systemCursors.clear();
}

} // namespace plat
