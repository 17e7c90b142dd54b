/*
 * Draws into pictures in memory and checks the result pixel by pixel, so no window or display is
 * needed. Most tests draw through a PictureDC, fetch its picture with world() and reduce it to the
 * set or bounding box of pixels that are no longer white. That works because a new PictureDC is
 * expected to start out white. The tests with a plain DeviceContext attach a Picture as the port,
 * draw, and detach before they look at it. Text tests check ranges instead of exact pixels.
 */
#include "uia/src/draw/DeviceContext.h"
#include "platform/font/FontFace.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using QV::GP::Point;
using QV::GP::Rect;
using QV::UIA::DeviceContext;
using QV::UIA::Font;
using QV::UIA::Picture;
using QV::UIA::PictureDC;

namespace
{

// Opaque white in full 32 bits: a pixel with white colour channels but another alpha counts as
// ink.
constexpr unsigned int kWhite = 0xFFFFFFFF;

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel that differs from white.
PixelSet inked(const Picture& p)
{
    PixelSet out;
    for (int y = 0; y < p.getHeight(); ++y)
        for (int x = 0; x < p.getWidth(); ++x)
            if (p.getPixel(x, y) != kWhite)
                out.insert({x, y});
    return out;
}

// Right and bottom are exclusive: a single pixel at (4, 4) gives 4, 4, 5, 5. Without any ink the
// start values stay, so left is huge and right is -1, which fails the range checks in the text
// test.
struct InkBox
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

InkBox inkBox(const Picture& p)
{
    InkBox box;
    for (const auto& [x, y] : inked(p))
    {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    }
    return box;
}

const Picture& world(const PictureDC& dc)
{
    return *dc.getWorld();
}

} // namespace

// Horizontal, vertical and 45-degree lines leave out their last pixel, and a line of no length
// draws nothing. Other slopes include it.
TEST(DeviceContext, LinesEndBeforeTheTargetWhenStraightOrDiagonal)
{
    struct Case
    {
        int x1, y1, x2, y2;
        PixelSet expected;
    };
    // In the line to (4, 2) the exact y is 0.5 at x = 1 and 1.5 at x = 3; the expected pixels (1,
    // 1) and (3, 2) show that halves go up.
    const std::vector<Case> cases = {
        {0, 0, 10, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {5, 2, 2, 2, {{5, 2}, {4, 2}, {3, 2}}},
        {3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {3, 4, 3, 1, {{3, 4}, {3, 3}, {3, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {4, 0, 1, 3, {{4, 0}, {3, 1}, {2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {2, 2, 2, 2, {}},
    };
    for (const Case& c : cases)
    {
        // A new context for each case keeps the ink of one line out of the next comparison.
        PictureDC dc(Point(12, 8));
        dc.line(c.x1, c.y1, c.x2, c.y2, 0x000000);
        EXPECT_EQ(inked(world(dc)), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        // The pen moves to the requested target even when that pixel, or the whole line, is not
        // drawn.
        EXPECT_EQ(dc.getPenPosition(), Point(c.x2, c.y2));
    }

    // The end pixel of a sloped line is included and drawn opaque in the colour.
    PictureDC dc(Point(12, 8));
    dc.line(0, 0, 10, 5, 0x123456);
    EXPECT_EQ(world(dc).getPixel(10, 5), 0xFF123456u);
    EXPECT_EQ(world(dc).getPixel(0, 0), 0xFF123456u);
}

// drawRect() and fillRect() read the same Rect differently. A fill covers left to right - 1, while
// a frame has its last column at right - 2, and likewise for rows. So a rectangle one pixel wide
// or high has no frame at all.
TEST(DeviceContext, RectangleOutlinesAndFills)
{
    PictureDC dc(Point(10, 10));
    dc.drawRect(Rect(1, 1, 2, 9), 0x000000); // one pixel wide: nothing
    dc.drawRect(Rect(1, 1, 9, 2), 0x000000); // one pixel high: nothing
    EXPECT_TRUE(inked(world(dc)).empty());

    dc.drawRect(Rect(4, 4, 6, 6), 0x000000); // 2 by 2 frames one pixel
    EXPECT_EQ(inked(world(dc)), (PixelSet{{4, 4}}));

    PictureDC frame(Point(10, 10));
    frame.drawRect(Rect(1, 2, 6, 6), QV::UIA::Pen(0x0000FF));
    // Rect(1, 2, 6, 6) gives columns 1 to 4 and rows 2 to 4. The inner pixels (2, 3) and (3, 3)
    // are not in the set, so a filled frame would fail.
    PixelSet expected;
    for (int x = 1; x <= 4; ++x)
        expected.insert({{x, 2}, {x, 4}});
    expected.insert({{1, 3}, {4, 3}});
    EXPECT_EQ(inked(world(frame)), expected);
    EXPECT_EQ(world(frame).getPixel(1, 2), 0xFF0000FFu);

    PictureDC fill(Point(10, 10));
    fill.fillRect(Rect(2, 3, 5, 5), 0xFF8000);
    // fillRect() with a colour leaves it as both fore and back colour. Each 8-bit channel is
    // widened by 257: 0xFF becomes 65535 and 0x80 becomes 128 * 257 = 32896.
    EXPECT_EQ(fill.getForeColor(), (QV::UIA::DETAIL::RGBColor{65535, 32896, 0}));
    EXPECT_EQ(fill.getBackColor(), (QV::UIA::DETAIL::RGBColor{65535, 32896, 0}));
    PixelSet filled;
    for (int y = 3; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            filled.insert({x, y});
    EXPECT_EQ(inked(world(fill)), filled);
    EXPECT_EQ(world(fill).getPixel(2, 3), 0xFFFF8000u);

    fill.fillRect(Rect(6, 6, 8, 8), QV::UIA::Brush(0x00FF00));
    EXPECT_EQ(world(fill).getPixel(7, 7), 0xFF00FF00u);
    // (8, 8) is the excluded corner of the rectangle and must stay untouched.
    EXPECT_EQ(world(fill).getPixel(8, 8), kWhite);
}

TEST(DeviceContext, DrawingStaysInsideThePortAndHonoursTheOrigin)
{
    PictureDC dc(Point(6, 4));
    dc.fillRect(Rect(-50, -50, 50, 50), 0x000000);
    dc.line(-20, 2, 40, 2, 0xFF0000);
    // At x = 0 this line is at y of about -4.1, above the port, so (0, 0) must keep the black of
    // the fill.
    dc.line(-7, -9, 30, 17, 0xFF0000);
    EXPECT_EQ(world(dc).getPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(world(dc).getPixel(5, 2), 0xFFFF0000u);
    // Starts left of the port and runs past its right edge. No pixel is checked afterwards; the
    // call only has to cope with glyphs that are partly or wholly outside.
    dc.textOut(-3, 3, "WWWWWWWWWWWWWWWW", QV::UIA::eStdFontANSIVar, {});

    // A context with an origin draws moved by it.
    Picture port;
    ASSERT_TRUE(port.setSize(10, 10, true));
    port.clear(kWhite);
    {
        DeviceContext shifted(5, 4);
        shifted.attachOSHandle(&port);
        shifted.fillRect(Rect(0, 0, 2, 1), 0x000000);
        shifted.detachOSHandle();
    }
    EXPECT_EQ(inked(port), (PixelSet{{5, 4}, {6, 4}}));

    // A detached context draws nothing.
    DeviceContext detached(0, 0);
    // There is no picture to inspect here: the test passes when both calls return without a port.
    detached.fillRect(Rect(0, 0, 5, 5), 0x000000);
    detached.line(0, 0, 5, 5, 0x000000);
}

// The visible part is the overlap of the 10 by 3 picture and the 6 by 6 drawing area at (0, 2):
// columns 0 to 5, rows 2 to 4. It reaches outside the port's own clip and ignores its origin, so
// the context has to replace both while attached and restore them on detaching.
TEST(DeviceContext, WindowContextCopiesThePictureIntoItsDrawingArea)
{
    Picture port;
    ASSERT_TRUE(port.setSize(8, 8, true));
    port.clear(kWhite);
    port.setClipRect(Rect(1, 1, 5, 5));
    port.setOrigin(Point(2, 2));
    const Rect clipBefore = port.getClipRect();

    Picture content;
    ASSERT_TRUE(content.setSize(10, 3, true));
    for (int i = 0; i < 30; ++i)
        content.getPixels()[i] = 0x00000100u * static_cast<unsigned int>(i + 1); // alpha 0 kept as it is
    // With the alpha flag set, blending these pixels of alpha 0 would leave the port white; the
    // expected values show a plain copy.
    content.setAlphaChannel(true);

    int token = 0; // the window is only named, never called
    auto* window = reinterpret_cast<QV::UIA::DETAIL::WindowImpl*>(&token);
    DeviceContext dc(0, 0);
    dc.updateFromPicture(content); // not attached to a window: nothing
    dc.setWindow(window, Rect(0, 2, 6, 8));
    dc.attachOSHandle(&port);
    dc.updateFromPicture(content);
    dc.detachOSHandle();
    dc.clearWindow();

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x < 6 && y >= 2 && y < 5;
            // Content pixels are numbered from 1 along rows of 10, so port pixel (3, 4) must hold
            // number 2 * 10 + 3 + 1 = 24, that is 0x00001800.
            const unsigned int want =
                inside ? 0x00000100u * static_cast<unsigned int>((y - 2) * 10 + x + 1) : kWhite;
            EXPECT_EQ(port.getPixel(x, y), want) << x << "," << y;
        }
    // The port's own clip and origin come back when the context lets go.
    EXPECT_TRUE(port.isClipping());
    EXPECT_EQ(port.getClipRect(), clipBefore);
    EXPECT_EQ(port.getOrigin(), Point(2, 2));
}

TEST(DeviceContext, TextHasItsInkBoxAroundTheBaselineAndKeepsThePen)
{
    if (plat::font::Face::standard(plat::font::Family::Sans) == nullptr)
        GTEST_SKIP() << "no DejaVu Sans font installed";
    PictureDC dc(Point(200, 50));
    // A pen position away from the origin and from the text start shows up any movement caused by
    // textOut().
    dc.moveTo(3, 4);
    DeviceContext::TextOutMode mode;
    mode.m_uTextColour = 0x0000FF;
    dc.textOut(20, 30, "Hello, world", QV::UIA::eStdFontANSIVar, mode);
    EXPECT_EQ(dc.getPenPosition(), Point(3, 4));
    EXPECT_EQ(dc.getForeColor(), (QV::UIA::DETAIL::RGBColor{0, 0, 65535}));

    const InkBox box = inkBox(world(dc));
    // 12-pixel DejaVu Sans: capitals about 9 pixels above the baseline, the comma below it.
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.left, 23);
    EXPECT_GE(box.top, 30 - 12);
    EXPECT_LE(box.top, 30 - 7);
    // Bottom is exclusive, so a value above 30 means ink on row 30 or lower.
    EXPECT_GT(box.bottom, 30);
    EXPECT_LE(box.bottom, 30 + 4);
    EXPECT_GE(box.right - box.left, 55);
    EXPECT_LE(box.right - box.left, 95);

    // Ink is in the text colour: the darkest pixel is pure blue.
    bool fullBlue = false;
    // Glyph edges may be blends with the background, so one pixel of the exact colour is enough.
    for (const auto& [x, y] : inked(world(dc)))
        fullBlue |= world(dc).getPixel(x, y) == 0xFF0000FFu;
    EXPECT_TRUE(fullBlue);

    // UTF-8 text is read as characters: two accented letters measure as two glyphs.
    plat::font::Face* face = plat::font::Face::standard(plat::font::Family::Sans);
    EXPECT_EQ(face->measure(L"\u00e9\u00e9", 2), 2 * face->measure(L"e", 1));
    PictureDC accented(Point(60, 30));
    accented.textOut(5, 20, "\xc3\xa9\xc3\xa9", QV::UIA::eStdFontANSIVar, {});
    const InkBox accentBox = inkBox(world(accented));
    // Read byte by byte, the four bytes would give four glyphs and a much wider box. The 2 extra
    // pixels allow for ink that reaches past the measured advance.
    EXPECT_LE(accentBox.right - accentBox.left, 2 * face->measure(L"e", 1) + 2);
}

// A font that is not created, or is destroyed again, reports a height of 1 instead of failing. A
// created one gives fixed numbers: "hello" measures 5 * 10 = 50 wide and 10 high.
TEST(DeviceContext, FontsReportFixedMetrics)
{
    ASSERT_TRUE(DeviceContext::globalInit());
    EXPECT_FALSE(DeviceContext::s_stdfontANSIVar.isCreated());
    EXPECT_EQ(DeviceContext::s_stdfontANSIVar.getFontHeight(), 1);
    EXPECT_EQ(DeviceContext::s_stdfontANSIVar.getFontLineHeight(), 1);
    EXPECT_EQ(DeviceContext::s_stdfontANSIVar.getStringSize("hello"), Point(1, 1));
    DeviceContext::globalDeinit();

    Font font;
    Font::CreateData data;
    data.m_pName = "Display";
    data.m_uFlags = 0x8;
    ASSERT_TRUE(font.create(data));
    // A font that already exists refuses a second create() and keeps its metrics, as the next
    // checks show.
    EXPECT_FALSE(font.create(data));
    EXPECT_EQ(font.getFontHeight(), 10);
    EXPECT_EQ(font.getFontLineHeight(), 8);
    EXPECT_EQ(font.getStringSize("hello"), Point(50, 10));
    font.destroy();
    EXPECT_EQ(font.getFontHeight(), 1);

    // A second globalInit() is refused until globalDeinit() has run; after that it succeeds again.
    EXPECT_TRUE(Font::globalInit());
    EXPECT_FALSE(Font::globalInit());
    Font::globalDeinit();
    EXPECT_TRUE(Font::globalInit());
    Font::globalDeinit();
}

TEST(PictureDC, ResizingAndCopyingOutOfIt)
{
    PictureDC dc(Point(4, 3));
    const Picture* before = dc.getWorld();
    dc.setSize(Point(4, 3));
    // Asking for the size it already has must keep the same Picture object, so pointers from
    // getWorld() stay valid.
    EXPECT_EQ(dc.getWorld(), before);
    dc.setSize(Point(5, 4));
    EXPECT_EQ(dc.getWidth(), 5);
    EXPECT_EQ(world(dc).getWidth(), 5);
    EXPECT_EQ(world(dc).getHeight(), 4);

    dc.fillRect(Rect(0, 0, 5, 4), 0x102030);
    dc.fillRect(Rect(1, 1, 3, 3), 0x405060);

    Picture target;
    ASSERT_TRUE(target.setSize(6, 6, true));
    target.clear(0x00000000);
    // The last two arguments are the source corner: target (1, 1) comes from source (2, 2), inside
    // the inner rectangle, and target (2, 2) from source (3, 3), just outside it.
    target.copyAreaUC(0, 0, 3, 3, dc, 1, 1);
    EXPECT_EQ(target.getPixel(0, 0), 0xFF405060u);
    EXPECT_EQ(target.getPixel(1, 1), 0xFF405060u);
    EXPECT_EQ(target.getPixel(2, 2), 0xFF102030u);
    EXPECT_EQ(target.getPixel(3, 3), 0x00000000u);

    // The clipped copy keeps the source anchored to the unclipped position.
    target.clear(0);
    target.setClipRect(Rect(4, 4, 6, 6));
    // Target (4, 4) must come from source (1, 1). If the source started again at the clip corner,
    // it would come from (0, 0) and show 0xFF102030.
    target.copyArea(3, 3, 3, 3, dc, 0, 0);
    EXPECT_EQ(target.getPixel(3, 3), 0u);
    EXPECT_EQ(target.getPixel(4, 4), 0xFF405060u);
    EXPECT_EQ(target.getPixel(5, 5), 0xFF405060u);

    // A world of no size copies nothing.
    PictureDC empty(Point(0, 0));
    // The clip is lifted first; otherwise (0, 0) would stay 0 because of the clip and prove
    // nothing about the empty source.
    target.resetClipRect();
    target.clear(0);
    target.copyAreaUC(0, 0, 2, 2, empty, 0, 0);
    EXPECT_EQ(target.getPixel(0, 0), 0u);
}
