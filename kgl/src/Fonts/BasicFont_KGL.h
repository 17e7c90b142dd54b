// A glyph font: measures, hit-tests and draws one line of text. Text arrives as UTF-8 and is
// decoded to code points before glyph lookup (a line that is not well-formed UTF-8 is taken byte
// for byte, as Latin-1); a font set to no translation takes each byte as its glyph code.
// Character counts and positions are in code points. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace QV::UIA
{
class Picture;
}

namespace QV::KGL
{

// Effect on TrueType advances; picture fonts ignore it.
enum eLetterSpacing : uint32_t
{
    eLetterSpacingTight = 0,
    eLetterSpacingNormal = 1,
    eLetterSpacingWide = 2,
};

namespace DETAIL
{

class BasicFont
{
public:
    BasicFont() = default;
    virtual ~BasicFont() = default;
    BasicFont(const BasicFont&) = delete;
    BasicFont& operator=(const BasicFont&) = delete;

    virtual int getCharWidthFor(uint32_t code) const { return m_iCharWidth; }
    // Draws one glyph with its line top at y.
    virtual void drawChar(uint32_t code, QV::UIA::Picture& picture, int x, int y, uint32_t colour) = 0;

    // The advances of the first count characters of the first line (all of it for a negative
    // count); 0 for a null or empty text.
    int getStringWidth(const char* text, int count) const;
    // The character index under x in the first line: with before set the character whose right
    // edge passes x, else the nearer of its two edges.
    int getCharPos(const char* text, int x, bool before) const;
    // The first line at (x, y), clipped to the box and to the picture's clip.
    void draw(QV::UIA::Picture& picture, int x, int y, int width, int height, uint32_t colour,
              const char* text);

    int getCharHeight() const { return m_iCharHeight; }
    int getCharWidth() const { return m_iCharWidth; }
    bool isFixedWidth() const { return m_bFixedWidth; }
    bool getNoTranslation() const { return m_bNoTranslation; }
    void setNoTranslation(bool on) { m_bNoTranslation = on; }
    eLetterSpacing getLetterSpacing() const { return m_eLetterSpacing; }
    void setLetterSpacing(eLetterSpacing spacing) { m_eLetterSpacing = spacing; }

protected:
    int advanceOf(uint32_t code) const { return m_bFixedWidth ? m_iCharWidth : getCharWidthFor(code); }
    // The glyph codes of the first line, in a buffer reused from call to call.
    const std::vector<uint32_t>& firstLineCodes(const char* text) const;

    int m_iCharHeight = 0;
    int m_iCharWidth = 0;
    bool m_bFixedWidth = true;
    bool m_bNoTranslation = false;
    eLetterSpacing m_eLetterSpacing = eLetterSpacingNormal;

private:
    mutable std::vector<uint32_t> m_codes;
    mutable std::vector<wchar_t> m_wide;
};

} // namespace DETAIL
} // namespace QV::KGL
