// The mixer forms' kinds: "crossfader".
#include "tools/SkinPainter.h"

#include <algorithm>

namespace tools
{

// A horizontal fader drawn as a strip of positions (the toolkit animates a horizontal slider by
// frames): a slot with ticks at the ends, the quarters and a longer one at the centre, and a
// light grip with the accent down its middle, left stop first.
bool paintCrossfader(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const int w = style.width;
    const int h = style.height;
    const int capW = std::max(8, h / 2);
    if (w < capW * 3 || h < 12)
    {
        error = "a crossfader needs at least 3 grips across and 12 pixels down";
        return false;
    }
    layout.frames = style.frames != 0 ? style.frames : 65;
    picture.setSize(w, h * static_cast<int>(layout.frames), true);
    picture.clear(0);
    const int slotY = h / 2 - 2;
    const int travel = w - capW;
    for (uint32_t frame = 0; frame < layout.frames; ++frame)
    {
        const int top = static_cast<int>(frame) * h;
        picture.fillArea(capW / 2, top + slotY, w - capW, 4, 0xFF08090A);
        picture.drawLineH(capW / 2, top + slotY + 4, w - capW, shade(style.fill, 1.3f));
        for (int i = 0; i <= 4; ++i)
        {
            const int x = capW / 2 + (travel - 1) * i / 4;
            const int length = i == 2 ? 4 : 2;
            picture.fillArea(x, top + 1, 1, length, 0xFF6A6E75);
            picture.fillArea(x, top + h - 1 - length, 1, length, 0xFF6A6E75);
        }
        const float position = layout.frames > 1 ? float(frame) / float(layout.frames - 1) : 0.0f;
        const int x = static_cast<int>(position * float(travel) + 0.5f);
        const int capTop = top + 3;
        const int capH = h - 6;
        for (int y = 0; y < capH; ++y)
            picture.fillArea(x, capTop + y, capW, 1, mix(0xFFD4D7DC, 0xFF85898F, float(y) / float(capH)));
        picture.drawRectangle(x, capTop, capW, capH, 0xFF101113);
        for (int cx = x + 2; cx < x + capW - 2; cx += 2)
            if (cx != x + capW / 2 && cx != x + capW / 2 - 1)
                picture.fillArea(cx, capTop + 2, 1, capH - 4, 0xFF9A9EA4);
        picture.fillArea(x + capW / 2 - 1, capTop + 1, 2, capH - 2, style.accent);
    }
    return true;
}

} // namespace tools
