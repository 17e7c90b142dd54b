// The managed font that controls and text items refer to by id: a font record ("FNT ") plus the
// glyph fonts built from it, a picture font or a TrueType font, and the colours of text, selection
// and cursor. Shared by reference count through the font manager; user-interface thread only.
#pragma once

#include "gp/src/Stream.h"
#include "kgl/src/Fonts/BasicFont_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <cstdint>
#include <memory>

namespace QV::UIA
{
class Picture;
}

namespace QV::KGL
{

class PictureManager;
class FontManager;

class Font
{
public:
    enum eMode : uint32_t
    {
        eModePicture = 0,
        eModeMask = 1, // holds a mask id and draws nothing
        eModeTrueType = 2,
    };
    using PictureRef = DETAIL::ResourceRef<QV::UIA::Picture, PictureManager>;

    Font() = default;
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Releases everything first and reads the record; loads nothing.
    bool read(QV::GP::Stream& stream);
    bool write(QV::GP::Stream& stream) const;
    // Loads the pictures, the font data and builds the glyph fonts.
    bool init(PictureManager* pictureManager, FontManager* fontManager);
    void deInit();
    void resetResources();

    // Each rebuilds a live font when the value changes.
    void setMode(eMode mode);
    void setFontResourceID(uint32_t id);
    void setFontHeight(int32_t height);
    void setFontWidth(int32_t width);
    void setMaskResourceID(uint32_t id);
    void setStandardFontPictureID(uint32_t id);
    void setSelectionFontPictureID(uint32_t id);
    void setCursorPictureID(uint32_t id);

    void setLetterSpacing(eLetterSpacing spacing);
    eLetterSpacing getLetterSpacing() const;
    // Glyph codes are then the text's bytes, not its decoded characters.
    void setDontTranslateStandardFont(bool on);
    void setDontTranslateSelectionFont(bool on);

    int32_t getStringWidth(const char* text, int32_t count) const;
    int32_t getCharPos(const char* text, int32_t x, bool before) const;
    int32_t getCharHeight() const;

    void draw(QV::UIA::Picture& picture, int x, int y, int width, int height, const char* text);
    void drawSelected(QV::UIA::Picture& picture, int x, int y, int width, int height, const char* text);
    void drawCursor(QV::UIA::Picture& picture, int x, int y);

    eMode getMode() const { return m_eMode; }
    uint32_t getFontResourceID() const { return m_uFontResourceID; }
    int32_t getFontHeight() const { return m_iFontHeight; }
    int32_t getFontWidth() const { return m_iFontWidth; }
    uint32_t getMaskResourceID() const { return m_uMaskResourceID; }
    const PictureRef& getStandardFontPicture() const { return m_standardPicture; }
    const PictureRef& getSelectionFontPicture() const { return m_selectionPicture; }
    const PictureRef& getCursorPicture() const { return m_cursorPicture; }
    DETAIL::BasicFont* getStandardFont() const { return m_pStandardFont.get(); }
    DETAIL::BasicFont* getSelectionFont() const { return m_pSelectionFont.get(); }

    // Set directly by application code after loading a font.
    uint32_t m_uTextColor = 0xFF000000;
    uint32_t m_uSelectionTextColor = 0;
    uint32_t m_uSelectionBackgroundColor = 0xFFFFFFFF;
    uint32_t m_uCursorColor = 0xFF000000;

private:
    bool initPictureFonts();
    bool initTrueTypeFont();
    bool fail();
    void setPictureRefID(PictureRef& ref, uint32_t id);

    eMode m_eMode = eModePicture;
    PictureManager* m_pPictureManager = nullptr;
    FontManager* m_pFontManager = nullptr;
    PictureRef m_standardPicture;
    PictureRef m_selectionPicture;
    uint32_t m_uMaskResourceID = 0;
    uint32_t m_uFontResourceID = 0;
    int32_t m_iFontHeight = 10;
    int32_t m_iFontWidth = 0;
    PictureRef m_cursorPicture;
    std::unique_ptr<DETAIL::BasicFont> m_pStandardFont;
    std::unique_ptr<DETAIL::BasicFont> m_pSelectionFont;
    // The font data (id and height) the TrueType glyph font holds a count of.
    bool m_bHoldsFontData = false;
    uint32_t m_uHeldFontResourceID = 0;
    int32_t m_iHeldFontHeight = 0;
};

} // namespace QV::KGL
