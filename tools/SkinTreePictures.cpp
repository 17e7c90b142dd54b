// The browser tree's node icons ("node-icons"): one square frame per icon number the tree's nodes
// use, drawn from a few shapes sampled 4 x 4 times per pixel so their edges are soft. COLORS
// gives, in order, the body of folders, sheets and devices, the accent of marks and notes, the
// lock, the record dot and the light of sheets and lines.
#include "tools/SkinPainter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tools
{

namespace
{

// The shapes work in a 16 x 16 unit square, scaled to the frame.
using Inside = std::function<bool(float x, float y)>;

// A view of one frame in the stacked strip: shapes are given in the 16 x 16 unit square, and fill
// moves them down by top. It refers to the picture rather than owning it, so the picture must
// outlive it. Shapes blend over what the frame already holds, so later fills cover earlier ones
// and the order of calls in the icon functions matters.
struct Canvas
{
    QV::UIA::Picture& picture;
    int top;
    int size;

    void fill(const Inside& inside, uint32_t colour) const
    {
        // Units per pixel: a 32 pixel frame gives 0.5, so pixel 31 samples units 15.5 to 16 and
        // the shape fills the frame at any size.
        const float scale = 16.0f / float(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Samples sit at the centres of a 4 x 4 grid within the pixel, at 0.125, 0.375,
                // 0.625 and 0.875 of its width. A pixel with 8 of its 16 samples inside is blended
                // with coverage 0.5; one with none is left untouched.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside((x + (sx + 0.5f) / 4) * scale, (y + (sy + 0.5f) / 4) * scale) ? 1 : 0;
                if (hits > 0)
                    blendPixel(picture, x, top + y, colour, hits / 16.0f);
            }
    }
};

// Left and top edges belong to the rectangle, right and bottom do not, so no sample counts in both
// of two rectangles that share an edge.
Inside rect(float x0, float y0, float x1, float y1)
{
    return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// Measures the distance to the nearest point of the rectangle inset by r, which rounds just the
// corners. With corner (1, 4.5) and r 1, the sample (1.1, 4.6) clamps to (2, 5.5), lies 1.27 away
// and is outside. r must not exceed half the shorter side, or std::clamp gets its bounds reversed.
Inside roundRect(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y)
    {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        const float cx = std::clamp(x, x0 + r, x1 - r);
        const float cy = std::clamp(y, y0 + r, y1 - r);
        return std::hypot(x - cx, y - cy) <= r;
    };
}

Inside circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) <= r; };
}

Inside ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y)
    {
        const float d = std::hypot(x - cx, y - cy);
        return d <= outer && d >= inner;
    };
}

// A stroke with round ends: t is the sample's projection on the segment, held to 0..1 so that
// samples past an end measure to the end point. For (8, 8) to (8, 4) with width 1.4, sample (8.5,
// 6) gives t 0.5 and distance 0.5, within 0.7. The 1e-6 floor avoids dividing by zero when both
// ends coincide, which leaves a dot.
Inside line(float x0, float y0, float x1, float y1, float width)
{
    return [=](float x, float y)
    {
        const float vx = x1 - x0, vy = y1 - y0;
        const float t = std::clamp(((x - x0) * vx + (y - y0) * vy) / std::max(vx * vx + vy * vy, 1e-6f), 0.0f, 1.0f);
        return std::hypot(x - x0 - t * vx, y - y0 - t * vy) <= width / 2;
    };
}

// A triangle by its corners, in any winding.
Inside triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
    return [=](float x, float y)
    {
        auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
        const float d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
        // Outside means the side values have mixed signs. A zero goes with either sign, so samples
        // on an edge count as inside.
        return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
    };
}

// The closure keeps its own copies of both shapes, so temporaries can be passed in.
Inside without(Inside a, Inside b)
{
    return [=](float x, float y) { return a(x, y) && !b(x, y); };
}

// The order of the members is the order of COLORS, as paintNodeIcons fills them by position.
struct Colours
{
    uint32_t body, accent, lock, record, light;
};

// The tab goes down to 6 and the body starts at 4.5, so the body drawn after it hides the seam.
void closedFolder(const Canvas& c, const Colours& k)
{
    c.fill(roundRect(1, 3, 7.5f, 6, 1), shade(k.body, 0.8f));
    c.fill(roundRect(1, 4.5f, 15, 13.5f, 1), k.body);
    c.fill(rect(1.5f, 5, 14.5f, 5.8f), shade(k.body, 1.25f));
}

// The flap narrows towards its top: from 1 to 15.5 at y 13.5, but from about 3.9 to 13.6 at y 7,
// where the darker back shows beside it.
void openFolder(const Canvas& c, const Colours& k)
{
    c.fill(roundRect(1, 3, 7.5f, 6, 1), shade(k.body, 0.7f));
    c.fill(roundRect(1, 4.5f, 14, 13.5f, 1), shade(k.body, 0.7f));
    // The front flap tilted open.
    c.fill([](float x, float y) { return y >= 7 && y < 13.5f && x >= 1 + (13.5f - y) * 0.45f && x < 15.5f - (13.5f - y) * 0.3f; },
           k.body);
}

// The mark that says a node opens: pointing right while closed, down while open.
void chevron(const Canvas& c, uint32_t colour, bool open)
{
    if (open)
        c.fill(triangle(8.5f, 9, 14.5f, 9, 11.5f, 12.5f), colour);
    else
        c.fill(triangle(10, 7, 13.5f, 10, 10, 13), colour);
}

void sheet(const Canvas& c, const Colours& k, uint32_t lines)
{
    c.fill(roundRect(2.5f, 1.5f, 13.5f, 14.5f, 1.2f), k.light);
    for (float y : {4.5f, 7.5f, 10.5f})
    {
        c.fill(circle(5, y + 0.5f, 0.9f), lines);
        c.fill(rect(7, y, 11.5f, y + 1.1f), lines);
    }
}

// The hole is cut out of the face because blending can't erase: what lies behind the disc stays
// visible through it.
void disc(const Canvas& c, uint32_t face, uint32_t mark)
{
    c.fill(without(circle(8, 8, 6.8f), circle(8, 8, 1.2f)), face);
    c.fill(ring(8, 8, 3.2f, 2.2f), mark);
}

void drive(const Canvas& c, const Colours& k, uint32_t lamp)
{
    c.fill(roundRect(1, 5, 15, 11.5f, 1.5f), k.body);
    c.fill(rect(2.5f, 9.5f, 10, 10.2f), shade(k.body, 0.6f));
    c.fill(circle(12.5f, 9.7f, 1), lamp);
}

void magnifier(const Canvas& c, const Colours& k)
{
    c.fill(ring(6.5f, 6.5f, 4.8f, 3.2f), k.light);
    c.fill(line(10, 10, 14, 14, 2.4f), k.accent);
}

// The walls start half a unit above the foot of the roof, so no gap shows between them.
void house(const Canvas& c, const Colours& k)
{
    c.fill(triangle(1, 8, 8, 1.5f, 15, 8), k.light);
    c.fill(rect(3, 7.5f, 13, 14), k.body);
    c.fill(rect(6.8f, 9.5f, 9.2f, 14), k.accent);
}

// dx and dy shift the whole note in units; 3.5 puts its head at x 7.5 and the tip of its flag at
// 13.5.
void note(const Canvas& c, uint32_t colour, float dx, float dy)
{
    c.fill(circle(4 + dx, 11.5f + dy, 2), colour);
    c.fill(rect(5.2f + dx, 3 + dy, 6.4f + dx, 11.5f + dy), colour);
    c.fill(triangle(5.2f + dx, 3 + dy, 10 + dx, 5 + dy, 5.2f + dx, 6.5f + dy), colour);
}

// The ring's lower half falls within the body, which leaves the upper half as the shackle.
void padlock(const Canvas& c, uint32_t colour)
{
    c.fill(ring(11.5f, 9.5f, 2.8f, 1.6f), colour);
    c.fill(roundRect(7.5f, 9.5f, 15.5f, 15.5f, 1), colour);
    c.fill(rect(11, 11.5f, 12, 13.5f), shade(colour, 0.35f));
}

void clock(const Canvas& c, const Colours& k)
{
    c.fill(ring(8, 8, 6.8f, 5.4f), k.light);
    c.fill(line(8, 8, 8, 4, 1.4f), k.accent);
    c.fill(line(8, 8, 11, 9.5f, 1.4f), k.accent);
}

// Nine bars one unit wide, 1.5 apart and centred on y 8. Bar 4, with height 12, covers x 7.5 to
// 8.5 and y 2 to 14. The loop's count must match the table.
void waveform(const Canvas& c, const Colours& k)
{
    const float heights[] = {3, 6, 10, 7, 12, 8, 5, 9, 4};
    for (int i = 0; i < 9; ++i)
    {
        const float h = heights[i];
        c.fill(rect(1.5f + i * 1.5f, 8 - h / 2, 2.5f + i * 1.5f, 8 + h / 2), i % 2 == 0 ? k.accent : k.light);
    }
}

// The box comes last to cover the records' lower ends, which reach 10 while it starts at 8; their
// tops alternate between 2 and 3.
void crate(const Canvas& c, const Colours& k)
{
    // Records standing in a box.
    for (int i = 0; i < 4; ++i)
        c.fill(roundRect(2.5f + i * 2.5f, 2 + (i % 2), 5 + i * 2.5f, 10, 0.6f), i % 2 == 0 ? k.light : k.accent);
    c.fill(roundRect(1, 8, 15, 14.5f, 1), k.body);
}

void player(const Canvas& c, const Colours& k)
{
    c.fill(roundRect(4, 1, 12, 15, 1.5f), k.light);
    c.fill(rect(5.2f, 2.3f, 10.8f, 6.5f), shade(k.accent, 0.8f));
    c.fill(ring(8, 10.8f, 2.8f, 1), k.body);
}

// The two states differ just in the colour of the body.
void bag(const Canvas& c, const Colours& k, bool open)
{
    c.fill(ring(8, 5.5f, 3, 1.9f), k.light);
    c.fill(roundRect(2, 5.5f, 14, 14.5f, 1.2f), open ? k.accent : k.body);
}

// The plug spans 7.2 to 10.8, exactly the straight part of the body's right edge between its
// rounded corners.
void usbStick(const Canvas& c, const Colours& k)
{
    c.fill(roundRect(3, 6, 12, 12, 1.2f), k.body);
    c.fill(rect(12, 7.2f, 15, 10.8f), k.light);
}

void network(const Canvas& c, const Colours& k)
{
    drive(c, k, k.accent);
    c.fill(rect(7.4f, 11.5f, 8.6f, 14), k.light);
    c.fill(rect(3, 13.5f, 13, 14.6f), k.light);
}

} // namespace

// Frames are square with the smaller of width and height as their side, and their number is fixed:
// style.frames is not read. A size of 20 x 16 gives a strip 16 wide and 464 high. A side under 8
// fails before the picture or layout is changed.
bool paintNodeIcons(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const int size = std::min(style.width, style.height);
    if (size < 8)
    {
        error = "node icons need at least 8 pixels";
        return false;
    }
    // Each colour missing from a short list falls back on its own, so a style can give the first
    // few and keep the rest.
    auto colour = [&style](size_t i, uint32_t fallback) { return i < style.colours.size() ? style.colours[i] : fallback; };
    const Colours k{colour(0, style.fill), colour(1, style.accent), colour(2, 0xFFFF8C1A), colour(3, 0xFFF0473C),
                    colour(4, 0xFFDCDCDC)};
    // One more than the highest icon number, 28. A new case above that needs this raised too, or
    // its frame is never drawn.
    constexpr int kFrames = 29;
    layout.frames = kFrames;
    picture.setSize(size, size * kFrames, true);
    // The shapes blend over the strip, so it has to start out empty.
    picture.clear(0);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const Canvas c{picture, frame * size, size};
        // The frame index is the icon number itself, so cases can't be renumbered without changing
        // which picture a node gets. Marks follow the icon they lie on.
        switch (frame)
        {
        case 0: sheet(c, k, k.accent); break;                        // playlist
        case 1: sheet(c, k, shade(k.body, 0.7f)); break;             // any other list
        case 2: openFolder(c, k); break;                              // open folder, nothing below
        case 3: closedFolder(c, k); break;                            // folder, nothing below
        case 4: usbStick(c, k); break;                                // removable volume
        case 5: disc(c, k.light, k.body); break;                      // optical volume
        case 6: drive(c, k, k.accent); break;                         // local disk
        case 7: network(c, k); break;                                 // network share
        case 8: disc(c, k.light, k.accent); break;                    // audio CD
        case 9: closedFolder(c, k); chevron(c, k.light, false); break; // folder that opens
        case 10: openFolder(c, k); chevron(c, k.light, true); break;   // opened folder
        case 11: crate(c, k); chevron(c, k.light, false); break;       // the collection
        case 12: crate(c, k); chevron(c, k.light, true); break;
        case 13: magnifier(c, k); break;                              // search results
        case 14: house(c, k); break;                                  // home
        case 15: closedFolder(c, k); note(c, k.accent, 3.5f, 0); break; // music folder
        case 16:                                                      // current playlist
            sheet(c, k, shade(k.body, 0.7f));
            c.fill(triangle(8, 8, 15, 11.5f, 8, 15), k.accent);
            break;
        case 17:                                                      // audio recordings
            c.fill(ring(8, 8, 6.8f, 5.4f), k.light);
            c.fill(circle(8, 8, 3.6f), k.record);
            break;
        case 19: clock(c, k); break;                                  // history
        case 22: waveform(c, k); break;                               // mix
        case 24:                                                      // playlist locked on disk
            sheet(c, k, shade(k.body, 0.7f));
            padlock(c, k.lock);
            break;
        case 26: player(c, k); break;                                 // music player
        case 27: bag(c, k, true); break;                              // store, open
        case 28: bag(c, k, false); break;                             // store
        // Frames 18, 20, 21, 23 and 25 stay empty but keep their place, so the numbers after them
        // still find their pictures.
        default: break;                                               // numbers no node uses
        }
    }
    return true;
}

} // namespace tools
