// A glyph font cut out of one picture: 256 glyphs side by side, either fixed-width or proportional
// with a first row of markers where each glyph starts. Glyph codes are Latin-1 code points; any
// other character draws as '?'. The glyphs keep their own colours.
#pragma once

#include "kgl/src/Fonts/BasicFont_KGL.h"

#include <array>

namespace QV::KGL::DETAIL
{

class PictureFont : public BasicFont
{
public:
    // The picture stays owned by the font's picture reference.
    bool create(QV::UIA::Picture* picture);

    int getCharWidthFor(uint32_t code) const override;
    void drawChar(uint32_t code, QV::UIA::Picture& picture, int x, int y, uint32_t colour) override;

private:
    static uint32_t glyphIndex(uint32_t code) { return code <= 0xFF ? code : uint32_t('?'); }

    std::array<int, 256> m_arrGlyphX{};
    std::array<int, 256> m_arrGlyphWidth{};
    QV::UIA::Picture* m_pPicture = nullptr;
};

} // namespace QV::KGL::DETAIL
