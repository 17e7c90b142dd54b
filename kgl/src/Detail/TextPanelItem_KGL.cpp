/*
 * Joins the panel and text halves into one record and one pair of load and release calls, and adds
 * four borders that only the text respects. Reading accepts older record versions and leaves the
 * values they lack untouched, while writing produces the newest. Drawing shrinks the rectangle by
 * the borders and passes it to the text half, which needs its font loaded through init first.
 */
#include "kgl/src/Detail/TextPanelItem_KGL.h"

#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/RecordIO_KGL.h"

namespace QV::KGL::DETAIL
{

bool TextPanelItem::read(QV::GP::Stream& stream)
{
    const uint32_t version = stream.readU32();
    if (version > 2 && isStreamGood(stream))
        return rejectRecordVersion("kgl/src/Detail/TextPanelItem_KGL",
                                   "Invalid TextPanel Item resource version!", version);
    // Version 0 consists of the number alone, and version 1 leaves the borders as they are.
    if (version >= 1)
    {
        // The panel part comes first, as write lays it down. The text part is read through
        // readTextItem because the virtual read would end up here again.
        if (!PanelItem::read(stream) || !readTextItem(stream))
            return false;
    }
    if (version == 2)
    {
        m_iTextBorderLeft = static_cast<int32_t>(stream.readU32());
        m_iTextBorderRight = static_cast<int32_t>(stream.readU32());
        m_iTextBorderTop = static_cast<int32_t>(stream.readU32());
        m_iTextBorderBottom = static_cast<int32_t>(stream.readU32());
    }
    return isStreamGood(stream);
}

bool TextPanelItem::write(QV::GP::Stream& stream)
{
    stream.writeU32(2);
    // The results of the two partial writes are not looked at; the stream check at the end answers
    // for the whole record.
    PanelItem::write(stream);
    writeTextItem(stream);
    stream.writeU32(static_cast<uint32_t>(m_iTextBorderLeft));
    stream.writeU32(static_cast<uint32_t>(m_iTextBorderRight));
    stream.writeU32(static_cast<uint32_t>(m_iTextBorderTop));
    stream.writeU32(static_cast<uint32_t>(m_iTextBorderBottom));
    return isStreamGood(stream);
}

bool TextPanelItem::init(PictureManager* pictureManager, FontManager* fontManager, bool flag)
{
    const bool panel = PanelItem::init(pictureManager, flag);
    const bool text = TextItem::init(fontManager, flag);
    return panel && text;
}

void TextPanelItem::deInit(PictureManager* pictureManager, FontManager* fontManager)
{
    PanelItem::deInit(pictureManager);
    TextItem::deInit(fontManager);
}

int32_t TextPanelItem::getItemHeight() const
{
    const Font* font = getFont();
    return (font != nullptr ? font->getCharHeight() : 8) + m_iTextBorderTop + m_iTextBorderBottom;
}

void TextPanelItem::drawText(QV::UIA::Picture& target, const QV::GP::Rect& rect, const QV::GP::Rect&,
                             const char* text, bool selected, uint32_t indent)
{
    // The indent moves only the left edge: a rectangle from 0 to 100 with borders of 1 and an
    // indent of 10 leaves 11 to 99 for the text.
    const QV::GP::Rect textRect(rect.left() + m_iTextBorderLeft + static_cast<int32_t>(indent),
                                rect.top() + m_iTextBorderTop, rect.right() - m_iTextBorderRight,
                                rect.bottom() - m_iTextBorderBottom);
    // Borders and indent can exceed the rectangle and turn it inside out, in which case nothing is
    // drawn. A size of exactly zero is still passed on.
    if (textRect.width() < 0 || textRect.height() < 0)
        return;
    TextItem::draw(target, textRect, text, selected);
}

void TextPanelItem::setTextPanelPropertiesFrom(const TextPanelItem& other)
{
    // This copies the font id without loading the font, so init has to follow; it gives back a
    // held font of another id and loads the new one.
    setTextPropertiesFrom(other);
    setPanelPropertiesFrom(other);
    m_iTextBorderLeft = other.m_iTextBorderLeft;
    m_iTextBorderRight = other.m_iTextBorderRight;
    m_iTextBorderTop = other.m_iTextBorderTop;
    m_iTextBorderBottom = other.m_iTextBorderBottom;
}

} // namespace QV::KGL::DETAIL
