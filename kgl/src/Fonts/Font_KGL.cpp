/*
 * Turns a font record into glyph fonts and draws text, selections and the cursor with them. A font
 * starts with read, which only fills in values, followed by init, which loads resources and builds
 * the glyph fonts for the mode. Setters that change a source value store it and, on a live font,
 * run init again, so resetResources is the common point where pictures, glyph fonts and the face
 * count are given back. A non-null picture manager is what most setters take as the sign of a live
 * font. Measuring and drawing text work without a glyph font and then give 0 or draw nothing.
 */
#include "kgl/src/Fonts/Font_KGL.h"

#include "kgl/src/Fonts/FontData_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/PictureFont_KGL.h"
#include "kgl/src/Fonts/TrueTypeFont_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

namespace QV::KGL
{

Font::~Font()
{
    deInit();
}

bool Font::read(QV::GP::Stream& stream)
{
    // The pictures are released through the picture manager, so this must come before the pointer
    // is cleared.
    resetResources();
    m_pPictureManager = nullptr;
    const uint32_t version = stream.readU32();
    // Versions 0 and 1 are both accepted. After a failed read the number means nothing, so the
    // version is not reported and the check at the end returns false.
    if (version > 1 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Fonts/Font_KGL", "Invalid Font resource version!",
                                           version);
    m_eMode = static_cast<eMode>(stream.readU32());
    m_standardPicture.read(stream);
    m_selectionPicture.read(stream);
    m_cursorPicture.read(stream);
    m_uSelectionBackgroundColor = stream.readU32();
    m_uCursorColor = stream.readU32();
    return DETAIL::isStreamGood(stream);
}

bool Font::write(QV::GP::Stream& stream) const
{
    // The order must match read field by field. The font data id, height, width and mask id are
    // not part of the record; they come in through the setters.
    stream.writeU32(1);
    stream.writeU32(m_eMode);
    m_standardPicture.write(stream);
    m_selectionPicture.write(stream);
    m_cursorPicture.write(stream);
    stream.writeU32(m_uSelectionBackgroundColor);
    stream.writeU32(m_uCursorColor);
    return DETAIL::isStreamGood(stream);
}

// The managers stay known, so that a setter with usable values can rebuild the font.
bool Font::fail()
{
    resetResources();
    return false;
}

bool Font::initPictureFonts()
{
    // A picture that is not loaded is no error and just leaves its glyph font null. Only a loaded
    // picture that create refuses makes the whole font fail.
    if (m_pPictureManager != nullptr)
    {
        m_standardPicture.load(*m_pPictureManager, false);
        m_selectionPicture.load(*m_pPictureManager, false);
    }
    if (m_standardPicture.isLoaded())
    {
        auto font = std::make_unique<DETAIL::PictureFont>();
        if (!font->create(m_standardPicture.get()))
            return fail();
        m_pStandardFont = std::move(font);
    }
    if (m_selectionPicture.isLoaded())
    {
        auto font = std::make_unique<DETAIL::PictureFont>();
        if (!font->create(m_selectionPicture.get()))
            return fail();
        m_pSelectionFont = std::move(font);
    }
    return true;
}

bool Font::initTrueTypeFont()
{
    // No font data has been chosen yet: init succeeds with no glyph font, and setFontResourceID
    // builds one later.
    if (m_uFontResourceID == 0)
        return true;
    if (m_pFontManager == nullptr)
        return fail();
    DETAIL::SizedFontData* data = m_pFontManager->allocFontData(m_uFontResourceID, m_iFontHeight);
    // The request holds a count whatever it gave.
    m_bHoldsFontData = true;
    // The key is kept apart from the settings because setters overwrite those before the release.
    // When setFontHeight goes from 10 to 12, m_iFontHeight is already 12 when resetResources runs,
    // but the count to return is the one for 10.
    m_uHeldFontResourceID = m_uFontResourceID;
    m_iHeldFontHeight = m_iFontHeight;
    // The flag is already set, so the reset inside fail returns the count, here and when create
    // fails below.
    if (data == nullptr)
        return fail();
    auto font = std::make_unique<DETAIL::TrueTypeFont>();
    if (!font->create(data, m_iFontHeight, m_iFontWidth))
        return fail();
    m_pStandardFont = std::move(font);
    return true;
}

bool Font::init(PictureManager* pictureManager, FontManager* fontManager)
{
    // Old resources go back through the old managers, so the reset comes before the new pointers
    // are stored. It also makes init repeatable on a live font.
    resetResources();
    m_pPictureManager = pictureManager;
    m_pFontManager = fontManager;
    switch (m_eMode)
    {
    case eModePicture:
        if (!initPictureFonts())
            return false;
        break;
    case eModeTrueType:
        if (!initTrueTypeFont())
            return false;
        break;
    case eModeMask:
        break;
    default:
        // The mode is cast from the stream unchecked, so a record holding 3, for example, ends
        // here with nothing loaded.
        return false;
    }
    // The cursor picture is independent of the mode. A failed load does not fail init, since
    // drawCursor falls back to a line.
    if (m_cursorPicture.getID() != 0 && !m_cursorPicture.isHeld())
    {
        if (m_pPictureManager == nullptr)
            return fail();
        m_cursorPicture.load(*m_pPictureManager, false);
    }
    return true;
}

void Font::resetResources()
{
    if (m_pPictureManager != nullptr)
    {
        m_standardPicture.release(*m_pPictureManager);
        m_selectionPicture.release(*m_pPictureManager);
        m_cursorPicture.release(*m_pPictureManager);
    }
    // The glyph font goes before the face it draws with.
    m_pStandardFont.reset();
    m_pSelectionFont.reset();
    if (m_bHoldsFontData && m_pFontManager != nullptr)
        m_pFontManager->releaseFontData(m_uHeldFontResourceID, m_iHeldFontHeight);
    // Clearing the flag keeps a second reset, such as the destructor's after deInit, from
    // returning the count twice.
    m_bHoldsFontData = false;
}

void Font::deInit()
{
    resetResources();
    // With this pointer null, the setters for ids and sizes only store their values until the next
    // init.
    m_pPictureManager = nullptr;
}

void Font::setMode(eMode mode)
{
    if (mode == m_eMode)
        return;
    // The spacing lives in the glyph font, which the reset destroys, so it is saved here and put
    // on the new one after init.
    const eLetterSpacing spacing = getLetterSpacing();
    resetResources();
    m_eMode = mode;
    init(m_pPictureManager, m_pFontManager);
    setLetterSpacing(spacing);
}

void Font::setFontResourceID(uint32_t id)
{
    if (id == m_uFontResourceID)
        return;
    m_uFontResourceID = id;
    if (m_eMode == eModeTrueType && m_pPictureManager != nullptr)
        init(m_pPictureManager, m_pFontManager);
}

void Font::setFontHeight(int32_t height)
{
    if (height == m_iFontHeight)
        return;
    m_iFontHeight = height;
    if (m_eMode == eModeTrueType && m_pPictureManager != nullptr)
        init(m_pPictureManager, m_pFontManager);
}

void Font::setFontWidth(int32_t width)
{
    if (width == m_iFontWidth)
        return;
    m_iFontWidth = width;
    if (m_eMode == eModeTrueType && m_pPictureManager != nullptr)
        init(m_pPictureManager, m_pFontManager);
}

void Font::setMaskResourceID(uint32_t id)
{
    if (id == m_uMaskResourceID)
        return;
    m_uMaskResourceID = id;
    if (m_eMode == eModeMask && m_pPictureManager != nullptr)
        init(m_pPictureManager, m_pFontManager);
}

// Shared path of the three picture setters. A changed id first gives back the old picture, while
// the reference still names it. A font that is not live stops after storing the id, and an
// unchanged picture that is already held causes no rebuild. An id of 0 loads nothing, but in
// picture mode init still runs and so drops the glyph font made from the old picture.
void Font::setPictureRefID(PictureRef& ref, uint32_t id)
{
    if (id != ref.getID())
    {
        if (m_pPictureManager != nullptr)
            ref.release(*m_pPictureManager);
        ref.setID(id);
    }
    if (m_pPictureManager == nullptr || ref.isHeld())
        return;
    if (id != 0)
        ref.load(*m_pPictureManager, false);
    if (m_eMode == eModePicture)
        init(m_pPictureManager, m_pFontManager);
}

void Font::setStandardFontPictureID(uint32_t id)
{
    setPictureRefID(m_standardPicture, id);
}

void Font::setSelectionFontPictureID(uint32_t id)
{
    setPictureRefID(m_selectionPicture, id);
}

void Font::setCursorPictureID(uint32_t id)
{
    setPictureRefID(m_cursorPicture, id);
}

void Font::setLetterSpacing(eLetterSpacing spacing)
{
    if (m_pStandardFont != nullptr)
        m_pStandardFont->setLetterSpacing(spacing);
}

eLetterSpacing Font::getLetterSpacing() const
{
    return m_pStandardFont != nullptr ? m_pStandardFont->getLetterSpacing() : eLetterSpacingNormal;
}

void Font::setDontTranslateStandardFont(bool on)
{
    // The setting belongs to the glyph font, so it has to be made again after anything that
    // rebuilds the font.
    if (m_pStandardFont != nullptr)
        m_pStandardFont->setNoTranslation(on);
}

void Font::setDontTranslateSelectionFont(bool on)
{
    if (m_pSelectionFont != nullptr)
        m_pSelectionFont->setNoTranslation(on);
}

int32_t Font::getStringWidth(const char* text, int32_t count) const
{
    return m_pStandardFont != nullptr ? m_pStandardFont->getStringWidth(text, count) : 0;
}

int32_t Font::getCharPos(const char* text, int32_t x, bool before) const
{
    return m_pStandardFont != nullptr ? m_pStandardFont->getCharPos(text, x, before) : 0;
}

int32_t Font::getCharHeight() const
{
    return m_pStandardFont != nullptr ? m_pStandardFont->getCharHeight() : 0;
}

void Font::draw(QV::UIA::Picture& picture, int x, int y, int width, int height, const char* text)
{
    if (m_pStandardFont != nullptr)
        m_pStandardFont->draw(picture, x, y, width, height, m_uTextColor, text);
}

void Font::drawSelected(QV::UIA::Picture& picture, int x, int y, int width, int height, const char* text)
{
    // A selection font draws with its own glyphs and no background fill; the two selection colours
    // below serve the fallback to the standard font.
    if (m_pSelectionFont != nullptr)
    {
        m_pSelectionFont->draw(picture, x, y, width, height, m_uSelectionTextColor, text);
        return;
    }
    if (m_pStandardFont == nullptr)
        return;
    if ((m_uSelectionBackgroundColor >> 24) != 0)
        picture.fillArea(x, y, width, height, m_uSelectionBackgroundColor);
    // A top byte of 0 means the colour is not set. With the defaults, 0 gives way to the text
    // colour 0xFF000000.
    const uint32_t colour = (m_uSelectionTextColor >> 24) != 0 ? m_uSelectionTextColor : m_uTextColor;
    m_pStandardFont->draw(picture, x, y, width, height, colour, text);
}

void Font::drawCursor(QV::UIA::Picture& picture, int x, int y)
{
    if (m_cursorPicture.isLoaded())
    {
        picture.putPicture(x, y, *m_cursorPicture.get(), 0, nullptr);
        return;
    }
    // The line is as tall as a character, so its height is 0 when there is no standard font.
    picture.drawLineV(x, y, getCharHeight(), m_uCursorColor);
}

} // namespace QV::KGL
