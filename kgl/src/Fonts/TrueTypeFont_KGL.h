// A glyph font rendered by FreeType through a shared face and glyph cache, blended into the
// target in the font's colour.
#pragma once

#include "kgl/src/Fonts/BasicFont_KGL.h"

namespace QV::KGL::DETAIL
{

class CharBitmap;
class SizedFontData;

class TrueTypeFont : public BasicFont
{
public:
    // False for a pixel size of 0 or less. The width is kept by the font record only.
    bool create(SizedFontData* data, int32_t pixelSize, int32_t width);

    // The advance in whole pixels by the letter spacing, rounded to the nearest, ties to even.
    int getCharWidthFor(uint32_t code) const override;
    void drawChar(uint32_t code, QV::UIA::Picture& picture, int x, int y, uint32_t colour) override;
    // Blends the coverage in the colour's red, green and blue with its baseline at y; the
    // target's alpha stays, so text drawn into a translucent layer keeps that layer's alpha.
    static void drawChar(QV::UIA::Picture& picture, int x, int y, const CharBitmap& bitmap, uint32_t colour);

    int32_t getBaselineOffset() const { return m_iBaselineOffset; }

private:
    int32_t m_iBaselineOffset = 0;
    SizedFontData* m_pSizedFontData = nullptr;
};

} // namespace QV::KGL::DETAIL
