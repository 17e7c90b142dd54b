/*
 * Draws the codes 0 to 255 of one face side by side into a single strip. A first pass measures the
 * glyphs, because the picture's size must be known before anything is drawn; the second marks each
 * cell and blends the glyph's coverage into it. Both passes use the same drawable test and the
 * same widths, which keeps markers and glyphs aligned.
 */
#include "tools/PictureFont.h"

#include "kgl/src/Fonts/FontData_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "tools/SkinPainter.h"

#include <algorithm>
#include <array>

namespace tools
{

namespace
{

constexpr uint32_t kMarker = 0xFFFF00FFu;

// Control codes have no glyph of their own: they keep the one-pixel minimum and stay empty.
bool drawable(uint32_t code)
{
    return (code >= 0x20 && code < 0x7F) || code >= 0xA0;
}

} // namespace

bool makePictureFont(uint32_t fontDataID, int32_t pixelSize, uint32_t colour, QV::UIA::Picture& picture,
                     std::string& error)
{
    QV::KGL::FontManager fonts(nullptr);
    fonts.init(0);
    QV::KGL::DETAIL::SizedFontData* face = fonts.allocFontData(fontDataID, pixelSize);
    if (face == nullptr)
    {
        fonts.deInit();
        error = "font data " + std::to_string(fontDataID) + " cannot be opened at " +
                std::to_string(pixelSize) + " pixels";
        return false;
    }
    std::array<int32_t, 256> widths{};
    int32_t ascent = 1;
    int32_t descent = 0;
    for (uint32_t code = 0; code < 256; ++code)
    {
        widths[code] = 1;
        if (!drawable(code))
            continue;
        const QV::KGL::DETAIL::CharBitmap* glyph = face->getCharBitmap(code);
        if (glyph == nullptr)
            continue;
        // The advance is in 64ths of a pixel and is rounded to the nearest: 611 gives 643 >> 6 =
        // 10. The minimum of 1 leaves each code a column for its marker.
        widths[code] = std::max(1, (glyph->m_iAdvance + 32) >> 6);
        // Extents above and below the baseline: a glyph with top 9 and 12 rows needs ascent 9 and
        // descent 3. Drawing starts at row 1 + ascent - top, which is at least 1, so the marker
        // row stays untouched.
        ascent = std::max(ascent, glyph->m_iTop);
        descent = std::max(descent, glyph->m_iRows - glyph->m_iTop);
    }
    int32_t total = 0;
    for (int32_t w : widths)
        total += w;
    const int32_t height = ascent + descent;
    picture.setSize(total, height + 1, true);
    picture.clear(0);
    int32_t x = 0;
    for (uint32_t code = 0; code < 256; ++code)
    {
        picture.getPixels()[x] = kMarker;
        const QV::KGL::DETAIL::CharBitmap* glyph = drawable(code) ? face->getCharBitmap(code) : nullptr;
        if (glyph != nullptr)
            for (int32_t row = 0; row < glyph->m_iRows; ++row)
                for (int32_t column = 0; column < glyph->m_iWidth; ++column)
                {
                    const uint8_t coverage = glyph->m_buffer[size_t(row * glyph->m_iPitch + column)];
                    const int32_t gx = x + glyph->m_iLeft + column;
                    // A glyph that reaches past its advance is cut at its cell, never into the next.
                    if (coverage != 0 && gx >= x && gx < x + widths[code])
                        blendPixel(picture, gx, 1 + ascent - glyph->m_iTop + row, colour, coverage / 255.0f);
                }
        x += widths[code];
    }
    fonts.releaseFontData(fontDataID, pixelSize);
    fonts.deInit();
    return true;
}

} // namespace tools
