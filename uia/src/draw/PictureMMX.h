// The group copy of one picture row with an alpha channel over another, four pixels at a time.
// Its packed path blends with the fill's weight (256 − a), so its pixels can differ from the
// scalar copy's; pictures use it only where that is allowed.
#pragma once

#include <cstdint>

namespace QV::UIA
{

class PictureMMX
{
public:
    // quads × 4 + remainder pixels, left to right; the rows must not overlap.
    static void copyLineTransparentWithLoopUnroll4(unsigned int* destination, const unsigned int* source,
                                                   int remainder, int quads);
};

} // namespace QV::UIA
