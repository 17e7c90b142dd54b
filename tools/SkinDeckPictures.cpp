// The deck forms' pictures: deck letters, marker strips, icon strips with their captions and the
// compact horizontal slider strip; and the glyph strips of lists (marks drawn as type).
#include "kgl/src/Fonts/FontData_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "tools/SkinPainter.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace tools
{

namespace
{

constexpr uint32_t kBold = 212;
constexpr uint32_t kDark = 0xFF101112;
constexpr uint32_t kWhite = 0xFFF2F2F2;

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    return parts;
}

// Decodes UTF-8 (the captions hold arrows and bars outside Latin-1).
std::vector<uint32_t> codePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        out.push_back(code);
        i += size_t(extra) + 1;
    }
    return out;
}

// Draws the text centred in the box with the bold face at that pixel size; false when the face
// cannot be opened.
bool centredText(QV::UIA::Picture& picture, int x, int y, int w, int h, const std::string& text, int size,
                 uint32_t colour)
{
    QV::KGL::FontManager fonts(nullptr);
    fonts.init(0);
    QV::KGL::DETAIL::SizedFontData* face = fonts.allocFontData(kBold, size);
    if (face == nullptr)
    {
        fonts.deInit();
        return false;
    }
    const std::vector<uint32_t> codes = codePoints(text);
    int width = 0, ascent = 0, descent = 0;
    for (uint32_t code : codes)
        if (const QV::KGL::DETAIL::CharBitmap* glyph = face->getCharBitmap(code))
        {
            width += (glyph->m_iAdvance + 32) >> 6;
            ascent = std::max(ascent, glyph->m_iTop);
            descent = std::max(descent, glyph->m_iRows - glyph->m_iTop);
        }
    int pen = x + (w - width) / 2;
    const int baseline = y + (h - (ascent + descent)) / 2 + ascent;
    for (uint32_t code : codes)
    {
        const QV::KGL::DETAIL::CharBitmap* glyph = face->getCharBitmap(code);
        if (glyph == nullptr)
            continue;
        for (int row = 0; row < glyph->m_iRows; ++row)
            for (int column = 0; column < glyph->m_iWidth; ++column)
            {
                const uint8_t coverage = glyph->m_buffer[size_t(row * glyph->m_iPitch + column)];
                const int px = pen + glyph->m_iLeft + column;
                const int py = baseline - glyph->m_iTop + row;
                if (coverage != 0 && px >= x && px < x + w && py >= y && py < y + h)
                    blendPixel(picture, px, py, colour, coverage / 255.0f);
            }
        pen += (glyph->m_iAdvance + 32) >> 6;
    }
    fonts.releaseFontData(kBold, size);
    fonts.deInit();
    return true;
}

void box(QV::UIA::Picture& picture, int x, int y, int w, int h, uint32_t colour)
{
    picture.fillArea(x, y, w, h, colour);
}

void frameBox(QV::UIA::Picture& picture, int x, int y, int w, int h, uint32_t colour)
{
    picture.drawLineH(x, y, w, colour);
    picture.drawLineH(x, y + h - 1, w, colour);
    picture.drawLineV(x, y, h, colour);
    picture.drawLineV(x + w - 1, y, h, colour);
}

} // namespace

// A button's caption over every frame the button painter made: in the accent, dimmed over the
// last (disabled) frame, at five eighths of the height.
bool paintButtonCaption(const PictureStyle& style, QV::UIA::Picture& picture, const PictureLayout& layout,
                        std::string& error)
{
    const int w = style.width, h = style.height;
    for (uint32_t frame = 0; frame < layout.frames; ++frame)
    {
        const bool disabled = frame + 1 == layout.frames;
        if (!centredText(picture, 0, int(frame) * h, w, h, style.text, h * 5 / 8,
                         disabled ? mix(style.accent, style.fill, 0.65f) : style.accent))
        {
            error = "the bold face cannot be opened for the button caption";
            return false;
        }
    }
    return true;
}

// Four frames: focused and audible, focused and silent, audible, silent. Audible fills the badge
// with the deck's colour; focus rings it in white.
bool paintLetter(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const int w = style.width, h = style.height;
    layout.frames = 4;
    picture.setSize(w, h * 4, true);
    picture.clear(0);
    for (int frame = 0; frame < 4; ++frame)
    {
        const int top = frame * h;
        const bool focused = frame < 2;
        const bool audible = frame % 2 == 0;
        box(picture, 0, top, w, h, audible ? style.accent : mix(style.accent, kDark, 0.8f));
        frameBox(picture, 0, top, w, h, focused ? kWhite : shade(style.accent, audible ? 0.7f : 0.5f));
        if (focused)
            frameBox(picture, 1, top + 1, w - 2, h - 2, kWhite);
        if (!centredText(picture, 0, top, w, h, style.text, h * 2 / 3, audible ? kDark : style.accent))
        {
            error = "the bold face cannot be opened for the deck letter";
            return false;
        }
    }
    return true;
}

// Fifteen frames, full height: 0 the needle (its line at the NEEDLE column), then cue (1, 2),
// fade in (3, 4), fade out (5, 6), loop start (7, 8), loop end (9, 10), load (11, 12) and grid
// (13, 14) markers, the active one of each pair brighter. Their lines sit where the deck form's
// offsets put the position: column 5 for cue, load and grid, 9 fade in, 0 fade out, 10 loop
// start, 0 loop end.
bool paintMarkers(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string&)
{
    const int w = style.width, h = style.height;
    // A stripe (its needle at column 0) puts every marker line at column 4.
    const bool stripe = style.needle == 0;
    layout.frames = 15;
    picture.setSize(w, h * 15, true);
    picture.clear(0);
    const int needle = std::clamp(style.needle, 0, w - 1);
    // Needle: a light line with a dark edge either side, a head on top and at the bottom.
    box(picture, std::max(needle - 1, 0), 0, 3, h, 0xC0000000);
    picture.drawLineV(needle, 0, h, kWhite);
    box(picture, std::max(needle - 2, 0), 0, 5, 2, style.fill);
    box(picture, std::max(needle - 2, 0), h - 2, 5, 2, style.fill);
    struct Kind
    {
        uint32_t colour;
        int column;
        int flag; // -1 flag to the left, 1 to the right, 0 a triangle
    };
    const Kind kinds[7] = {{0xFFF0A020, 5, 0},  {0xFF40C0F0, 9, -1}, {0xFF40C0F0, 0, 1}, {0xFF40D070, 10, 1},
                           {0xFF40D070, 0, 1},  {0xFFB070F0, 5, 0},  {0xFFE0E0E0, 5, 0}};
    for (int k = 0; k < 7; ++k)
        for (int active = 0; active < 2; ++active)
        {
            const int frame = 1 + k * 2 + (1 - active);
            const int top = frame * h;
            const uint32_t colour = active != 0 ? kinds[k].colour : shade(kinds[k].colour, 0.7f);
            const int column = stripe ? 4 : kinds[k].column;
            picture.drawLineV(column, top, h, colour);
            const int size = std::min(stripe ? 3 : 5, h / 3);
            for (int i = 0; i < size; ++i)
            {
                if (kinds[k].flag == 0)
                    picture.drawLineH(column - (size - 1 - i), top + i, 2 * (size - 1 - i) + 1, colour);
                else
                {
                    const int length = size - i;
                    const int x = kinds[k].flag > 0 ? column : std::max(column - length + 1, 0);
                    picture.drawLineH(x, top + i, std::min(length, w - x), colour);
                    picture.drawLineH(x, top + h - 1 - i, std::min(length, w - x), colour);
                }
            }
        }
    return true;
}

// Two frames per caption: normal and dimmed (a disabled button), the captions from TEXT ("|"
// between them).
bool paintIcons(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const std::vector<std::string> captions = split(style.text);
    const int w = style.width, h = style.height;
    layout.frames = uint32_t(captions.size() * 2);
    picture.setSize(w, h * int(layout.frames), true);
    picture.clear(0);
    for (size_t i = 0; i < captions.size(); ++i)
        for (int dim = 0; dim < 2; ++dim)
            if (!centredText(picture, 0, int(i * 2 + size_t(dim)) * h, w, h, captions[i], h * 3 / 4,
                             dim == 0 ? style.accent : style.brightOn ? 0xFFFFFFFF : mix(style.accent, kDark, 0.6f)))
            {
                error = "the bold face cannot be opened for the icon strip";
                return false;
            }
    return true;
}

// One frame per caption of TEXT ("|" between them; an empty caption is an empty frame), each in
// its colour of COLORS (the last repeats; ACCENT without them), at three quarters of the height.
bool paintGlyphs(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error)
{
    const std::vector<std::string> captions = split(style.text);
    const int w = style.width, h = style.height;
    layout.frames = uint32_t(std::max<size_t>(captions.size(), 1));
    picture.setSize(w, h * int(layout.frames), true);
    picture.clear(0);
    for (size_t i = 0; i < captions.size(); ++i)
    {
        const uint32_t colour = style.colours.empty() ? style.accent : style.colours[std::min(i, style.colours.size() - 1)];
        if (!captions[i].empty() && !centredText(picture, 0, int(i) * h, w, h, captions[i], h * 3 / 4, colour))
        {
            error = "the bold face cannot be opened for the glyph strip";
            return false;
        }
    }
    return true;
}

// A rating strip, frames of none to five filled stars (TEXT: the empty and the filled star): each
// star centred in a slot of a fifth of the width, the slots flush right, so that the few pixels
// left of the first slot stand for no star. The track list reads its clicks by the same slots.
bool paintRating(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout,
                 std::string& error)
{
    const std::vector<std::string> marks = split(style.text);
    if (marks.size() != 2)
    {
        error = "a rating strip takes two marks, the empty and the filled star";
        return false;
    }
    constexpr int kStars = 5;
    const int w = style.width, h = style.height;
    const int slot = w / kStars, margin = w - kStars * slot;
    layout.frames = kStars + 1;
    picture.setSize(w, h * int(layout.frames), true);
    picture.clear(0);
    for (int frame = 0; frame <= kStars; ++frame)
        for (int star = 0; star < kStars; ++star)
            if (!centredText(picture, margin + star * slot, frame * h, slot, h, marks[star < frame ? 1 : 0],
                             h * 3 / 4, style.accent))
            {
                error = "the bold face cannot be opened for the rating strip";
                return false;
            }
    return true;
}

// A compact horizontal fader, one frame per position (FRAMES, 41 by default): a dark slot, the
// accent from the centre to the value, and a light cap.
bool paintHorizontalSlider(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string&)
{
    const int w = style.width, h = style.height;
    const int frames = int(style.frames != 0 ? style.frames : 41);
    layout.frames = uint32_t(frames);
    picture.setSize(w, h * frames, true);
    picture.clear(0);
    const int cap = std::max(h / 2, 6);
    const int travel = w - cap;
    for (int f = 0; f < frames; ++f)
    {
        const int top = f * h;
        const int slot = top + h / 2 - 2;
        box(picture, 0, slot, w, 4, style.fill);
        frameBox(picture, 0, slot, w, 4, shade(style.fill, 0.6f));
        const int x = frames > 1 ? travel * f / (frames - 1) : 0;
        const int centre = travel / 2;
        box(picture, std::min(centre, x) + cap / 2, slot + 1, std::abs(x - centre) + 1, 2, style.accent);
        picture.drawLineV(w / 2, top + 1, h - 2, shade(style.fill, 1.6f));
        box(picture, x, top + 1, cap, h - 2, 0xFFD8D8D8);
        frameBox(picture, x, top + 1, cap, h - 2, kDark);
        picture.drawLineV(x + cap / 2, top + 3, h - 6, style.accent);
    }
    return true;
}

} // namespace tools
