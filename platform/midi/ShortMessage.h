// How long a MIDI short message is, by its status byte.
#pragma once

#include <cstdint>

namespace plat::midi
{

// 3 for note off and on, key pressure, control change, pitch bend and song position; 2 for program
// change, channel pressure, quarter frame and song select; 1 for tune request and the real-time
// bytes; 0 for a byte that starts no short message (a data byte, System Exclusive's 0xF0 and 0xF7,
// the undefined 0xF4, 0xF5 and 0xFD). Running status is not taken: every message has its status.
constexpr int shortMessageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:
        return 0;
    }
}

} // namespace plat::midi
