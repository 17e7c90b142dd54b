/*
 * Measures and draws characters from the coverage bitmaps of a shared sized face. create borrows
 * the face, which the owning font must keep counted for as long as this object lives. Drawing
 * looks up the bitmap, moves from the top of the line to the baseline, and blends the clipped part
 * straight into the target's pixels.
 */
#include "kgl/src/Fonts/TrueTypeFont_KGL.h"

#include "kgl/src/Fonts/FontData_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cmath>

namespace QV::KGL::DETAIL
{

bool TrueTypeFont::create(SizedFontData* data, int32_t pixelSize, int32_t)
{
    if (pixelSize <= 0 || data == nullptr)
        return false;
    m_bFixedWidth = false;
    m_pSizedFontData = data;
    // The baseline is placed one pixel size below the top of the line. At size 12, text drawn at y
    // 20 has its baseline at 32, and a bitmap with m_iTop 9 starts at row 23.
    m_iBaselineOffset = pixelSize;
    m_iCharHeight = data->getLineHeight();
    return true;
}

int TrueTypeFont::getCharWidthFor(uint32_t code) const
{
    const CharBitmap* bitmap = m_pSizedFontData != nullptr ? m_pSizedFontData->getCharBitmap(code) : nullptr;
    if (bitmap == nullptr)
        return m_iCharWidth;
    // The advance is in 64ths of a pixel. An advance of 416 is 6.5 pixels: tight rounds 6.0 to 6,
    // normal rounds 6.5 to the even 6, and wide rounds 7.0 to 7.
    const double a = bitmap->m_iAdvance / 64.0;
    // The default rounding mode sends halves to the even neighbour.
    switch (m_eLetterSpacing)
    {
    case eLetterSpacingTight:
        return static_cast<int>(std::nearbyint(a - 0.5));
    case eLetterSpacingNormal:
        return static_cast<int>(std::nearbyint(a));
    case eLetterSpacingWide:
        return static_cast<int>(std::nearbyint(a + 0.5));
    default:
        return m_iCharWidth;
    }
}

void TrueTypeFont::drawChar(uint32_t code, QV::UIA::Picture& picture, int x, int y, uint32_t colour)
{
    const CharBitmap* bitmap = m_pSizedFontData != nullptr ? m_pSizedFontData->getCharBitmap(code) : nullptr;
    if (bitmap != nullptr)
        drawChar(picture, x, y + m_iBaselineOffset, *bitmap, colour);
}

void TrueTypeFont::drawChar(QV::UIA::Picture& picture, int x, int y, const CharBitmap& bitmap,
                            uint32_t colour)
{
    // A character without pixels, such as a space, has nothing to blend.
    if (bitmap.m_buffer.empty())
        return;
    const QV::GP::Point origin = picture.getOrigin();
    // The clip in drawing coordinates, held inside the picture.
    QV::GP::Rect clip = picture.isClipping()
                            ? picture.getClipRect()
                            : QV::GP::Rect(-origin.x, -origin.y, picture.getWidth() - origin.x,
                                           picture.getHeight() - origin.y);
    // The bounds are the overlap of clip, picture and bitmap. They keep every pixel and bitmap
    // index below in range, and when nothing overlaps the loops do not run.
    const int left = std::max({clip.left(), -origin.x, x + bitmap.m_iLeft});
    const int right =
        std::min({clip.right(), picture.getWidth() - origin.x, x + bitmap.m_iLeft + bitmap.m_iWidth});
    const int top = std::max({clip.top(), -origin.y, y - bitmap.m_iTop});
    const int bottom =
        std::min({clip.bottom(), picture.getHeight() - origin.y, y - bitmap.m_iTop + bitmap.m_iRows});
    const uint32_t cr = (colour >> 16) & 0xFF;
    const uint32_t cg = (colour >> 8) & 0xFF;
    const uint32_t cb = colour & 0xFF;
    unsigned int* pixels = picture.getPixels();
    const int stride = picture.getWidth();
    for (int ty = top; ty < bottom; ++ty)
    {
        const uint8_t* row =
            bitmap.m_buffer.data() + static_cast<size_t>(ty - (y - bitmap.m_iTop)) * bitmap.m_iPitch;
        // tx may be negative when the origin is not at the corner; adding origin.x here brings the
        // index back into the row.
        unsigned int* target = pixels + static_cast<size_t>(ty + origin.y) * stride + origin.x;
        for (int tx = left; tx < right; ++tx)
        {
            const uint32_t v = row[tx - (x + bitmap.m_iLeft)];
            if (v == 0)
                continue;
            const uint32_t old = target[tx];
            // The weights v and 256 - v add up to 256, so a channel cannot exceed 255 and spill
            // into its neighbour. Black at coverage 128 over white gives 255 * 128 >> 8 = 127.
            const uint32_t r = (cr * v + ((old >> 16) & 0xFF) * (256 - v)) >> 8;
            const uint32_t g = (cg * v + ((old >> 8) & 0xFF) * (256 - v)) >> 8;
            const uint32_t b = (cb * v + (old & 0xFF) * (256 - v)) >> 8;
            target[tx] = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
}

} // namespace QV::KGL::DETAIL
