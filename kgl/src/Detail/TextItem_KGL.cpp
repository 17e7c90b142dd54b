/*
 * Keeps a text, its line count, two alignments and a font reference, and turns them into one font
 * call per line. Whatever replaces the text recounts the lines, because draw relies on that count
 * for the vertical offset and the loop. Font ids can be set without a manager; init then loads the
 * font, and draw does nothing until the reference yields one. Loading and record access go through
 * the virtual getFontRef(), so a derived class can substitute its own reference.
 */
#include "kgl/src/Detail/TextItem_KGL.h"

#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"

#include <algorithm>
#include <cstring>

namespace QV::KGL::DETAIL
{

bool TextItem::read(QV::GP::Stream& stream)
{
    // The work sits in a non-virtual helper so that a derived read can take in the text part
    // without dispatching back to itself.
    return readTextItem(stream);
}

bool TextItem::write(QV::GP::Stream& stream)
{
    return writeTextItem(stream);
}

bool TextItem::readTextItem(QV::GP::Stream& stream)
{
    const uint32_t version = stream.readU32();
    // A version that came from a failed read means nothing, so it is not reported as invalid; the
    // stream check at the end returns false instead.
    if (version > 1 && isStreamGood(stream))
        return rejectRecordVersion("kgl/src/Detail/TextItem_KGL", "Invalid Text Item resource version!",
                                   version);
    getFontRef().read(stream);
    m_eHorzAlignment = static_cast<eAlignment>(stream.readU32());
    m_eVertAlignment = static_cast<eAlignment>(stream.readU32());
    std::string text;
    const bool ok = readBoundedString(stream, text);
    // The text is replaced even when the string read fails, and the recount keeps the line count
    // in step with whatever arrived.
    m_text = std::move(text);
    countLines();
    return ok && isStreamGood(stream);
}

bool TextItem::writeTextItem(QV::GP::Stream& stream)
{
    stream.writeU32(1);
    getFontRef().write(stream);
    stream.writeU32(m_eHorzAlignment);
    stream.writeU32(m_eVertAlignment);
    stream.writeString(m_text);
    return isStreamGood(stream);
}

bool TextItem::setHorzAlignment(eAlignment alignment)
{
    if (alignment == m_eHorzAlignment)
        return false;
    m_eHorzAlignment = alignment;
    return true;
}

bool TextItem::setVertAlignment(eAlignment alignment)
{
    if (alignment == m_eVertAlignment)
        return false;
    m_eVertAlignment = alignment;
    return true;
}

bool TextItem::setText(const char* text)
{
    return setText(std::string(text != nullptr ? text : ""));
}

bool TextItem::setText(const std::string& text)
{
    if (text == m_text)
        return false;
    m_text = text;
    countLines();
    return true;
}

// True means that a manager was given and no font was held after the id was dealt with, also for
// id 0, where nothing is loaded. It does not tell whether the load succeeded. Without a manager
// the id is still stored, for a later init.
bool TextItem::setFontRefID(FontRef& ref, uint32_t id, FontManager* manager, bool flag)
{
    if (id != ref.getID())
    {
        // The font held under the old id is given back before the new id is stored; otherwise
        // isHeld() below would stay true and the new font would not be loaded.
        if (manager != nullptr)
            ref.release(*manager);
        ref.setID(id);
    }
    if (manager == nullptr || ref.isHeld())
        return false;
    if (id != 0)
        ref.load(*manager, flag);
    return true;
}

bool TextItem::initFontRef(FontRef& ref, FontManager* manager, bool flag)
{
    // Setting an id does not itself exchange the held font. If font 3 is held and
    // setTextPropertiesFrom copied in id 7, this gives back 3 so that the load below can fetch 7.
    if (manager != nullptr && ref.isHeld() && ref.getHeldID() != ref.getID())
        ref.release(*manager); // an id copied in since: move to it
    if (ref.getID() == 0 || ref.isHeld())
        return true;
    if (manager == nullptr)
        return false;
    ref.load(*manager, flag);
    return true;
}

bool TextItem::setFontID(uint32_t id, FontManager* manager, bool flag)
{
    // Works on the item's own reference, not on one supplied by an overriding getFontRef().
    return setFontRefID(m_font, id, manager, flag);
}

bool TextItem::init(FontManager* manager, bool flag)
{
    return initFontRef(getFontRef(), manager, flag);
}

void TextItem::deInit(FontManager* manager)
{
    if (manager != nullptr)
        getFontRef().release(*manager);
}

bool TextItem::setTextPropertiesFrom(const TextItem& other)
{
    m_font.setID(other.m_font.getID());
    bool changed = setHorzAlignment(other.m_eHorzAlignment);
    // The setter stands before the || so that it runs even when an earlier property has already
    // changed.
    changed = setVertAlignment(other.m_eVertAlignment) || changed;
    changed = setText(other.m_text) || changed;
    return changed;
}

int32_t TextItem::countLines()
{
    // A trailing newline opens one more, empty line: "a\n" counts as 2, which also moves centred
    // and bottom-aligned text up.
    m_iLineCount =
        m_text.empty() ? 0 : 1 + static_cast<int32_t>(std::count(m_text.begin(), m_text.end(), '\n'));
    return m_iLineCount;
}

void TextItem::draw(QV::UIA::Picture& target, const QV::GP::Rect& rect, const char* text, bool selected)
{
    if (text == nullptr && m_iLineCount == 0)
        return;
    const Font* font = getFontRef().get();
    if (font == nullptr)
        return;
    const int32_t lines = text != nullptr ? 1 : m_iLineCount;
    const int32_t lineHeight = font->getCharHeight();
    int32_t offset = 0;
    // Two lines of 12 in a height of 40 start at (40 - 24) / 2 = 8. Text taller than the rectangle
    // gets a negative offset and starts above its top.
    if (m_eVertAlignment == eAlignCenter)
        offset = (rect.height() - lines * lineHeight) / 2;
    else if (m_eVertAlignment == eAlignRight)
        offset = rect.height() - lines * lineHeight;
    if (text != nullptr)
    {
        drawOneLine(target, rect, text, selected, offset);
        return;
    }
    // Each call receives the whole rest of the text, not a terminated line, so the font has to
    // stop at the newline by itself, as BasicFont does.
    const char* line = m_text.c_str();
    for (int32_t i = 0; i < lines && line != nullptr; ++i)
    {
        drawOneLine(target, rect, line, selected, offset);
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
        offset += lineHeight;
    }
}

void TextItem::drawOneLine(QV::UIA::Picture& target, const QV::GP::Rect& rect, const char* line,
                           bool selected, int32_t yOffset)
{
    Font* font = getFontRef().get();
    if (font == nullptr)
        return;
    const int32_t width = font->getStringWidth(line, -1);
    int32_t offset = 0;
    if (m_eHorzAlignment == eAlignCenter)
        offset = (rect.width() - width) / 2;
    else if (m_eHorzAlignment == eAlignRight)
        offset = rect.width() - width;
    // The box passed on shrinks by the offset so that it still ends at the rectangle's right edge:
    // left 10, width 100 and a text 40 wide, centred, give offset 30, x 40 and box width 70,
    // ending at 110.
    const int x = rect.left() + offset;
    const int y = rect.top() + yOffset;
    if (selected)
        font->drawSelected(target, x, y, rect.width() - offset, rect.height() - yOffset, line);
    else
        font->draw(target, x, y, rect.width() - offset, rect.height() - yOffset, line);
}

} // namespace QV::KGL::DETAIL
