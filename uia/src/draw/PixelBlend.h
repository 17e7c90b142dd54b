// Per-pixel blend rules shared by the scalar and vector routines. Both give alpha byte 0.
#pragma once

#include <cstdint>

namespace QV::UIA::DETAIL
{

// Fill weight: (c × a + d × (256 − a)) >> 8, so a colour blended over itself stays unchanged.
inline uint32_t blend256(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t ia = 256 - a;
    const uint32_t b = ((s & 0xFF) * a + (d & 0xFF) * ia) >> 8;
    const uint32_t g = (((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * ia) >> 8;
    const uint32_t r = (((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * ia) >> 8;
    return (r << 16) | (g << 8) | b;
}

// Copy weight: (s × a + d × (255 − a)) >> 8.
inline uint32_t blend255(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t ia = 255 - a;
    const uint32_t b = ((s & 0xFF) * a + (d & 0xFF) * ia) >> 8;
    const uint32_t g = (((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * ia) >> 8;
    const uint32_t r = (((s >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * ia) >> 8;
    return (r << 16) | (g << 8) | b;
}

// The copy rule of one source pixel over one destination pixel.
inline void copyPixel(uint32_t& d, uint32_t s)
{
    const uint32_t a = s >> 24;
    if (a == 0xFF)
        d = s;
    else if (a != 0)
        d = blend255(s, d, a);
}

} // namespace QV::UIA::DETAIL
