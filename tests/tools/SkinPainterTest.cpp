// The painted pictures: each kind gives the frames the toolkit cuts it into, and the frames show
// what their index means (a meter's lit segments, a knob's travel, a toggle's state).
#include "tools/SkinPainter.h"

#include <gtest/gtest.h>

namespace
{

uint32_t painterRed(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
uint32_t painterGreen(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
uint32_t painterBlue(uint32_t c)
{
    return c & 0xFF;
}

void painterPaint(const tools::PictureStyle& style, QV::UIA::Picture& picture, tools::PictureLayout& layout)
{
    std::string error;
    EXPECT_TRUE(tools::SkinPainter::paint(style, picture, layout, error)) << error;
}

} // namespace

TEST(SkinPainter, EachKindGivesTheFramesTheToolkitCutsItInto)
{
    struct Case
    {
        const char* kind;
        int width;
        int height;
        uint32_t frames; // asked for
        uint32_t expectedFrames;
        int frameWidth;
        int frameHeight;
    };
    const Case cases[] = {
        {"background", 32, 32, 0, 1, 32, 32},
        {"panel", 24, 24, 0, 1, 24, 24},
        {"button", 64, 24, 0, 4, 64, 24},
        {"toggle", 48, 24, 0, 7, 48, 24},
        {"toggle", 48, 24, 4, 13, 48, 24}, // four states, each normal, pressed, hovered, and disabled
        {"led", 12, 12, 0, 2, 12, 12},
        {"knob", 28, 28, 0, 41, 28, 28},
        {"knob", 32, 32, 65, 65, 32, 32},
        {"fader-track", 28, 140, 0, 1, 28, 140},
        {"fader-cap", 28, 14, 0, 1, 28, 14},
        {"meter", 8, 120, 0, 31, 8, 120}, // 30 segments of 4 pixels, and silence
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width));
        tools::PictureStyle style;
        style.kind = c.kind;
        style.width = c.width;
        style.height = c.height;
        style.frames = c.frames;
        tools::PictureLayout layout;
        QV::UIA::Picture picture;
        painterPaint(style, picture, layout);
        EXPECT_EQ(layout.frames, c.expectedFrames);
        EXPECT_EQ(picture.getNumAnimations(), c.expectedFrames);
        EXPECT_EQ(picture.getWidth(), c.frameWidth);
        EXPECT_EQ(picture.getHeight(), c.frameHeight * int(c.expectedFrames));
    }
    tools::PictureStyle wrong;
    wrong.kind = "wheel";
    wrong.width = wrong.height = 10;
    QV::UIA::Picture picture;
    tools::PictureLayout layout;
    std::string error;
    EXPECT_FALSE(tools::SkinPainter::paint(wrong, picture, layout, error));
    EXPECT_EQ(error, "unknown picture kind \"wheel\"");
    wrong.kind = "panel";
    wrong.width = 0;
    EXPECT_FALSE(tools::SkinPainter::paint(wrong, picture, layout, error));
}

TEST(SkinPainter, FramesShowWhatTheirIndexMeans)
{
    tools::PictureLayout layout;
    tools::PictureStyle meter;
    meter.kind = "meter";
    meter.width = 8;
    meter.height = 40; // 10 segments
    QV::UIA::Picture levels;
    painterPaint(meter, levels, layout);
    ASSERT_EQ(layout.frames, 11u);
    const int bottom = 40 - 2; // inside the lowest segment
    const int top = 1;         // inside the highest segment
    // Silence lights nothing; full scale lights green at the bottom and red at the top.
    EXPECT_LT(painterGreen(levels.getPixel(4, bottom)), 0x50u);
    EXPECT_GT(painterGreen(levels.getPixel(4, 10 * 40 + bottom)), 0xA0u);
    EXPECT_GT(painterRed(levels.getPixel(4, 10 * 40 + top)), 0xC0u);
    EXPECT_LT(painterGreen(levels.getPixel(4, 10 * 40 + top)), 0x60u);
    EXPECT_LT(painterRed(levels.getPixel(4, 9 * 40 + top)), 0x60u); // one below full: the top stays dark

    tools::PictureStyle knob;
    knob.kind = "knob";
    knob.width = knob.height = 28;
    knob.fill = 0xFF3A3D42;
    knob.accent = 0xFF3D8BFF;
    QV::UIA::Picture travel;
    painterPaint(knob, travel, layout);
    // Near the ring's right stop (lower right, 125 degrees from up): lit in the last frame only.
    const int x = 23;
    const int y = 20;
    EXPECT_LT(painterBlue(travel.getPixel(x, y)), 0x80u);
    EXPECT_GT(painterBlue(travel.getPixel(x, 40 * 28 + y)), 0xC0u);
    // A knob centred on its default: the middle frame lights neither stop, each end its own side.
    knob.fromCentre = true;
    QV::UIA::Picture centred;
    painterPaint(knob, centred, layout);
    const int leftX = 27 - x;
    EXPECT_LT(painterBlue(centred.getPixel(leftX, 20 * 28 + y)), 0x80u);
    EXPECT_LT(painterBlue(centred.getPixel(x, 20 * 28 + y)), 0x80u);
    EXPECT_GT(painterBlue(centred.getPixel(leftX, y)), 0xC0u);
    EXPECT_LT(painterBlue(centred.getPixel(x, y)), 0x80u);
    EXPECT_GT(painterBlue(centred.getPixel(x, 40 * 28 + y)), 0xC0u);

    tools::PictureStyle toggle;
    toggle.kind = "toggle";
    toggle.width = 48;
    toggle.height = 24;
    toggle.fill = 0xFF34373C;
    toggle.accent = 0xFFFF8C1A;
    toggle.border = 4;
    QV::UIA::Picture states;
    painterPaint(toggle, states, layout);
    EXPECT_LT(painterRed(states.getPixel(24, 12)), 0x50u);      // off: grey
    EXPECT_GT(painterRed(states.getPixel(24, 24 + 12)), 0xE0u); // on: the accent
    EXPECT_GT(painterRed(states.getPixel(24, 5 * 24 + 12)), painterRed(states.getPixel(24, 24 + 12)) - 1);
    EXPECT_EQ(states.getPixel(0, 0), 0u); // rounded corner

    // Four states step from the fill to the accent.
    toggle.frames = 4;
    QV::UIA::Picture steps;
    painterPaint(toggle, steps, layout);
    const uint32_t reds[] = {painterRed(steps.getPixel(24, 12)), painterRed(steps.getPixel(24, 24 + 12)),
                             painterRed(steps.getPixel(24, 48 + 12)), painterRed(steps.getPixel(24, 72 + 12))};
    EXPECT_LT(reds[0], reds[1]);
    EXPECT_LT(reds[1], reds[2]);
    EXPECT_LT(reds[2], reds[3]);
    EXPECT_GT(reds[3], 0xE0u);
}

// A fader drawn as a strip shows its cap at the bottom stop in frame 0 and at the top in the last
// frame; a straight pointer's bar walks its travel between the insets; one too short is refused.
TEST(SkinPainter, FaderStripsAndPointersWalkTheirTravel)
{
    tools::PictureStyle fader;
    fader.kind = "fader-strip";
    fader.width = 28;
    fader.height = 100;
    fader.frames = 5;
    fader.accent = 0xFF3D8BFF;
    QV::UIA::Picture picture;
    tools::PictureLayout layout;
    painterPaint(fader, picture, layout);
    ASSERT_EQ(layout.frames, 5u);
    ASSERT_EQ(picture.getHeight(), 500);
    // The cap's accent line runs across its middle (the cap is 14 high here).
    auto accentRow = [&](int frame)
    {
        for (int y = 0; y < 100; ++y)
            if (picture.getPixel(14, frame * 100 + y) == fader.accent)
                return y;
        return -1;
    };
    EXPECT_EQ(accentRow(0), 86 + 6);
    EXPECT_EQ(accentRow(4), 6);
    EXPECT_EQ(accentRow(2), 43 + 6);

    tools::PictureStyle pointer;
    pointer.kind = "pointer";
    pointer.width = 100;
    pointer.height = 10;
    pointer.frames = 3;
    pointer.border = 5;
    pointer.horizontal = true;
    pointer.accent = 0xFFFF0000;
    painterPaint(pointer, picture, layout);
    for (const auto& [frame, x] : {std::pair{0, 5}, {1, 50}, {2, 94}})
    {
        EXPECT_EQ(picture.getPixel(x, frame * 10 + 5), pointer.accent) << frame;
        EXPECT_EQ(picture.getPixel(x + 3, frame * 10 + 5), 0u) << frame;
    }

    fader.height = 30;
    std::string error;
    EXPECT_FALSE(tools::SkinPainter::paint(fader, picture, layout, error));
    EXPECT_NE(error.find("fader strip"), std::string::npos);
}

TEST(SkinPainter, NodeIconsGiveEachNodeNumberItsIconAndTheLockOnlyToTheLockedPlaylist)
{
    tools::PictureStyle style;
    style.kind = "node-icons";
    style.width = style.height = 16;
    const uint32_t lock = 0xFFFF8C1A;
    style.colours = {0xFFA0A4AA, 0xFF3D8BFF, lock, 0xFFF0473C, 0xFFDCDCDC};
    tools::PictureLayout layout;
    QV::UIA::Picture picture;
    painterPaint(style, picture, layout);
    ASSERT_EQ(layout.frames, 29u);
    ASSERT_EQ(picture.getHeight(), 16 * 29);
    auto pixels = [&](int frame, auto&& test)
    {
        int count = 0;
        for (int y = frame * 16; y < frame * 16 + 16; ++y)
            for (int x = 0; x < 16; ++x)
                count += test(picture.getPixels()[y * 16 + x]) ? 1 : 0;
        return count;
    };
    auto inked = [](uint32_t p) { return (p >> 24) > 0x80; };
    auto locked = [lock](uint32_t p) { return (p >> 24) > 0xF0 && (p & 0xFFFFFF) == (lock & 0xFFFFFF); };
    // Every number a node uses has an icon; the playlist and the locked one differ by the lock.
    for (int frame : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 22, 24, 26, 27, 28})
        EXPECT_GT(pixels(frame, inked), 20) << frame;
    EXPECT_GT(pixels(24, locked), 10);
    EXPECT_EQ(pixels(0, locked), 0);
    // A folder that opens carries the mark that says so, in the light colour; an empty one does not.
    auto light = [](uint32_t p) { return (p >> 24) > 0xF0 && painterGreen(p) > 0xD0; };
    EXPECT_GT(pixels(9, light), 5);
    EXPECT_GT(pixels(10, light), 5);
    EXPECT_EQ(pixels(3, light), 0);
}
