// The portable fill and copy loops: the reference every vector routine must match.
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/PixelBlend.h"

#include <algorithm>
#include <cstring>

namespace QV::UIA
{

// Alpha picks the path: 0 changes nothing, 0xFF stores the colour as it is, and values between
// blend each pixel and leave its alpha byte 0.
void Picture::fillAreaUC_SCALAR(int x, int y, int w, int h, unsigned int colour)
{
    const uint32_t a = colour >> 24;
    if (a == 0 || w <= 0 || h <= 0)
        return;
    unsigned int* first = pixelAt(x, y);
    // Whole rows, or a single row, form one contiguous run.
    const bool oneRun = h < 2 || w == m_iWidth;
    const int runs = oneRun ? 1 : h;
    // Widening w first makes the product a size_t: a full-width area of 100 × 50 becomes one run
    // of 5000 pixels.
    const size_t runLength = oneRun ? static_cast<size_t>(w) * h : static_cast<size_t>(w);
    for (int r = 0; r < runs; ++r)
    {
        unsigned int* p = first + static_cast<size_t>(r) * m_iWidth;
        if (a == 0xFF)
            std::fill_n(p, runLength, colour);
        else
            for (size_t i = 0; i < runLength; ++i)
                p[i] = DETAIL::blend256(colour, p[i], a);
    }
}

// Without a source alpha channel whole rows are copied, top byte included, and memmove allows the
// two ranges of a row to overlap. Otherwise copyPixel decides for each pixel.
void Picture::copyAreaUC_SCALAR(int x, int y, int w, int h, const Picture& src, int sx, int sy)
{
    if (w <= 0 || h <= 0)
        return;
    for (int row = 0; row < h; ++row)
    {
        unsigned int* d = pixelAt(x, y + row);
        const unsigned int* s = src.pixelAt(sx, sy + row);
        if (!src.m_bAlphaChannel)
            std::memmove(d, s, static_cast<size_t>(w) * sizeof(unsigned int));
        else
            for (int i = 0; i < w; ++i)
                DETAIL::copyPixel(d[i], s[i]);
    }
}

} // namespace QV::UIA
