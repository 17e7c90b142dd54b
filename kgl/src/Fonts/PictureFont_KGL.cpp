/*
 * Cuts 256 glyphs out of one picture and copies them into the target. create decides the layout
 * once by counting the non-zero pixels of the top row, and fills the position and width tables
 * that measuring and drawing then read. The picture is borrowed and must outlive this object.
 */
#include "kgl/src/Fonts/PictureFont_KGL.h"

#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL::DETAIL
{

bool PictureFont::create(QV::UIA::Picture* picture)
{
    m_pPicture = picture;
    if (picture == nullptr)
        return false;
    const int width = picture->getWidth();
    // Glyph pictures are loaded pictures, whose origin is their top-left corner.
    int markers = 0;
    if (picture->getHeight() > 0)
        for (int x = 0; x < width; ++x)
            if (picture->getPixel(x, 0) != 0)
                ++markers;
    // Exactly 256 marked pixels select the proportional layout; any other count means equal cells.
    if (markers == 256)
    {
        m_iCharHeight = picture->getHeight() - 1;
        int glyph = 0;
        int start = 0;
        for (int x = 1; x <= width && glyph < 256; ++x)
        {
            // A glyph ends where the next marker stands, or at the picture's right edge for the
            // last one. Markers at 0, 5 and 12 give glyph 0 at 0 with width 5 and glyph 1 at 5
            // with width 7.
            if (x == width || picture->getPixel(x, 0) != 0)
            {
                m_arrGlyphX[glyph] = start;
                m_arrGlyphWidth[glyph] = std::max(x - start, 1);
                ++glyph;
                start = x;
            }
        }
        // A marker row with fewer starts than glyphs leaves the rest at the row's end.
        for (; glyph < 256; ++glyph)
        {
            m_arrGlyphX[glyph] = width;
            m_arrGlyphWidth[glyph] = 1;
        }
        m_iCharWidth = *std::max_element(m_arrGlyphWidth.begin(), m_arrGlyphWidth.end());
        m_bFixedWidth = false;
        return true;
    }
    m_iCharHeight = picture->getHeight();
    // The division drops the remainder: a width of 2050 gives cells of 8 and leaves the last 2
    // columns unused.
    m_iCharWidth = width / 256;
    for (int n = 0; n < 256; ++n)
    {
        m_arrGlyphX[n] = n * m_iCharWidth;
        m_arrGlyphWidth[n] = m_iCharWidth;
    }
    picture->setHorizontalAnimation(true);
    picture->setNumAnimations(256);
    return true;
}

int PictureFont::getCharWidthFor(uint32_t code) const
{
    return m_arrGlyphWidth[glyphIndex(code)];
}

void PictureFont::drawChar(uint32_t code, QV::UIA::Picture& picture, int x, int y, uint32_t)
{
    if (m_pPicture == nullptr)
        return;
    const uint32_t n = glyphIndex(code);
    if (m_bFixedWidth)
        picture.copyArea(x, y, m_iCharWidth, m_iCharHeight, *m_pPicture, m_arrGlyphX[n], 0);
    else
        picture.copyArea(x, y, m_arrGlyphWidth[n], m_iCharHeight, *m_pPicture, m_arrGlyphX[n], 1);
}

} // namespace QV::KGL::DETAIL
