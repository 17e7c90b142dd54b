// The slider looks' kinds: "fader-strip", a vertical fader drawn as one frame per position (for
// sliders that animate instead of moving a handle), and the pointers a slider draws over itself
// while the user drags its target: "knob-pointer" (round) and "pointer" (along a straight travel).
#include "tools/SkinPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tools
{

namespace
{


float framePosition(uint32_t frame, uint32_t frames)
{
    return frames > 1 ? float(frame) / float(frames - 1) : 0.0f;
}

// Blends the whole source picture over the target at (x, y), alpha kept.
void blendOver(QV::UIA::Picture& target, int x, int y, QV::UIA::Picture& source)
{
    const unsigned int* pixels = source.getPixels();
    for (int row = 0; row < source.getHeight(); ++row)
        for (int column = 0; column < source.getWidth(); ++column)
            blendPixel(target, x + column, y + row, pixels[row * source.getWidth() + column], 1.0f);
}

} // namespace

bool paintFaderStrip(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const int w = style.width;
    const int h = style.height;
    const int capH = std::max(10, w / 2);
    if (h < capH * 3)
    {
        error = "a fader strip needs at least 3 caps down";
        return false;
    }
    layout.frames = style.frames != 0 ? style.frames : 65;
    PictureStyle part = style;
    part.kind = "fader-track";
    QV::UIA::Picture track, cap;
    PictureLayout unused;
    if (!SkinPainter::paint(part, track, unused, error))
        return false;
    part.kind = "fader-cap";
    part.height = capH;
    if (!SkinPainter::paint(part, cap, unused, error))
        return false;
    picture.setSize(w, h * static_cast<int>(layout.frames), true);
    picture.clear(0);
    for (uint32_t frame = 0; frame < layout.frames; ++frame)
    {
        const int top = static_cast<int>(frame) * h;
        blendOver(picture, 0, top, track);
        // The top stop is the highest value, as on a mixing desk.
        const int y = static_cast<int>((1.0f - framePosition(frame, layout.frames)) * float(h - capH) + 0.5f);
        blendOver(picture, 0, top + y, cap);
    }
    return true;
}

bool paintPointer(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, bool round)
{
    const int w = style.width;
    const int h = style.height;
    layout.frames = style.frames != 0 ? style.frames : 65;
    picture.setSize(w, h * static_cast<int>(layout.frames), true);
    picture.clear(0);
    for (uint32_t frame = 0; frame < layout.frames; ++frame)
    {
        const int top = static_cast<int>(frame) * h;
        const float position = framePosition(frame, layout.frames);
        if (round)
        {
            // A line from the knob's rim inwards at the angle the knob shows for that position.
            const float c = std::min(w, h) / 2.0f;
            const float angle = (-135.0f + 270.0f * position) * std::numbers::pi_v<float> / 180.0f;
            for (float r = c * 0.35f; r <= c - 0.5f; r += 0.25f)
                for (float across = -1.0f; across <= 1.0f; across += 0.5f)
                {
                    const float x = c + std::sin(angle) * r + std::cos(angle) * across;
                    const float y = c - std::cos(angle) * r + std::sin(angle) * across;
                    blendPixel(picture, int(x), top + int(y), style.accent, 0.35f);
                }
            continue;
        }
        // A bar across the travel, inset by BORDER at both ends (half the handle the slider shows).
        const int inset = style.border;
        if (style.horizontal)
        {
            const int x = inset + static_cast<int>(position * float(std::max(w - 1 - 2 * inset, 0)) + 0.5f);
            picture.fillArea(std::max(x - 1, 0), top, std::min(3, w - std::max(x - 1, 0)), h, style.accent);
        }
        else
        {
            const int y = inset + static_cast<int>((1.0f - position) * float(std::max(h - 1 - 2 * inset, 0)) + 0.5f);
            picture.fillArea(0, top + std::max(y - 1, 0), w, std::min(3, h - std::max(y - 1, 0)), style.accent);
        }
    }
    return true;
}

} // namespace tools
