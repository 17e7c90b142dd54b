// Text with a managed font and an alignment, drawn line by line into a rectangle. The owner passes
// the font manager, the target and the rectangle; the item holds one font count at most.
#pragma once

#include "gp/src/Rect.h"
#include "gp/src/Stream.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <cstdint>
#include <string>

namespace QV::UIA
{
class Picture;
}

namespace QV::KGL
{

class Font;
class FontManager;

enum eAlignment : uint32_t
{
    eAlignLeft = 0, // or top
    eAlignCenter = 1,
    eAlignRight = 2, // or bottom
};

namespace DETAIL
{

using FontRef = ResourceRef<Font, FontManager>;

class TextItem
{
public:
    TextItem() = default;
    virtual ~TextItem() = default;
    TextItem(const TextItem&) = delete;
    TextItem& operator=(const TextItem&) = delete;

    // Record: U32 version (0 or 1), font reference, U32 horizontal and vertical alignment, string.
    virtual bool read(QV::GP::Stream& stream);
    virtual bool write(QV::GP::Stream& stream);
    // The reference drawing, reading, writing, init and deInit use.
    virtual const FontRef& getFontRef() const { return m_font; }
    virtual FontRef& getFontRef() { return m_font; }

    bool setHorzAlignment(eAlignment alignment);
    bool setVertAlignment(eAlignment alignment);
    bool setText(const char* text);
    bool setText(const std::string& text);
    bool setFontID(uint32_t id, FontManager* manager, bool flag);
    bool init(FontManager* manager, bool flag);
    void deInit(FontManager* manager);
    // Copies the font id silently (the owner loads it), the alignments and the text (reported).
    bool setTextPropertiesFrom(const TextItem& other);
    int32_t countLines();

    // A passed text is drawn as one line; null draws the item's own lines.
    void draw(QV::UIA::Picture& target, const QV::GP::Rect& rect, const char* text, bool selected);
    void drawOneLine(QV::UIA::Picture& target, const QV::GP::Rect& rect, const char* line, bool selected,
                     int32_t yOffset);

    eAlignment getHorzAlignment() const { return m_eHorzAlignment; }
    eAlignment getVertAlignment() const { return m_eVertAlignment; }
    const std::string& getText() const { return m_text; }
    int32_t getLineCount() const { return m_iLineCount; }
    uint32_t getFontID() const { return m_font.getID(); }
    Font* getFont() const { return getFontRef().get(); }

protected:
    // The text item's own part of the record, also read by the text panel.
    bool readTextItem(QV::GP::Stream& stream);
    bool writeTextItem(QV::GP::Stream& stream);
    static bool setFontRefID(FontRef& ref, uint32_t id, FontManager* manager, bool flag);
    static bool initFontRef(FontRef& ref, FontManager* manager, bool flag);

private:
    FontRef m_font;
    eAlignment m_eHorzAlignment = eAlignLeft;
    eAlignment m_eVertAlignment = eAlignLeft;
    std::string m_text;
    int32_t m_iLineCount = 0;
};

} // namespace DETAIL
} // namespace QV::KGL
