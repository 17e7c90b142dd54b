#include "tools/SkinPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tools
{

namespace
{

constexpr uint32_t kOutline = 0xFF0C0D0E;
constexpr uint32_t kLight = 0xFFF2F2F2;
constexpr uint32_t kMeterGreen = 0xFF2EC75A;
constexpr uint32_t kMeterYellow = 0xFFE8D23A;
constexpr uint32_t kMeterRed = 0xFFF0473C;

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

uint8_t channel(uint32_t colour, int shift)
{
    return static_cast<uint8_t>((colour >> shift) & 0xFF);
}

// A filled circle (or ring when inner > 0) with soft edges, centred at (cx, cy) in frame pixels.
void disc(QV::UIA::Picture& picture, int top, int size, float cx, float cy, float outer, float inner,
          uint32_t colour)
{
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            float coverage = clamp01(outer - d + 0.5f);
            if (inner > 0)
                coverage = std::min(coverage, clamp01(d - inner + 0.5f));
            if (coverage > 0)
                blendPixel(picture, x, top + y, colour, coverage);
        }
}

// The angle a knob shows for a position 0..1: from lower left (-135 degrees from up) clockwise
// to lower right (+135 degrees).
float knobAngle(float position)
{
    return (-135.0f + 270.0f * position) * std::numbers::pi_v<float> / 180.0f;
}

// A ring segment from the start angle to the end angle (clockwise from up), soft at its radii.
void arc(QV::UIA::Picture& picture, int top, int size, float cx, float cy, float outer, float inner,
         float from, float to, uint32_t colour)
{
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            const float d = std::hypot(dx, dy);
            const float angle = std::atan2(dx, -dy);
            if (angle < from || angle > to)
                continue;
            const float coverage = std::min(clamp01(outer - d + 0.5f), clamp01(d - inner + 0.5f));
            if (coverage > 0)
                blendPixel(picture, x, top + y, colour, coverage);
        }
}

// A line of the given width with soft edges, from (x0, y0) to (x1, y1).
void stroke(QV::UIA::Picture& picture, int top, int size, float x0, float y0, float x1, float y1, float width,
            uint32_t colour)
{
    const float vx = x1 - x0;
    const float vy = y1 - y0;
    const float length2 = std::max(vx * vx + vy * vy, 1e-6f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float px = x + 0.5f - x0;
            const float py = y + 0.5f - y0;
            const float t = clamp01((px * vx + py * vy) / length2);
            const float d = std::hypot(px - t * vx, py - t * vy);
            const float coverage = clamp01(width / 2 - d + 0.5f);
            if (coverage > 0)
                blendPixel(picture, x, top + y, colour, coverage);
        }
}

// A box with a vertical gradient from the top colour to the bottom colour.
void gradient(QV::UIA::Picture& picture, int x, int y, int w, int h, uint32_t topColour,
              uint32_t bottomColour)
{
    for (int row = 0; row < h; ++row)
        picture.fillArea(x, y + row, w, 1,
                         mix(topColour, bottomColour, h > 1 ? float(row) / float(h - 1) : 0));
}

// Takes the corner pixels out of a w x h box so that it reads as rounded.
void roundCorners(QV::UIA::Picture& picture, int x, int y, int w, int h)
{
    unsigned int* pixels = picture.getPixels();
    const int stride = picture.getWidth();
    for (const auto& [cx, cy] : {std::pair{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}})
        pixels[cy * stride + cx] = 0;
}

} // namespace

uint32_t shade(uint32_t colour, float factor)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float v = channel(colour, shift) * factor;
        out |= static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))) << shift;
    }
    return out;
}

uint32_t mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8)
    {
        const float v = channel(a, shift) + (channel(b, shift) - channel(a, shift)) * t;
        out |= static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))) << shift;
    }
    return out;
}

void blendPixel(QV::UIA::Picture& picture, int x, int y, uint32_t colour, float coverage)
{
    if (x < 0 || y < 0 || x >= picture.getWidth() || y >= picture.getHeight())
        return;
    unsigned int& pixel = picture.getPixels()[y * picture.getWidth() + x];
    const float a = clamp01(coverage) * channel(colour, 24) / 255.0f;
    const float under = channel(pixel, 24) / 255.0f;
    const float outA = a + under * (1 - a);
    if (outA <= 0)
        return;
    uint32_t out = static_cast<uint32_t>(outA * 255.0f + 0.5f) << 24;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float v = (channel(colour, shift) * a + channel(pixel, shift) * under * (1 - a)) / outA;
        out |= static_cast<uint32_t>(std::min(255.0f, v + 0.5f)) << shift;
    }
    pixel = out;
}

bool SkinPainter::paint(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout,
                        std::string& error)
{
    layout = PictureLayout();
    if (style.width <= 0 || style.height <= 0 || style.width > 2048 || style.height > 2048)
    {
        error = "picture size " + std::to_string(style.width) + "x" + std::to_string(style.height) +
                " is out of range";
        return false;
    }
    if (style.kind == "background")
    {
        // A window's own background: opaque to its corners, a faint edge where it meets the frame.
        picture.setSize(style.width, style.height, true);
        gradient(picture, 0, 0, style.width, style.height, shade(style.fill, 1.06f),
                 shade(style.fill, 0.94f));
        picture.drawRectangle(0, 0, style.width, style.height, shade(style.fill, 1.3f));
        layout.border = style.border;
    }
    else if (style.kind == "panel")
    {
        picture.setSize(style.width, style.height, true);
        picture.clear(0);
        panel(picture, 0, style.width, style.height, style.fill, style.border);
        layout.border = style.border;
    }
    else if (style.kind == "button" || style.kind == "toggle")
    {
        button(picture, style, style.kind == "toggle", layout);
        if (!style.text.empty() && !paintButtonCaption(style, picture, layout, error))
            return false;
    }
    else if (style.kind == "led")
        led(picture, style, layout);
    else if (style.kind == "knob")
        knob(picture, style, layout);
    else if (style.kind == "fader-track")
        faderTrack(picture, style, layout);
    else if (style.kind == "fader-cap")
        faderCap(picture, style, layout);
    else if (style.kind == "meter")
        meter(picture, style, layout);
    else if (style.kind == "tree-icons")
        treeIcons(picture, style, layout);
    else if (style.kind == "letter")
        return paintLetter(style, picture, layout, error);
    else if (style.kind == "markers")
        return paintMarkers(style, picture, layout, error);
    else if (style.kind == "icons")
        return paintIcons(style, picture, layout, error);
    else if (style.kind == "glyphs")
        return paintGlyphs(style, picture, layout, error);
    else if (style.kind == "rating")
        return paintRating(style, picture, layout, error);
    else if (style.kind == "node-icons")
    {
        if (!paintNodeIcons(style, picture, layout, error))
            return false;
    }
    else if (style.kind == "hslider")
        return paintHorizontalSlider(style, picture, layout, error);
    else if (style.kind == "crossfader")
    {
        if (!paintCrossfader(style, picture, layout, error))
            return false;
    }
    else if (style.kind == "status-icons")
        statusIcons(picture, style, layout);
    else if (style.kind == "fader-strip")
    {
        if (!paintFaderStrip(style, picture, layout, error))
            return false;
    }
    else if (style.kind == "knob-pointer" || style.kind == "pointer")
        paintPointer(style, picture, layout, style.kind == "knob-pointer");
    else
    {
        error = "unknown picture kind \"" + style.kind + "\"";
        return false;
    }
    picture.setNumAnimations(layout.frames);
    return true;
}

// A raised panel: a dark outline, a lighter top edge and a darker bottom edge inside it, rounded
// corners when the border leaves room for them.
void SkinPainter::panel(QV::UIA::Picture& picture, int top, int w, int h, uint32_t fill, int border)
{
    gradient(picture, 0, top, w, h, shade(fill, 1.08f), shade(fill, 0.92f));
    picture.drawRectangle(0, top, w, h, kOutline);
    if (w > 2 && h > 2)
    {
        picture.fillArea(1, top + 1, w - 2, 1, shade(fill, 1.45f));
        picture.fillArea(1, top + h - 2, w - 2, 1, shade(fill, 0.75f));
    }
    if (border >= 3)
        roundCorners(picture, 0, top, w, h);
}

// Frames: the indices (push: one; toggle: off and on), the same pressed, the same hovered, then
// disabled: the order the switch control reads its strip in.
void SkinPainter::button(QV::UIA::Picture& picture, const PictureStyle& style, bool toggle,
                         PictureLayout& layout)
{
    const int w = style.width;
    const int h = style.height;
    // A toggle with FRAMES states steps from the fill to the accent; two states by default.
    const uint32_t indices = toggle ? std::max(2u, style.frames) : 1;
    layout.frames = indices * 3 + 1;
    layout.border = style.border;
    picture.setSize(w, h * static_cast<int>(layout.frames), true);
    picture.clear(0);
    const uint32_t off = style.fill;
    const uint32_t on = style.accent;
    for (uint32_t group = 0; group < 3; ++group)
        for (uint32_t index = 0; index < indices; ++index)
        {
            const int top = static_cast<int>((group * indices + index) * h);
            uint32_t face = index == 0 ? off : mix(on, off, 1.0f - float(index) / float(indices - 1));
            if (group == 1)
                face = shade(face, 0.78f);
            else if (group == 2)
                face = shade(face, 1.18f);
            panel(picture, top, w, h, face, style.border);
            if (index == indices - 1)
            {
                // A lit button glows along its top edge.
                picture.fillArea(2, top + 1, w - 4, 1, shade(on, 1.6f));
            }
            if (group == 1)
                picture.fillArea(1, top + 1, w - 2, 1, shade(face, 0.7f)); // pressed: no highlight
        }
    const int top = static_cast<int>((layout.frames - 1) * h);
    panel(picture, top, w, h, mix(off, 0xFF121314, 0.5f), style.border);
}

// Two frames: off (the accent, dimmed) and on (the accent with a bright centre). With COLORS, one
// off frame (the fill, dimmed) and then one lit frame per colour, in their order.
void SkinPainter::led(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int size = std::min(style.width, style.height);
    std::vector<uint32_t> lit = style.colours;
    const uint32_t off = lit.empty() ? mix(style.accent, 0xFF101010, 0.75f) : mix(style.fill, 0xFF101010, 0.5f);
    if (lit.empty())
        lit.push_back(style.accent);
    layout.frames = static_cast<uint32_t>(lit.size()) + 1;
    picture.setSize(size, size * static_cast<int>(layout.frames), true);
    picture.clear(0);
    const float c = size / 2.0f;
    const float r = size / 2.0f - 0.5f;
    for (int frame = 0; frame < static_cast<int>(layout.frames); ++frame)
    {
        const int top = frame * size;
        const uint32_t colour = frame == 0 ? off : lit[static_cast<size_t>(frame - 1)];
        disc(picture, top, size, c, c, r, 0, kOutline);
        disc(picture, top, size, c, c, r - 1, 0, colour);
        if (frame > 0)
            disc(picture, top, size, c - r * 0.25f, c - r * 0.25f, r * 0.35f, 0, mix(colour, kLight, 0.7f));
    }
}

// The marks of a message's weight, one frame each: an error (a red dot), a warning (a yellow
// dot) and a piece of information (a dot in the accent).
void SkinPainter::statusIcons(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int size = std::min(style.width, style.height);
    layout.frames = 3;
    picture.setSize(size, size * 3, true);
    picture.clear(0);
    const float c = size / 2.0f;
    const float r = size / 2.0f - 1.0f;
    const uint32_t colours[3] = {kMeterRed, kMeterYellow, style.accent};
    for (int frame = 0; frame < 3; ++frame)
    {
        const int top = frame * size;
        disc(picture, top, size, c, c, r, 0, kOutline);
        disc(picture, top, size, c, c, r - 1, 0, colours[frame]);
    }
}

// The marks of a tree's rows, one frame each: a closed group (a triangle pointing right), an
// open group (pointing down), a leaf (a dot in the accent) and an empty leaf (a ring).
void SkinPainter::treeIcons(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int size = std::min(style.width, style.height);
    layout.frames = 4;
    picture.setSize(size, size * 4, true);
    picture.clear(0);
    const float c = size / 2.0f;
    const float r = size * 0.22f;
    const uint32_t mark = style.accent;
    for (int row = 0; row < size; ++row)
        for (int x = 0; x < size; ++x)
        {
            const float px = x + 0.5f - c;
            const float py = row + 0.5f - c;
            // Inside a triangle of half-height r: pointing right over x, pointing down over y.
            const float right = std::min(clamp01(r - std::abs(py) - (px + r) * 0.5f + 0.5f), clamp01(px + r + 0.5f));
            const float down = std::min(clamp01(r - std::abs(px) - (py + r) * 0.5f + 0.5f), clamp01(py + r + 0.5f));
            if (right > 0)
                blendPixel(picture, x, row, style.fill, right);
            if (down > 0)
                blendPixel(picture, x, size + row, style.fill, down);
        }
    disc(picture, 2 * size, size, c, c, r * 0.8f, 0, mark);
    disc(picture, 3 * size, size, c, c, r * 0.8f, r * 0.8f - 1.2f, style.fill);
}

// A knob seen from above: a ring that fills with the accent from the left stop to the value, a
// dark body and a light pointer. Frame 0 is the left stop, the last frame the right stop.
void SkinPainter::knob(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int size = std::min(style.width, style.height);
    layout.frames = style.frames != 0 ? style.frames : 41;
    picture.setSize(size, size * static_cast<int>(layout.frames), true);
    picture.clear(0);
    const float c = size / 2.0f;
    const float outer = size / 2.0f - 0.5f;
    const float ringInner = outer - std::max(2.0f, size / 10.0f);
    const float body = ringInner - 1.5f;
    for (uint32_t frame = 0; frame < layout.frames; ++frame)
    {
        const int top = static_cast<int>(frame) * size;
        const float position = layout.frames > 1 ? float(frame) / float(layout.frames - 1) : 0;
        const float angle = knobAngle(position);
        arc(picture, top, size, c, c, outer, ringInner, knobAngle(0), knobAngle(1), 0xFF2A2C30);
        const float from = knobAngle(style.fromCentre ? 0.5f : 0.0f);
        if (angle != from)
            arc(picture, top, size, c, c, outer, ringInner, std::min(from, angle), std::max(from, angle), style.accent);
        disc(picture, top, size, c, c, body, 0, kOutline);
        disc(picture, top, size, c, c - 0.5f, body - 1, 0, style.fill);
        disc(picture, top, size, c, c - 1.0f, body - 3, 0, shade(style.fill, 1.15f));
        const float tipX = c + std::sin(angle) * (body - 1.5f);
        const float tipY = c - std::cos(angle) * (body - 1.5f);
        const float baseX = c + std::sin(angle) * body * 0.3f;
        const float baseY = c - std::cos(angle) * body * 0.3f;
        stroke(picture, top, size, baseX, baseY, tipX, tipY, 2.0f, kLight);
    }
}

// The slot a fader runs in, with a scale of eleven ticks on both sides.
void SkinPainter::faderTrack(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int w = style.width;
    const int h = style.height;
    picture.setSize(w, h, true);
    picture.clear(0);
    const int slot = 4;
    const int x = (w - slot) / 2;
    const int margin = 6;
    picture.fillArea(x, margin - 2, slot, h - 2 * margin + 4, 0xFF08090A);
    picture.drawLineV(x + slot, margin - 2, h - 2 * margin + 4, shade(style.fill, 1.3f));
    for (int i = 0; i <= 10; ++i)
    {
        const int y = margin + (h - 2 * margin - 1) * i / 10;
        const int length = i % 5 == 0 ? 5 : 3;
        picture.fillArea(x - 3 - length, y, length, 1, 0xFF6A6E75);
        picture.fillArea(x + slot + 3, y, length, 1, 0xFF6A6E75);
    }
    layout.frames = 1;
}

// The fader's handle: a light grip with a line of the accent across its middle.
void SkinPainter::faderCap(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int w = style.width;
    const int h = style.height;
    picture.setSize(w, h, true);
    picture.clear(0);
    gradient(picture, 0, 0, w, h, 0xFFD4D7DC, 0xFF85898F);
    picture.drawRectangle(0, 0, w, h, kOutline);
    picture.fillArea(1, 1, w - 2, 1, 0xFFF4F5F7);
    for (int y = 3; y < h - 3; y += 2)
        if (y != h / 2 && y != h / 2 - 1)
            picture.fillArea(3, y, w - 6, 1, 0xFF9A9EA4);
    picture.fillArea(1, h / 2 - 1, w - 2, 2, style.accent);
    roundCorners(picture, 0, 0, w, h);
    layout.frames = 1;
}

// Segments of 3 pixels with a gap of 1, lit from the bottom (or the left): green, then yellow
// above 70 %, red above 90 %. Frame f lights f segments, so frame 0 is silence.
void SkinPainter::meter(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout)
{
    const int w = style.width;
    const int h = style.height;
    const int along = style.horizontal ? w : h;
    const int segments = std::max(1, along / 4);
    layout.frames = static_cast<uint32_t>(segments + 1);
    picture.setSize(w, h * static_cast<int>(layout.frames), true);
    picture.clear(0);
    for (int frame = 0; frame <= segments; ++frame)
    {
        const int top = frame * h;
        picture.fillArea(0, top, w, h, 0xFF0A0B0C);
        for (int s = 0; s < segments; ++s)
        {
            const float at = float(s) / float(segments);
            uint32_t colour = at < 0.7f ? kMeterGreen : (at < 0.9f ? kMeterYellow : kMeterRed);
            const int lit = style.loudFirst ? segments - frame : frame;
            if (s >= lit)
                colour = mix(colour, 0xFF0A0B0C, 0.8f);
            if (style.horizontal)
                picture.fillArea(s * 4 + 1, top + 1, 3, h - 2, colour);
            else
                picture.fillArea(1, top + h - (s + 1) * 4, w - 2, 3, colour);
        }
    }
}

} // namespace tools
