/*
 * Pins down how Picture draws, down to the rounding of single pixels. Most tests set up a small
 * picture of known content, draw into it and read back single pixels or the whole buffer; several
 * go on drawing on the result of the step before, so the order of their statements matters.
 * Drawing calls and clip rectangles count from the origin, while getPixel reads absolute
 * positions. Areas are half-open: the right and bottom edges, like the end point of a line, are
 * not drawn.
 */
#include "PictureTestSupport.h"

using QV::GP::Point;
using QV::GP::Rect;
using QV::UIA::Picture;
using namespace PictureTest;

TEST(Picture, FillAndCopyArithmetic)
{
    Picture p;
    makePicture(p, 4, 4, 0xFFFFFFFF);
    // A fill colour with alpha 0 leaves the pixels as they are, their alpha included.
    p.fillArea(0, 0, 4, 4, 0x00000000);
    EXPECT_EQ(p.getPixel(1, 1), 0xFFFFFFFFu);
    p.fillArea(0, 0, 2, 2, 0x80FFFFFF);
    EXPECT_EQ(p.getPixel(1, 1), 0x00FFFFFFu); // blending a colour over itself keeps it; alpha 0
    EXPECT_EQ(p.getPixel(2, 2), 0xFFFFFFFFu);
    p.fillArea(2, 2, 2, 2, 0xFF102030);
    EXPECT_EQ(p.getPixel(3, 3), 0xFF102030u);

    Picture src;
    makePicture(src, 2, 2, 0x80FFFFFF);
    src.setAlphaChannel(true);
    Picture dst;
    makePicture(dst, 2, 2, 0xFFFFFFFF);
    // The fill above weighs the two colours 128 and 128 of 256, which keeps white at 255. This
    // copy weighs them 128 and 127, so white over white gives 255 * 255 / 256 = 254 (0xFE).
    dst.copyArea(0, 0, 2, 2, src, 0, 0);
    EXPECT_EQ(dst.getPixel(0, 0), 0x00FEFEFEu);

    // Without the alpha channel the words move unchanged, alpha 0 included.
    src.setAlphaChannel(false);
    src.getPixels()[0] = 0x00123456;
    dst.copyArea(0, 0, 2, 2, src, 0, 0);
    EXPECT_EQ(dst.getPixel(0, 0), 0x00123456u);

    // Only the colour bits flip. The pixel held 0x00FFFFFF after the blend, so it becomes 0 with
    // its alpha unchanged.
    p.invertArea(0, 0, 1, 1);
    EXPECT_EQ(p.getPixel(0, 0), 0x00000000u);
}

TEST(Picture, SizeAndBuffer)
{
    Picture p;
    EXPECT_FALSE(p.reallocData(0, 0, true)); // no buffer yet... until one is made
    ASSERT_TRUE(p.setSize(4, 4, true));
    p.clear(0xFF010203);
    p.setOrigin(Point(1, 1));
    // With false the larger buffer is kept: 4 * 4 pixels of 4 bytes stay allocated as 64 bytes for
    // a picture that needs 16. The old pixels therefore survive, while the origin goes back to (0,
    // 0).
    ASSERT_TRUE(p.setSize(2, 2, false));
    EXPECT_EQ(p.getAllocated(), 64u);
    EXPECT_EQ(p.getPixel(0, 0), 0xFF010203u);
    EXPECT_EQ(p.getOrigin(), Point(0, 0));
    EXPECT_FALSE(p.isClipping());
    // Gives up the surplus and leaves exactly 2 * 2 * 4 = 16 bytes.
    ASSERT_TRUE(p.reallocData(0, 0, true));
    EXPECT_EQ(p.getAllocated(), 16u);
    // A size whose byte count overflows is refused and keeps the picture.
    ASSERT_TRUE(p.setSize(3, 3, true));
    // 70000 * 70000 * 4 is 19.6 billion bytes, which does not fit in 32 bits; a wrapped product
    // would pass for a much smaller buffer.
    EXPECT_FALSE(p.setSize(70000, 70000, true));
    EXPECT_FALSE(p.setSize(-1, 5, true));
    EXPECT_EQ(p.getWidth(), 3);
}

TEST(Picture, ClippingAndOrigin)
{
    Picture p;
    makePicture(p, 20, 20, 0xFF000000);
    // A clip rectangle wholly outside the picture becomes empty but stays in force, so nothing is
    // drawn. It does not count as having no clip.
    p.setClipRect(Rect(30, 30, 40, 40));
    EXPECT_TRUE(p.isClipping());
    EXPECT_TRUE(p.getClipRect().isEmpty());
    p.fillArea(0, 0, 20, 20, 0xFFFFFFFF);
    p.drawLine(0, 0, 19, 19, 0xFFFFFFFF);
    p.drawRectangle(0, 0, 20, 20, 0xFFFFFFFF);
    EXPECT_EQ(pixels(p), std::vector<unsigned int>(400, 0xFF000000));

    p.resetClipRect();
    p.setOrigin(Point(10, 10));
    // With the origin at (10, 10) the clip is cut to what lies between the origin and the
    // picture's far edge, 20 - 10 = 10. Negative coordinates therefore fall outside it, and the
    // fill below, at absolute 5 to 8, draws nothing.
    p.setClipRect(Rect(-100, -100, 100, 100));
    EXPECT_EQ(p.getClipRect(), Rect(0, 0, 10, 10));
    p.fillArea(-5, -5, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(p.getPixel(6, 6), 0xFF000000u);
    // Moving the origin keeps the clip on the same absolute pixels.
    p.setOrigin(Point(5, 5));
    // Relative 5 to 15 from origin 5 is the same absolute 10 to 20 as before.
    EXPECT_EQ(p.getClipRect(), Rect(5, 5, 15, 15));

    // Corners given right to left come back right to left, clipped; dx only when the left moved.
    p.resetOrigin();
    p.setClipRect(Rect(2, 2, 10, 10));
    Rect r(12, 4, 5, 8);
    // Starting from 7 shows that checkClipRect writes both offsets even when it has nothing to
    // report.
    int dx = 7, dy = 7;
    EXPECT_TRUE(p.checkClipRect(r, &dx, &dy));
    EXPECT_EQ(r, Rect(10, 4, 5, 8));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    Rect left(0, 0, 5, 5);
    EXPECT_TRUE(p.checkClipRect(left, &dx, &dy));
    // The offset is the old edge minus the new one, 0 - 2 = -2.
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, -2);
}

TEST(Picture, TilingStaysAnchoredWhenClipped)
{
    Picture tile;
    makePattern(tile, 3, 2, 5);
    Picture whole, half;
    makePicture(whole, 16, 8, 0);
    makePicture(half, 16, 8, 0);
    // The tile grid starts at the destination corner (1, 1), not at the clip edge. The first
    // visible pixel of the clipped picture, (8, 3), must therefore show tile pixel ((8 - 1) % 3,
    // (3 - 1) % 2) = (1, 0).
    whole.copyAreaRepeated(1, 1, 14, 6, tile, 0, 0, 3, 2);
    half.setClipRect(Rect(8, 3, 16, 8));
    half.copyAreaRepeated(1, 1, 14, 6, tile, 0, 0, 3, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            if (x >= 8 && y >= 3)
                ASSERT_EQ(half.getPixel(x, y), whole.getPixel(x, y)) << x << "," << y;
            else
                ASSERT_EQ(half.getPixel(x, y), 0u);
            if (x >= 1 && x < 15 && y >= 1 && y < 7)
                ASSERT_EQ(whole.getPixel(x, y), tile.getPixel((x - 1) % 3, (y - 1) % 2));
        }
}

TEST(Picture, StretchedNinePieces)
{
    // 3 × 3 source, one-pixel borders: corners, edges and centre each a distinct colour.
    Picture src;
    ASSERT_TRUE(src.setSize(3, 3, true));
    for (int i = 0; i < 9; ++i)
        src.getPixels()[i] = 0xFF000000u | static_cast<unsigned int>(i + 1);
    src.setHorzResizable(true);
    src.setVertResizable(true);
    src.setFixedLeft(1);
    src.setFixedRight(1);
    src.setFixedTop(1);
    src.setFixedBottom(1);

    Picture dst;
    makePicture(dst, 7, 6, 0);
    dst.putStretched(Rect(1, 1, 6, 5), src, 0, nullptr);
    // Maps a destination coordinate to the source column or row: the first to 0, the last to 2,
    // everything between to the stretched middle 1. For the target (1, 1, 6, 5), pixel (3, 2) maps
    // to (1, 1), the centre colour 0xFF000005.
    auto srcIndex = [](int d, int lo, int hi) { return d == lo ? 0 : (d == hi - 1 ? 2 : 1); };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
        {
            unsigned int expected = 0;
            if (x >= 1 && x < 6 && y >= 1 && y < 5)
                expected = src.getPixel(srcIndex(x, 1, 6), srcIndex(y, 1, 5));
            ASSERT_EQ(dst.getPixel(x, y), expected) << x << "," << y;
        }
    // Drawing the pieces must not leave a clip rectangle set on the destination.
    EXPECT_FALSE(dst.isClipping());

    // Borders that leave no middle draw nothing.
    src.setFixedLeft(2);
    Picture none;
    makePicture(none, 7, 6, 0);
    none.putStretched(Rect(0, 0, 7, 6), src, 0, nullptr);
    EXPECT_EQ(pixels(none), std::vector<unsigned int>(42, 0));

    // Without resize flags: drawn once, unscaled, at the top-left corner.
    Picture plain;
    makePicture(plain, 2, 2, 0xFF0000FF);
    Picture once;
    makePicture(once, 5, 5, 0);
    once.putStretched(Rect(1, 1, 5, 5), plain, 0, nullptr);
    EXPECT_EQ(once.getPixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(once.getPixel(3, 3), 0u);
}

TEST(Picture, PutPictureFrames)
{
    Picture strip;
    ASSERT_TRUE(strip.setSize(2, 6, true));
    for (int f = 0; f < 3; ++f)
        strip.fillArea(0, f * 2, 2, 2, 0xFF000000u | static_cast<unsigned int>(f + 1));
    // Divides the strip's six rows into three frames of two rows, one above the other.
    strip.setNumAnimations(3);
    Picture dst;
    makePicture(dst, 2, 2, 0);
    // A frame number past the end shows the last frame; wrapping round would give frame 9 % 3 = 0
    // with colour 1.
    dst.putPicture(0, 0, strip, 9, nullptr);
    EXPECT_EQ(dst.getPixel(1, 1), 0xFF000003u);
    dst.clear(0);
    // Starts at row 7 of a strip only 6 rows high, so there is nothing to copy.
    const Rect beyond(0, 7, 2, 9);
    dst.putPicture(0, 0, strip, 0, &beyond);
    EXPECT_EQ(dst.getPixel(0, 0), 0u);
}

TEST(Picture, LinesAndOutlines)
{
    const unsigned int c = 0xFFFFFFFF;
    Picture p;
    makePicture(p, 8, 8, 0);
    p.drawLineUC(0, 0, 5, 0, c);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(p.getPixel(x, 0), x < 5 ? c : 0u);
    p.clear(0);
    // The end point is left out, so a line from a point to itself draws nothing.
    p.drawLineUC(2, 2, 2, 2, c);
    EXPECT_EQ(pixels(p), std::vector<unsigned int>(64, 0));
    p.drawLineUC(0, 0, 4, 4, c);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.getPixel(i, i), c);
    EXPECT_EQ(p.getPixel(4, 4), 0u);

    p.clear(0);
    Point seg[4] = {{3, 5}, {3, 1}, {-5, 0}, {-1, 0}};
    p.drawLines(seg, 4, c);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(p.getPixel(3, y), (y >= 2 && y <= 5) ? c : 0u) << y;
    // drawLines changes the caller's array: this x went in as -5. An array with negative entries
    // does not come back as it was passed.
    EXPECT_EQ(seg[2].x, -31000);

    // A line leaving the picture is clipped, never drawn outside.
    p.clear(0);
    p.drawLine(-3, -3, 20, 20, c);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.getPixel(i, i), c);

    p.clear(0);
    p.drawRectangleUC(1, 1, 3, 1, c);
    EXPECT_EQ(p.getPixel(2, 1), c);
    EXPECT_EQ(p.getPixel(2, 2), 0u);
    p.drawRectangleUC(1, 4, 1, 4, 0x80FFFFFF);
    // The middle of a one-wide column is blended twice.
    EXPECT_EQ(p.getPixel(1, 4), 0x007F7F7Fu);
    EXPECT_EQ(p.getPixel(1, 5), 0x00BFBFBFu);

    // Clipped so that only the bottom row shows.
    p.clear(0);
    p.setClipRect(Rect(0, 6, 8, 8));
    // The outline covers rows 2 to 6, and the clip starts at row 6.
    p.drawRectangle(1, 2, 5, 5, c);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(p.getPixel(x, 6), (x >= 1 && x < 6) ? c : 0u);
    EXPECT_EQ(p.getPixel(1, 7), 0u);
}

TEST(Picture, GrabAndLayers)
{
    Picture p, grabbed;
    makePattern(p, 6, 6, 2);
    p.grabPicture(2, 1, 3, 2, grabbed);
    ASSERT_EQ(grabbed.getWidth(), 3);
    EXPECT_EQ(grabbed.getPixel(2, 1), p.getPixel(4, 2));

    Picture layers;
    makePicture(layers, 1, 1, 0xFF10FF80); // base 0x10, weight B 255, weight A 128
    // The sum 16 + about 255 + 1 exceeds a byte in each channel and is held at 255 instead of
    // wrapping.
    layers.processLayers(0x00020406, 0x00FFFFFF);
    EXPECT_EQ(layers.getPixel(0, 0), 0xFFFFFFFFu);
    makePicture(layers, 1, 1, 0x7F000080);
    // With base 0 and weight B 0 only the first colour counts, scaled by 128 where 255 is full:
    // 255 gives 128 (0x80), 128 gives 64 (0x40) and 254 gives 127 (0x7F). The picture's own alpha
    // 0x7F stays.
    layers.processLayers(0x00FF80FE, 0);
    EXPECT_EQ(layers.getPixel(0, 0), 0x7F80407Fu);

    makePattern(p, 3, 3, 4);
    const auto before = pixels(p);
    p.flipVertical();
    // Index 7 is row 2, column 1 of the three-wide picture, so the bottom row has moved to the
    // top.
    EXPECT_EQ(p.getPixel(1, 0), before[7]);
    p.flipVertical();
    EXPECT_EQ(pixels(p), before);
}

// Without a clip rectangle the picture's own edges bound fills, copies, outlines and inversions:
// a caller that draws past them (a menu taller than its window) must not write outside the buffer.
TEST(Picture, DrawingWithoutClipStaysInsideThePicture)
{
    Picture p;
    makePicture(p, 4, 4, 0xFF000000);
    // Rows -2 to 0 leave only row 0 inside, so row 1 must stay black.
    p.fillArea(-2, -2, 10, 3, 0xFFFFFFFF);
    EXPECT_EQ(p.getPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.getPixel(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(p.getPixel(0, 1), 0xFF000000u);
    p.setOrigin(Point(2, 2));
    p.fillArea(0, 0, 100, 100, 0xFF00FF00);
    EXPECT_EQ(p.getPixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(p.getPixel(1, 2), 0xFF000000u);
    p.invertArea(-10, -10, 100, 100);
    EXPECT_EQ(p.getPixel(3, 3), 0xFFFF00FFu);
    // From origin (2, 2) this outline runs from -1 to 48, so all four edges lie off the picture
    // and nothing may appear. Pixel (1, 1) is still white further down.
    p.drawRectangle(-3, -3, 50, 50, 0xFF0000FF);
    Picture src;
    makePicture(src, 8, 8, 0xFF123456);
    p.resetOrigin();
    p.copyArea(2, 2, 8, 8, src, 0, 0);
    EXPECT_EQ(p.getPixel(3, 3), 0xFF123456u);
    EXPECT_EQ(p.getPixel(1, 1), 0xFFFFFFFFu); // black inverted, outside the copy
    p.copyAreaRepeated(-1, -1, 20, 20, src, 0, 0, 2, 2);
    EXPECT_EQ(p.getPixel(0, 0), 0xFF123456u);
}
