/*
 * Reduces a text to the glyph codes of its first line and then walks their advances to measure,
 * hit-test or draw. All three use the same codes and advances, so a caret position agrees with
 * what is drawn. The codes live in a buffer belonging to the font, and drawing leaves the
 * picture's clip and origin as it found them.
 */
#include "kgl/src/Fonts/BasicFont_KGL.h"

#include "foundation/Utf8.h"
#include "gp/src/Rect.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cstring>

namespace QV::KGL::DETAIL
{

// The reference stays good only until the next call on this font. A drawChar implementation must
// therefore not measure text with the same font, because draw is still walking these codes.
const std::vector<uint32_t>& BasicFont::firstLineCodes(const char* text) const
{
    m_codes.clear();
    if (text == nullptr)
        return m_codes;
    const char* end = std::strchr(text, '\n');
    const size_t bytes = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
    const int count = m_bNoTranslation ? -1 : QV::GP::utf8CharCount(text, bytes);
    if (count < 0)
    {
        // The unsigned cast keeps bytes above 127 from turning into huge codes through sign
        // extension: 0xE9 becomes 233.
        for (size_t i = 0; i < bytes; ++i)
            m_codes.push_back(static_cast<unsigned char>(text[i]));
        return m_codes;
    }
    m_wide.resize(static_cast<size_t>(count));
    QV::GP::utf8Decode(text, bytes, m_wide.data());
    for (wchar_t c : m_wide)
        m_codes.push_back(static_cast<uint32_t>(c));
    return m_codes;
}

int BasicFont::getStringWidth(const char* text, int count) const
{
    if (text == nullptr || *text == '\0' || count == 0)
        return 0;
    const std::vector<uint32_t>& codes = firstLineCodes(text);
    const size_t n = count < 0 ? codes.size() : std::min(codes.size(), static_cast<size_t>(count));
    int width = 0;
    for (size_t i = 0; i < n; ++i)
        width += advanceOf(codes[i]);
    return width;
}

int BasicFont::getCharPos(const char* text, int x, bool before) const
{
    if (x <= 0 || text == nullptr)
        return 0;
    const std::vector<uint32_t>& codes = firstLineCodes(text);
    int left = 0;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        const int right = left + advanceOf(codes[i]);
        // For a glyph from 10 to 18 and x at 15, before gives i; otherwise the right edge is
        // nearer (3 against 5) and gives i + 1. A tie, at x 14, goes to the left edge.
        if (x < right)
        {
            if (before)
                return static_cast<int>(i);
            return right - x < x - left ? static_cast<int>(i + 1) : static_cast<int>(i);
        }
        left = right;
    }
    return static_cast<int>(codes.size());
}

void BasicFont::draw(QV::UIA::Picture& picture, int x, int y, int width, int height, uint32_t colour,
                     const char* text)
{
    if (text == nullptr || *text == '\0' || width == 0 || height == 0)
        return;
    QV::GP::Rect box(x, y, x + width, y + height);
    const bool wasClipping = picture.isClipping();
    const QV::GP::Rect oldClip = picture.getClipRect();
    if (wasClipping)
    {
        // The box is cut to the clip already set, so text cannot spill outside what the caller
        // allowed. Returning on an empty result comes before any change to the picture, so nothing
        // needs restoring.
        box = QV::GP::Rect(std::max(box.left(), oldClip.left()), std::max(box.top(), oldClip.top()),
                           std::min(box.right(), oldClip.right()), std::min(box.bottom(), oldClip.bottom()));
        if (box.isEmpty())
            return;
    }
    const QV::GP::Point origin = picture.getOrigin();
    picture.setClipRect(box);
    const std::vector<uint32_t>& codes = firstLineCodes(text);
    int advance = 0;
    // Glyphs that would start beyond the width are skipped; one that straddles the edge is drawn
    // and cut by the clip.
    for (size_t i = 0; i < codes.size() && advance < width; ++i)
    {
        drawChar(codes[i], picture, x + advance, y, colour);
        advance += advanceOf(codes[i]);
    }
    picture.setOrigin(origin);
    // A picture that had no clip gets none back, rather than the rectangle it reported while not
    // clipping.
    if (wasClipping)
        picture.setClipRect(oldClip);
    else
        picture.resetClipRect();
}

} // namespace QV::KGL::DETAIL
