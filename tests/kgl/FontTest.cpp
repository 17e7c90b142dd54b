/*
 * Tests fonts from stored record to drawn pixel, for TrueType faces and for fonts cut out of
 * pictures. The fixture writes font records, an installed DejaVu file and two generated glyph
 * pictures into the resource store, commits them and only then starts the picture manager and the
 * font manager built on it. Tests take fonts by id, change their size, data or mode, and compare
 * reference counts, text widths and single pixels with worked values. Each font taken is released
 * again, because the counts of faces, font file and pictures are themselves under test.
 */
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/PictureFont_KGL.h"
#include "kgl/src/Fonts/TrueTypeFont_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "tests/kgl/KglTestSupport.h"

#include <cmath>

using namespace kgltest;
using QV::KGL::Font;
using QV::KGL::FontManager;
using QV::KGL::PictureManager;
using QV::KGL::DETAIL::CharBitmap;
using QV::KGL::DETAIL::PictureFont;
using QV::KGL::DETAIL::SizedFontDataManager;
using QV::KGL::DETAIL::TrueTypeFont;
using QV::UIA::Picture;

namespace
{

// Resource id under which the fixture stores the font file. Records 1 and 2 do not refer to it, so
// a TrueType font has no data until setFontResourceID(kTTF).
constexpr uint32_t kTTF = 20;

// Font records: 1 and 2 TrueType, 3 a fixed picture font over picture 30, 4 proportional over 31.
class FontTest : public KglTest
{
protected:
    // The order matters: records and pictures are committed before the managers start, and the
    // picture manager is up before the font manager that keeps a pointer to it.
    void SetUp() override
    {
        KglTest::SetUp();
        const std::string ttf = dejaVuBytes();
        if (ttf.empty())
            GTEST_SKIP() << "no DejaVu font installed";
        add("TTFd", kTTF, ttf);
        // The numbers are the record version, the mode (2 is TrueType, 0 a picture font), three
        // references and two colours.
        for (uint32_t id : {1u, 2u})
            add("FNT ", id, Bytes().u32(1).u32(2).ref(0).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        add("FNT ", 3, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0x00FFFFFF).u32(0xFF000000).str());
        add("FNT ", 4, Bytes().u32(1).u32(0).ref(31).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        Picture fixed;
        fixedGlyphs(fixed, 10, 7);
        addPicture(30, fixed);
        Picture proportional;
        proportionalGlyphs(proportional);
        addPicture(31, proportional);
        commit();
        ASSERT_TRUE(m_pictures.init(0));
        m_pFonts = std::make_unique<FontManager>(&m_pictures);
        ASSERT_TRUE(m_pFonts->init(0));
    }
    // Also runs after SetUp skipped for lack of a font file, when m_pFonts was never created,
    // hence the null test. The font manager goes first because it works through m_pictures.
    void TearDown() override
    {
        if (m_pFonts != nullptr)
            m_pFonts->deInit();
        m_pFonts.reset();
        m_pictures.deInit();
        KglTest::TearDown();
    }
    // 256 glyphs of width w side by side; glyph n is coloured 0xFF0000nn; 40 marker-like pixels in row 0.
    static void fixedGlyphs(Picture& picture, int w, int h)
    {
        fill(picture, 256 * w, h, 0);
        // The glyph's code is its blue value, so one pixel read back from a target tells which
        // glyph was drawn there: 0xFF00003F is '?', code 0x3F.
        for (int n = 0; n < 256; ++n)
            picture.fillArea(n * w, 0, w, h, 0xFF000000u | static_cast<uint32_t>(n));
    }
    // A marker row with 256 starts: glyph n is 4 wide for even n and 5 wide for odd n.
    static void proportionalGlyphs(Picture& picture)
    {
        // 128 pairs of one even glyph (4) and one odd glyph (5) make 1152 columns, exactly the sum
        // of all 256 widths.
        const int width = 128 * 9;
        fill(picture, width, 8, 0);
        int x = 0;
        for (int n = 0; n < 256; ++n)
        {
            const int w = n % 2 == 0 ? 4 : 5;
            // One white pixel marks the column where the glyph starts; the rest of row 0 keeps the
            // 0 from the fill. The glyph itself begins in row 1, so 8 rows of picture give a
            // character height of 7.
            picture.getPixels()[x] = 0xFFFFFFFF;
            picture.fillArea(x, 1, w, 7, 0xFF000000u | static_cast<uint32_t>(n));
            x += w;
        }
    }
    // Takes a reference on the font, which the test must give back with releaseResource. The
    // height is set before the data, so that the face asked for has the wanted size.
    Font* trueType(uint32_t id, int32_t height)
    {
        Font* font = m_pFonts->allocResource(id, false);
        font->setFontHeight(height);
        font->setFontResourceID(kTTF);
        return font;
    }
    // Only looks the entry up and loads nothing. It gives null for a size that was never
    // requested; once a face is released its entry is still found, but with a null resource.
    const QV::KGL::DETAIL::ResourceEntry<QV::KGL::DETAIL::SizedFontData>* face(int32_t height)
    {
        return m_pFonts->getSizedFontDataManager()->findEntry(SizedFontDataManager::makeKey(kTTF, height));
    }

    PictureManager m_pictures;
    std::unique_ptr<FontManager> m_pFonts;
};

TEST_F(FontTest, FontsOfOneSizeShareAFaceAndTheFileIsHeldOnce)
{
    Font* a = trueType(1, 12);
    Font* b = trueType(2, 12);
    ASSERT_NE(a->getStandardFont(), nullptr);
    ASSERT_NE(face(12)->getResource(), nullptr);
    // Both fonts hold the one face, while the file is counted once per face and not once per font.
    // That is why the next count is 1 and not 2.
    EXPECT_EQ(face(12)->getRefCount(), 2u);
    EXPECT_EQ(m_pFonts->getFontDataManager()->findEntry(kTTF)->getRefCount(), 1u);
    // Moves b from the shared face to a new one: the count at size 12 falls to 1, and the face of
    // size 10 adds a second reference to the file.
    b->setFontHeight(10);
    // Two sizes: two faces over one copy of the file.
    EXPECT_EQ(face(12)->getRefCount(), 1u);
    EXPECT_NE(face(10)->getResource(), nullptr);
    EXPECT_EQ(m_pFonts->getFontDataManager()->findEntry(kTTF)->getRefCount(), 2u);
    // Font 1 was the last user of size 12, so that face goes, but the file must stay loaded for
    // the face of size 10 until font 2 is released too.
    m_pFonts->releaseResource(1);
    EXPECT_EQ(face(12)->getResource(), nullptr);
    EXPECT_NE(m_pFonts->getFontDataManager()->findEntry(kTTF)->getResource(), nullptr);
    m_pFonts->releaseResource(2);
    EXPECT_EQ(face(10)->getResource(), nullptr);
    EXPECT_EQ(m_pFonts->getFontDataManager()->findEntry(kTTF)->getResource(), nullptr);
}

TEST_F(FontTest, UnusableFontDataLeavesTheFontWithoutGlyphsAndCountsExact)
{
    Font* font = m_pFonts->allocResource(1, false);
    font->setFontResourceID(kTTF);
    font->setFontHeight(0); // no face at size 0
    EXPECT_EQ(font->getStandardFont(), nullptr);
    EXPECT_EQ(font->getStringWidth("abc", -1), 0);
    font->setFontResourceID(77); // no such data
    EXPECT_EQ(font->getStandardFont(), nullptr);
    // The data id is still 77 here, so this is one more request that cannot succeed. The font
    // recovers only when the next line names real data.
    font->setFontHeight(11);
    font->setFontResourceID(kTTF);
    ASSERT_NE(font->getStandardFont(), nullptr);
    m_pFonts->releaseResource(1);
    // Every failed request gave its counts back: nothing of the file stays loaded.
    EXPECT_EQ(m_pFonts->getFontDataManager()->findEntry(kTTF)->getRefCount(), 0u);
    EXPECT_EQ(m_pFonts->getFontDataManager()->findEntry(kTTF)->getResource(), nullptr);
}

TEST_F(FontTest, AdvancesRoundHalvesToEvenByLetterSpacing)
{
    // Find a glyph whose unhinted advance is a whole pixel and a half.
    for (int32_t size = 8; size <= 40; ++size)
    {
        Font* font = trueType(1, size);
        auto* glyphs = face(size)->getResource();
        for (uint32_t c = 'A'; c <= 'z'; ++c)
        {
            const CharBitmap* bitmap = glyphs->getCharBitmap(c);
            // Advances are in 1/64 pixel, so a remainder of 32 is exactly half a pixel, the one
            // case where the three spacings can be told apart by their rounding.
            if (bitmap == nullptr || bitmap->m_iAdvance % 64 != 32)
                continue;
            const int whole = bitmap->m_iAdvance / 64;
            // An advance of 416 is 6.5 pixels: tight gives 6, normal 6 and wide 7. An advance of
            // 480 is 7.5 pixels: tight gives 7, normal 8 and wide 8.
            const int even = whole % 2 == 0 ? whole : whole + 1;
            const char text[2] = {static_cast<char>(c), 0};
            font->setLetterSpacing(QV::KGL::eLetterSpacingTight);
            EXPECT_EQ(font->getStringWidth(text, -1), whole);
            font->setLetterSpacing(QV::KGL::eLetterSpacingNormal);
            EXPECT_EQ(font->getStringWidth(text, -1), even);
            font->setLetterSpacing(QV::KGL::eLetterSpacingWide);
            EXPECT_EQ(font->getStringWidth(text, -1), whole + 1);
            // Line height: the face's 26.6 height to the nearest pixel.
            EXPECT_EQ(font->getCharHeight(), glyphs->getLineHeight());
            m_pFonts->releaseResource(1);
            return;
        }
        // Gives the font back before the next size, so that each round starts from an unused font
        // 1.
        m_pFonts->releaseResource(1);
    }
    // Whether such a glyph exists depends on the installed font, so finding none skips the test
    // instead of passing it unchecked.
    GTEST_SKIP() << "no glyph with a half-pixel advance";
}

TEST_F(FontTest, GlyphCacheRendersOnceAndMissingCharactersAreQuestionMarks)
{
    Font* font = trueType(1, 14);
    auto* glyphs = face(14)->getResource();
    const CharBitmap* a = glyphs->getCharBitmap('a');
    // The same pointer comes back, so the second request was served from the cache.
    EXPECT_EQ(glyphs->getCharBitmap('a'), a);
    const size_t cached = glyphs->getCachedGlyphCount();
    // The font has no glyph for this code, so the bitmap of '?' stands in. That bitmap is the
    // single new cache entry counted below.
    const CharBitmap* missing = glyphs->getCharBitmap(0x10FFFD);
    EXPECT_EQ(missing, glyphs->getCharBitmap('?'));
    // The missing code is not cached under its own code: the next use renders again.
    EXPECT_EQ(glyphs->getCachedGlyphCount(), cached + 1);
    // UTF-8 text decodes to code points: "\xC3\xA9" is one character, U+00E9.
    EXPECT_EQ(font->getStringWidth("\xC3\xA9", -1), font->getStandardFont()->getCharWidthFor(0xE9));
    // The length counts characters and not bytes: 1 covers both bytes of the first character and
    // leaves out the x. A length of -1 measures the whole string.
    EXPECT_EQ(font->getStringWidth("\xC3\xA9x", 1), font->getStandardFont()->getCharWidthFor(0xE9));
    // These four bytes are the UTF-8 form of U+10FFFD, the missing code used above, so the text
    // measures as wide as a question mark.
    EXPECT_EQ(font->getStringWidth("\xF4\x8F\xBF\xBD", -1), font->getStringWidth("?", -1));
    m_pFonts->releaseResource(1);
}

TEST_F(FontTest, BlendingKeepsTheTargetsAlphaAndStaysInsideTheClip)
{
    // One coverage byte for each pixel of a glyph four wide and one high: full, about half, none,
    // full.
    const uint8_t coverage[4] = {255, 128, 0, 255};
    const CharBitmap glyph(0, 1, 0, 4, 1, 4, coverage);
    Picture target;
    fill(target, 6, 2, 0xFFFFFFFF);
    // A target alpha unlike the text colour's 0xFF shows which of the two survives the blend.
    target.getPixels()[3] = 0x40FFFFFF;
    target.setClipRect(QV::GP::Rect(0, 0, 3, 2));
    TrueTypeFont::drawChar(target, 0, 1, glyph, 0xFF102030);
    EXPECT_EQ(target.getPixel(0, 0), 0xFF102030u);
    // Coverage 128 of 255 goes about half way from white to the colour. For red, 255 towards 16
    // gives (16 * 128 + 255 * 127) / 255 = 135, which is 0x87.
    EXPECT_EQ(target.getPixel(1, 0), 0xFF878F97u);
    EXPECT_EQ(target.getPixel(2, 0), 0xFFFFFFFFu); // no coverage
    EXPECT_EQ(target.getPixel(3, 0), 0x40FFFFFFu); // outside the clip
    target.resetClipRect();
    TrueTypeFont::drawChar(target, 0, 1, glyph, 0xFF102030);
    // With the clip gone, full coverage replaces the colour completely, yet the pixel keeps its
    // own alpha of 0x40.
    EXPECT_EQ(target.getPixel(3, 0), 0x40102030u);
}

TEST_F(FontTest, TextDrawsInItsColourWithinTheBox)
{
    Font* font = trueType(1, 16);
    font->m_uTextColor = 0xFF0000FF;
    Picture target;
    fill(target, 40, 20, 0x80FFFFFF);
    // The box starts at column 2 and is 10 wide, so columns 2 to 11 may change and the others must
    // keep the background.
    font->draw(target, 2, 0, 10, 20, "MM");
    bool blue = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const uint32_t p = target.getPixel(x, y);
            EXPECT_EQ(p >> 24, 0x80u);
            if (x < 2 || x >= 12)
                EXPECT_EQ(p, 0x80FFFFFFu) << x << "," << y;
            // Only a fully covered pixel has the pure text colour, here with the target's alpha
            // 0x80 in place of the colour's 0xFF.
            blue = blue || p == 0x800000FFu;
        }
    EXPECT_TRUE(blue);
    // Without a selection glyph font, selection fills nothing with a transparent background
    // colour and draws in the text colour when the selection text colour is 0.
    fill(target, 40, 20, 0xFFFFFFFF);
    font->m_uSelectionBackgroundColor = 0x00FFFFFF;
    font->drawSelected(target, 0, 0, 40, 20, "M");
    bool found = false;
    for (int i = 0; i < 40 * 20; ++i)
        found = found || target.getPixels()[i] == 0xFF0000FFu;
    EXPECT_TRUE(found);
    m_pFonts->releaseResource(1);
}

TEST_F(FontTest, ModeChangeKeepsLetterSpacingAndHeightChangeSwapsTheFace)
{
    Font* font = m_pFonts->allocResource(3, false);
    // Set while the font still draws from picture 30, to show that the setting outlives the switch
    // to TrueType.
    font->setLetterSpacing(QV::KGL::eLetterSpacingTight);
    font->setFontResourceID(kTTF);
    font->setFontHeight(13);
    EXPECT_EQ(face(13), nullptr); // not TrueType yet: just stored
    font->setMode(Font::eModeTrueType);
    ASSERT_NE(font->getStandardFont(), nullptr);
    EXPECT_EQ(font->getLetterSpacing(), QV::KGL::eLetterSpacingTight);
    EXPECT_EQ(m_pictures.findEntry(30)->getRefCount(), 0u); // the glyph picture went with the mode
    // Setting the height it already has must not take a second reference; a count of 2 would keep
    // the face loaded after the change to 15.
    font->setFontHeight(13);
    EXPECT_EQ(face(13)->getRefCount(), 1u);
    font->setFontHeight(15);
    EXPECT_EQ(face(13)->getResource(), nullptr);
    EXPECT_EQ(face(15)->getRefCount(), 1u);
    m_pFonts->releaseResource(3);
}

TEST_F(FontTest, PictureFontsFixedAndProportional)
{
    Font* fixed = m_pFonts->allocResource(3, false);
    ASSERT_NE(fixed->getStandardFont(), nullptr);
    EXPECT_TRUE(fixed->getStandardFont()->isFixedWidth());
    EXPECT_EQ(fixed->getCharHeight(), 7);
    // A line break starts a new line and the widest line counts: two glyphs of 10 give 20, not 40
    // for all four letters.
    EXPECT_EQ(fixed->getStringWidth("ab\ncd", -1), 20);
    EXPECT_EQ(fixed->getStringWidth("ab\ncd", 1), 10);
    // Third glyph spans 20..30: its right half answers 3, or 2 with before set; beyond the line 4.
    EXPECT_EQ(fixed->getCharPos("abcd", 27, false), 3);
    EXPECT_EQ(fixed->getCharPos("abcd", 27, true), 2);
    EXPECT_EQ(fixed->getCharPos("abcd", 500, false), 4);
    Picture target;
    fill(target, 40, 7, 0xFFFFFFFF);
    // "é" is glyph 0xE9; the euro sign lies beyond Latin-1 and draws as '?'.
    fixed->draw(target, 0, 0, 40, 7, "\xC3\xA9\xE2\x82\xAC");
    // Cells are 10 wide, so column 5 lies in the first character and column 15 in the second.
    EXPECT_EQ(target.getPixel(5, 3), 0xFF0000E9u);
    EXPECT_EQ(target.getPixel(15, 3), 0xFF00003Fu);
    // Bytes that are not UTF-8 are taken as Latin-1.
    fixed->draw(target, 0, 0, 40, 7, "\xE9");
    EXPECT_EQ(target.getPixel(5, 3), 0xFF0000E9u);

    Font* proportional = m_pFonts->allocResource(4, false);
    ASSERT_NE(proportional->getStandardFont(), nullptr);
    EXPECT_FALSE(proportional->getStandardFont()->isFixedWidth());
    EXPECT_EQ(proportional->getCharHeight(), 7);
    EXPECT_EQ(proportional->getStandardFont()->getCharWidthFor(0), 4);
    EXPECT_EQ(proportional->getStandardFont()->getCharWidthFor(1), 5);
    // For a proportional font the general width is 5, the larger of the two glyph widths.
    EXPECT_EQ(proportional->getStandardFont()->getCharWidth(), 5);
    fill(target, 40, 7, 0xFFFFFFFF);
    proportional->draw(target, 0, 0, 40, 7, "\x01\x02");
    // Glyph 1 is 5 wide and fills columns 0 to 4, so glyph 2 starts at column 5. Row 0 already
    // shows the glyph's colour, so the marker row is not drawn.
    EXPECT_EQ(target.getPixel(4, 0), 0xFF000001u);
    EXPECT_EQ(target.getPixel(5, 6), 0xFF000002u);
    m_pFonts->releaseResource(3);
    m_pFonts->releaseResource(4);
    EXPECT_EQ(m_pictures.findEntry(30)->getRefCount(), 0u);
    EXPECT_EQ(m_pictures.findEntry(31)->getRefCount(), 0u);
}

TEST_F(FontTest, FontRecordsRoundTripAndBadOnesGiveNoFont)
{
    // The references and colours all differ, so two fields swapped in reading or writing would
    // change the bytes.
    const std::string record =
        Bytes().u32(1).u32(0).ref(30).ref(31).ref(32).u32(0x11223344).u32(0x55667788).str();
    ReadStream in(record);
    Font font;
    ASSERT_TRUE(font.read(in.get()));
    WriteStream out;
    ASSERT_TRUE(font.write(out.get()));
    EXPECT_EQ(out.bytes(), record);
    ReadStream oldVersion(Bytes().u32(0).u32(2).ref(0).ref(0).ref(0).u32(1).u32(2).str());
    EXPECT_TRUE(font.read(oldVersion.get()));
    EXPECT_EQ(font.getMode(), Font::eModeTrueType);
    // Cuts at 0, 5, 10 and so on stop short of the full record, and steps of 5 also end inside
    // four-byte numbers. Each shortened record must be refused.
    for (size_t cut = 0; cut < record.size(); cut += 5)
    {
        ReadStream shortRecord(record.substr(0, cut));
        EXPECT_FALSE(font.read(shortRecord.get()));
    }
    EXPECT_EQ(m_pFonts->allocResource(55, false), nullptr);
    // Releasing an id whose allocation gave null is allowed, so callers can pair the two calls
    // without a test.
    m_pFonts->releaseResource(55);
}

TEST_F(FontTest, TooNewFontRecordIsRefused)
{
    // The first number is the version. 0 and 1 are read in the tests above; 2 must be refused
    // although the rest of the record has the usual layout.
    add("FNT ", 9, Bytes().u32(2).u32(0).ref(30).ref(0).ref(0).u32(0).u32(0).str());
    commit();
    EXPECT_EQ(m_pFonts->allocResource(9, false), nullptr);
    m_pFonts->releaseResource(9);
}

} // namespace
