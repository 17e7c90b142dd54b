/*
 * Checks how panel, text and selectable text items draw, count their pictures and fonts, and read
 * and write their records. No window is needed: items draw into a picture in memory, and single
 * pixels are compared. The fixture writes test pictures and fonts into a resource container,
 * registers it, and starts a picture manager and then a font manager on top of it. Tests pass
 * these managers to the items and read the managers' reference counts to see that what an item
 * took is given back. An item that loaded something needs deInit with the same managers before
 * TearDown stops them.
 */
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/SelectableTextPanelItem_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "tests/kgl/KglTestSupport.h"

using namespace kgltest;
using QV::GP::Rect;
using QV::KGL::FontManager;
using QV::KGL::PictureManager;
using QV::KGL::DETAIL::PanelItem;
using QV::KGL::DETAIL::SelectableTextPanelItem;
using QV::KGL::DETAIL::TextItem;
using QV::KGL::DETAIL::TextPanelItem;
using QV::UIA::Picture;

namespace
{

// Pictures: 10 one frame 6x4 red; 11 three frames stacked (6x4 each: red, green, blue); 12 a 9x9
// nine-piece picture with 3-pixel borders. Fonts: 1 a fixed 4x12 picture font whose glyph n has
// colour 0xFF0000nn (picture 30), 2 the same over picture 31 (another colour set).
class ItemTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        Picture one;
        fill(one, 6, 4, 0xFFFF0000);
        addPicture(10, one);
        Picture three;
        // The whole strip starts red, so only frames 1 and 2, at rows 4 and 8, need their own
        // fill.
        fill(three, 6, 12, 0xFFFF0000);
        three.fillArea(0, 4, 6, 4, 0xFF00FF00);
        three.fillArea(0, 8, 6, 4, 0xFF0000FF);
        addPicture(11, three);
        Picture nine;
        // Each corner gets its own colour and the rest stays grey, so a stretched copy shows which
        // piece landed where.
        fill(nine, 9, 9, 0xFF808080);
        nine.fillArea(0, 0, 3, 3, 0xFF000001);
        nine.fillArea(6, 0, 3, 3, 0xFF000002);
        nine.fillArea(0, 6, 3, 3, 0xFF000003);
        nine.fillArea(6, 6, 3, 3, 0xFF000004);
        addPicture(12, nine);
        // The table has two entries: picture 11 with three frames, and picture 12 with one frame
        // and borders of 3. Picture 10 and the glyph pictures have no entry.
        add("PM  ", 1,
            Bytes()
                .u32(3)
                .s32(2)
                .u32(11)
                .properties(false, 1, 3, 0, 0, 0, 0, 0)
                .u32(12)
                .properties(false, 1, 1, 3, 3, 3, 3, 3)
                .str());
        // A glyph's colour carries its character code, so a pixel names both the character and the
        // font. Character 7 sits at x 28 of the strip and is 0xFF000007 in picture 30 but
        // 0xFF00FF07 in picture 31.
        for (uint32_t picture : {30u, 31u})
        {
            Picture glyphs;
            fill(glyphs, 256 * 4, 12, 0);
            for (int n = 0; n < 256; ++n)
                glyphs.fillArea(n * 4, 0, 4, 12,
                                (picture == 30 ? 0xFF000000u : 0xFF00FF00u) | static_cast<uint32_t>(n));
            addPicture(picture, glyphs);
        }
        add("FNT ", 1, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        add("FNT ", 2, Bytes().u32(1).u32(0).ref(31).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        // The container has to be written and registered before the managers start, since they
        // look up their tables in it.
        commit();
        ASSERT_TRUE(m_pictures.init(1));
        m_pFonts = std::make_unique<FontManager>(&m_pictures);
        ASSERT_TRUE(m_pFonts->init(0));
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at an earlier assertion, because TearDown
        // runs even then. Fonts go before pictures, as the font manager was built on the picture
        // manager.
        if (m_pFonts != nullptr)
            m_pFonts->deInit();
        m_pFonts.reset();
        m_pictures.deInit();
        KglTest::TearDown();
    }
    uint32_t pictureCount(uint32_t id)
    {
        // An id without an entry and an entry nobody holds both give 0, so tests can compare with
        // 0 after a release without caring whether the entry remains.
        return m_pictures.findEntry(id) ? m_pictures.findEntry(id)->getRefCount() : 0;
    }
    uint32_t fontCount(uint32_t id)
    {
        return m_pFonts->findEntry(id) ? m_pFonts->findEntry(id)->getRefCount() : 0;
    }

    // Declared before the font manager, which keeps working with its address, so that it is also
    // destroyed after it.
    PictureManager m_pictures;
    std::unique_ptr<FontManager> m_pFonts;
};

// An item counts as transparent when what lies behind may show through: before a draw mode is set,
// with a colour whose alpha is below 0xFF, such as 0x80FF0000, and in picture mode without a
// picture.
TEST_F(ItemTest, PanelTransparencyByModeAndColour)
{
    PanelItem item;
    Picture target;
    fill(target, 8, 8, 0xFF123456);
    item.draw(target, Rect(0, 0, 8, 8), 0, Rect(0, 0, 8, 8));
    EXPECT_EQ(target.getPixel(3, 3), 0xFF123456u);
    EXPECT_TRUE(item.isTransparent());
    EXPECT_FALSE(item.setColor(0xFFB0B0B0));
    EXPECT_TRUE(item.setDrawMode(QV::KGL::eDrawModeColor));
    EXPECT_FALSE(item.isTransparent());
    item.setColor(0x80FF0000);
    EXPECT_TRUE(item.isTransparent());
    item.setDrawMode(QV::KGL::eDrawModePicture);
    EXPECT_TRUE(item.isTransparent()); // no picture
    item.setPictureID(10, &m_pictures, false);
    EXPECT_FALSE(item.isTransparent());
    item.deInit(&m_pictures);
}

TEST_F(ItemTest, PanelPictureFramesAndPartialClips)
{
    PanelItem item;
    item.setDrawMode(QV::KGL::eDrawModePicture);
    ASSERT_TRUE(item.setPictureID(11, &m_pictures, false));
    Picture target;
    fill(target, 10, 10, 0xFFFFFFFF);
    // The 6x4 frame placed at (2, 2) covers x 2 to 7 and y 2 to 5. The right and bottom edges of a
    // rectangle are exclusive, so x 8 keeps the white of the target.
    item.draw(target, Rect(2, 2, 8, 6), 5, Rect(2, 2, 8, 6)); // frame 5 of 3 shows the last
    EXPECT_EQ(target.getPixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(target.getPixel(7, 5), 0xFF0000FFu);
    EXPECT_EQ(target.getPixel(8, 5), 0xFFFFFFFFu);
    fill(target, 10, 10, 0xFFFFFFFF);
    // The last rectangle is the clip. It limits the drawing to x 4 and 5, so x 3 and x 6 stay
    // white although the frame covers them.
    item.draw(target, Rect(2, 2, 8, 6), 1, Rect(4, 3, 6, 5));
    EXPECT_EQ(target.getPixel(4, 3), 0xFF00FF00u);
    EXPECT_EQ(target.getPixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(target.getPixel(6, 3), 0xFFFFFFFFu);
    Rect rect(1, 1, 100, 100);
    // The size becomes that of one frame, 6x4, and not that of the 6x12 strip. The top left corner
    // stays, which turns (1, 1, 100, 100) into (1, 1, 7, 5).
    item.adjustSize(rect);
    EXPECT_EQ(rect, Rect(1, 1, 7, 5));
    item.deInit(&m_pictures);
}

TEST_F(ItemTest, PanelStretchesNinePieces)
{
    PanelItem item;
    item.setDrawMode(QV::KGL::eDrawModeStretched);
    item.setPictureID(12, &m_pictures, false);
    Picture target;
    fill(target, 40, 30, 0xFFFFFFFF);
    // The target is 30x20. The corners keep their 3x3 size, which leaves 24x14 for the stretched
    // middle, and the last pixel drawn is (34, 24).
    const Rect rect(5, 5, 35, 25);
    item.draw(target, rect, 0, rect);
    EXPECT_EQ(target.getPixel(5, 5), 0xFF000001u);
    EXPECT_EQ(target.getPixel(34, 5), 0xFF000002u);
    EXPECT_EQ(target.getPixel(5, 24), 0xFF000003u);
    EXPECT_EQ(target.getPixel(34, 24), 0xFF000004u);
    EXPECT_EQ(target.getPixel(20, 15), 0xFF808080u);
    EXPECT_EQ(target.getPixel(20, 5), 0xFF808080u);
    EXPECT_EQ(target.getPixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(target.getPixel(35, 25), 0xFFFFFFFFu);
    Rect fitted = rect;
    item.adjustSize(fitted); // resizable both ways: unchanged
    EXPECT_EQ(fitted, rect);
    item.setDrawMode(QV::KGL::eDrawModeColor);
    item.adjustSize(fitted);
    EXPECT_EQ(fitted, rect);
    item.deInit(&m_pictures);
}

TEST_F(ItemTest, PanelPictureCountsAreExact)
{
    PanelItem item;
    ASSERT_TRUE(item.setPictureID(10, &m_pictures, false));
    // Setting the id already held reports no change and must not count a second time.
    EXPECT_FALSE(item.setPictureID(10, &m_pictures, false));
    EXPECT_EQ(pictureCount(10), 1u);
    EXPECT_TRUE(item.setPictureID(11, &m_pictures, false));
    EXPECT_EQ(pictureCount(10), 0u);
    EXPECT_EQ(pictureCount(11), 1u);
    // A missing picture holds its count too, and is given back once.
    EXPECT_TRUE(item.setPictureID(99, &m_pictures, false));
    // The check passes whether init reports failure or succeeds without a picture. What matters is
    // that init does not count the missing picture again.
    EXPECT_FALSE(item.init(&m_pictures, false) && item.getPicture() != nullptr);
    EXPECT_EQ(pictureCount(99), 1u);
    // Id 0 stands for no picture: the old one is released and nothing is taken.
    EXPECT_TRUE(item.setPictureID(0, &m_pictures, false));
    EXPECT_EQ(pictureCount(99), 0u);
    EXPECT_EQ(item.getPicture(), nullptr);
    // An id copied over a loaded picture: each picture is released once, by its own id.
    item.setPictureID(10, &m_pictures, false);
    PanelItem other;
    // Without a manager only the id is stored and nothing is counted, so this item needs no
    // deInit.
    other.setPictureID(11, nullptr, false);
    item.setPanelPropertiesFrom(other);
    // At this point the item still holds picture 10 but carries id 11. Here init has to release
    // the one it loaded, not the one its id names, and then take the new one.
    EXPECT_TRUE(item.init(&m_pictures, false));
    EXPECT_EQ(pictureCount(10), 0u);
    EXPECT_EQ(pictureCount(11), 1u);
    item.deInit(&m_pictures);
    // The second call finds nothing loaded and must leave the count alone.
    item.deInit(&m_pictures);
    EXPECT_EQ(pictureCount(11), 0u);
    // An external picture replaces what is shown; the managed count stays until deInit.
    item.init(&m_pictures, false);
    Picture external;
    fill(external, 2, 2, 0xFF00FF00);
    // The item keeps the address and makes no copy, so the external picture has to live as long as
    // the item shows it.
    item.setExternalPicture(&external, &m_pictures);
    EXPECT_EQ(item.getPicture(), &external);
    EXPECT_EQ(pictureCount(11), 1u);
    item.deInit(&m_pictures);
    EXPECT_EQ(pictureCount(11), 0u);
}

TEST_F(ItemTest, PanelRecordsReadOldVersionsAndWriteBack)
{
    const std::string v1 = Bytes().panel(2, 0x11223344, 12).str();
    // The two records differ only in their first word, the version. Both are written back as
    // version 1.
    const std::string v0 = Bytes().u32(0).u32(2).u32(0x11223344).ref(12).str();
    for (const std::string& record : {v0, v1})
    {
        ReadStream in(record);
        PanelItem item;
        ASSERT_TRUE(item.read(in.get()));
        EXPECT_EQ(item.getDrawMode(), QV::KGL::eDrawModePicture);
        EXPECT_EQ(item.getPictureID(), 12u);
        WriteStream out;
        ASSERT_TRUE(item.write(out.get()));
        EXPECT_EQ(out.bytes(), v1);
    }
    // A record is five words, 20 bytes, and a read cut off after any number of bytes from 0 to 19
    // has to fail instead of leaving fields silently unset.
    for (size_t cut = 0; cut < v1.size(); ++cut)
    {
        ReadStream in(v1.substr(0, cut));
        PanelItem item;
        EXPECT_FALSE(item.read(in.get()));
    }
}

TEST_F(ItemTest, TextLinesAndAlignment)
{
    TextItem item;
    EXPECT_EQ(item.getLineCount(), 0);
    // A line break at the end opens one more, empty line, which makes three lines here, while an
    // item without text has none.
    EXPECT_TRUE(item.setText("ab\ncd\n"));
    EXPECT_EQ(item.getLineCount(), 3);
    EXPECT_FALSE(item.setText("ab\ncd\n"));
    item.setText("\x01\x02\n\x03");
    ASSERT_TRUE(item.setFontID(1, m_pFonts.get(), false));
    item.setVertAlignment(QV::KGL::eAlignCenter);
    item.setHorzAlignment(QV::KGL::eAlignRight);
    Picture target;
    fill(target, 40, 40, 0xFFFFFFFF);
    // Two 12-pixel lines centred in 20 pixels start 2 pixels above the rectangle.
    item.draw(target, Rect(10, 10, 30, 30), nullptr, false);
    // Glyphs are 4 pixels wide, so the last one covers x 26 to 29 and the one before it ends at
    // 25. Text is not clipped to the rectangle: the first line really appears at y 8, above the
    // top edge at 10.
    EXPECT_EQ(target.getPixel(29, 8), 0xFF000002u);
    EXPECT_EQ(target.getPixel(26, 8), 0xFF000002u);
    EXPECT_EQ(target.getPixel(25, 8), 0xFF000001u);
    EXPECT_EQ(target.getPixel(29, 20), 0xFF000003u);
    EXPECT_EQ(target.getPixel(30, 8), 0xFFFFFFFFu);
    // A passed text is one line, whatever it holds.
    fill(target, 40, 40, 0xFFFFFFFF);
    item.setVertAlignment(QV::KGL::eAlignLeft);
    item.setHorzAlignment(QV::KGL::eAlignLeft);
    // A text passed to draw replaces the item's own, and a null pointer, as in the call above,
    // means the item's own text. The row at y 12 stays white because no second line is started.
    item.draw(target, Rect(0, 0, 40, 40), "\x05\n\x06", false);
    EXPECT_EQ(target.getPixel(0, 0), 0xFF000005u);
    EXPECT_EQ(target.getPixel(0, 12), 0xFFFFFFFFu);
    item.deInit(m_pFonts.get());
    EXPECT_EQ(fontCount(1), 0u);
}

TEST_F(ItemTest, TextPanelRecordsAndBorders)
{
    TextPanelItem item;
    EXPECT_EQ(item.getTextBorderLeft(), 1);
    // Version 1 ends after the text and carries no borders, so the item has borders of 1 after
    // reading it.
    const std::string v1 = Bytes().u32(1).panel(1, 0xFF000000, 0).u32(1).ref(1).u32(1).u32(2).str("hi").str();
    ReadStream in1(v1);
    ASSERT_TRUE(item.read(in1.get()));
    EXPECT_EQ(item.getTextBorderBottom(), 1);
    EXPECT_EQ(item.getText(), "hi");
    // Version 2 adds four border words after the text: left 3, right 4, then 5 and 6 for top and
    // bottom.
    const std::string v2 = Bytes()
                               .u32(2)
                               .panel(1, 0xFF000000, 10)
                               .u32(1)
                               .ref(1)
                               .u32(1)
                               .u32(2)
                               .str("hi")
                               .u32(3)
                               .u32(4)
                               .u32(5)
                               .u32(6)
                               .str();
    ReadStream in2(v2);
    ASSERT_TRUE(item.read(in2.get()));
    EXPECT_EQ(item.getTextBorderRight(), 4);
    WriteStream out;
    ASSERT_TRUE(item.write(out.get()));
    EXPECT_EQ(out.bytes(), v2);
    // A text length beyond the record fails the read without reading it.
    const std::string huge =
        Bytes().u32(2).panel(1, 0xFF000000, 0).u32(1).ref(1).u32(1).u32(2).u32(0xFFFFFFF0).str();
    ReadStream in3(huge);
    EXPECT_FALSE(item.read(in3.get()));
    // The borders 5 and 6 from the record before are still in place after the failed read. Until a
    // font is loaded a text height of 8 is assumed, giving 19; with the 12-pixel font it becomes
    // 23.
    EXPECT_EQ(item.getItemHeight(), 8 + 5 + 6);
    ASSERT_TRUE(item.init(&m_pictures, m_pFonts.get(), false));
    EXPECT_EQ(item.getItemHeight(), 12 + 5 + 6);
    item.deInit(&m_pictures, m_pFonts.get());
    EXPECT_EQ(fontCount(1), 0u);
}

TEST_F(ItemTest, SelectableRowsDrawSelectedAndDisabledLooks)
{
    SelectableTextPanelItem item;
    item.setDrawMode(QV::KGL::eDrawModeColor);
    item.setColor(0xFF333333);
    item.setText("\x07");
    // With no left or top border the glyph covers x 0 to 3 and y 0 to 11, so (0, 0) tests the font
    // and (10, 13) tests only the fill.
    item.setTextBorderLeft(0);
    item.setTextBorderTop(0);
    item.setFontID(1, m_pFonts.get(), false);
    item.setSelectedFontID(2, m_pFonts.get(), false);
    item.setSelectedColor(0xFF0000AA);
    Picture target;
    fill(target, 20, 14, 0xFFFFFFFF);
    const Rect rect(0, 0, 20, 14);
    item.draw(target, rect, rect, nullptr, true, false);
    EXPECT_EQ(target.getPixel(10, 13), 0xFF0000AAu); // selection colour instead of the panel colour
    EXPECT_EQ(target.getPixel(0, 0), 0xFF00FF07u);   // selected font
    // Drawing the selected look must not change the item's own settings.
    EXPECT_EQ(item.getDrawMode(), QV::KGL::eDrawModeColor);
    item.draw(target, rect, rect, nullptr, true, true); // disabled wins
    EXPECT_EQ(target.getPixel(10, 13), 0xFF7D7D7Du);
    // No disabled font was set, so the normal font is used, not the selected one.
    EXPECT_EQ(target.getPixel(0, 0), 0xFF000007u);
    item.draw(target, rect, rect, nullptr, false, false);
    EXPECT_EQ(target.getPixel(10, 13), 0xFF333333u);
    // A three-frame panel picture shows frame 1 for selection and no fill.
    item.setDrawMode(QV::KGL::eDrawModePicture);
    item.setPictureID(11, &m_pictures, false);
    item.draw(target, rect, rect, nullptr, true, false);
    // Column 5 lies right of the glyph but still inside the 6x4 frame.
    EXPECT_EQ(target.getPixel(5, 1), 0xFF00FF00u);
    item.deInit(&m_pictures, m_pFonts.get());
    EXPECT_EQ(fontCount(1), 0u);
    EXPECT_EQ(fontCount(2), 0u);
    EXPECT_EQ(pictureCount(11), 0u);
}

TEST_F(ItemTest, SelectableRecordsKeepDefaultsForVersionZeroAndWriteBack)
{
    const std::string textPanel = Bytes()
                                      .u32(2)
                                      .panel(1, 0xFF000000, 0)
                                      .u32(1)
                                      .ref(1)
                                      .u32(0)
                                      .u32(0)
                                      .str("x")
                                      .u32(1)
                                      .u32(1)
                                      .u32(1)
                                      .u32(1)
                                      .str();
    SelectableTextPanelItem item;
    // A version 0 record holds nothing after its version word, so the colours keep the values the
    // item was built with.
    ReadStream v0(textPanel + Bytes().u32(0).str());
    ASSERT_TRUE(item.read(v0.get()));
    EXPECT_EQ(item.getSelectedColor(), 0xFFFFFFFFu);
    EXPECT_EQ(item.getDisabledColor(), 0xFF7D7D7Du);
    const std::string v1 =
        textPanel + Bytes().u32(1).ref(2).ref(3).u32(0x11111111).u32(0x22222222).u8(1).u8(0).str();
    ReadStream in(v1);
    ASSERT_TRUE(item.read(in.get()));
    WriteStream out;
    ASSERT_TRUE(item.write(out.get()));
    EXPECT_EQ(out.bytes(), v1);
    ReadStream plain(textPanel);
    // This reads the text panel part alone, with no version word behind it. It also sets both
    // colours to 0, replacing those just read, and does not return to the defaults seen for
    // version 0.
    ASSERT_TRUE(item.readTextPanelItem(plain.get()));
    EXPECT_EQ(item.getSelectedColor(), 0u);
    EXPECT_EQ(item.getDisabledColor(), 0u);
}

} // namespace
