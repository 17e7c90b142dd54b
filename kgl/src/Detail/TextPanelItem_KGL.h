// A panel item and a text item in one, with insets between the panel's edges and the text: the
// face of labels, buttons and text fields.
#pragma once

#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/Detail/TextItem_KGL.h"

namespace QV::KGL::DETAIL
{

class TextPanelItem : public PanelItem, public TextItem
{
public:
    // Record: U32 version (0 to 2), then for 1 and 2 the panel and text item records, then for 2
    // the four borders. Version 0 keeps every value.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    // Both loads always run; true when both succeed.
    bool init(PictureManager* pictureManager, FontManager* fontManager, bool flag);
    void deInit(PictureManager* pictureManager, FontManager* fontManager);

    void setTextBorderLeft(int32_t value) { m_iTextBorderLeft = value; }
    void setTextBorderRight(int32_t value) { m_iTextBorderRight = value; }
    void setTextBorderTop(int32_t value) { m_iTextBorderTop = value; }
    void setTextBorderBottom(int32_t value) { m_iTextBorderBottom = value; }
    int32_t getTextBorderLeft() const { return m_iTextBorderLeft; }
    int32_t getTextBorderRight() const { return m_iTextBorderRight; }
    int32_t getTextBorderTop() const { return m_iTextBorderTop; }
    int32_t getTextBorderBottom() const { return m_iTextBorderBottom; }

    // The font's line height (8 without a font) plus the top and bottom borders.
    int32_t getItemHeight() const;
    // The text inside the borders, indented; the panel is drawn by the owner.
    void drawText(QV::UIA::Picture& target, const QV::GP::Rect& rect, const QV::GP::Rect& clip,
                  const char* text, bool selected, uint32_t indent);
    void setTextPanelPropertiesFrom(const TextPanelItem& other);

private:
    int32_t m_iTextBorderLeft = 1;
    int32_t m_iTextBorderRight = 1;
    int32_t m_iTextBorderTop = 1;
    int32_t m_iTextBorderBottom = 1;
};

} // namespace QV::KGL::DETAIL
