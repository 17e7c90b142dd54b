// The toolkit's static text: a text panel drawn as the control's face, with a colour or picture
// background and a text with font, alignment and insets. Every setter re-fits the control to its
// panel and repaints it; any frame of the panel picture can be shown, which makes it a picture
// indicator. Takes no input, sends no events. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"

#include <string>

namespace QV::KGL
{

class LabelControl : public Control
{
public:
    LabelControl();
    ~LabelControl() override = default;

    static const char* getClassID() { return "Label"; }
    static Control* createControl() { return new LabelControl(); }
    static void doRegister();

    bool isTransparent() const override { return m_panel.isTransparent(); }
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 0 to 2; written as 1 for the old write version, else 2. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    void setDrawMode(eDrawMode mode) { refit(m_panel.setDrawMode(mode)); }
    void setColor(uint32_t colour) { refit(m_panel.setColor(colour)); }
    void setPictureID(uint32_t id) { refit(setPanelItemPictureID(m_panel, id)); }
    void setExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);
    void setPanelPropertiesFrom(const DETAIL::PanelItem& item)
    {
        refit(m_panel.setPanelPropertiesFrom(item));
    }
    void setFontID(uint32_t id) { refit(setTextItemFontID(m_panel, id)); }
    void setHorzAlignment(eAlignment alignment) { refit(m_panel.setHorzAlignment(alignment)); }
    void setVertAlignment(eAlignment alignment) { refit(m_panel.setVertAlignment(alignment)); }
    void setText(const char* text) { refit(m_panel.setText(text != nullptr ? text : "")); }
    void setText(const std::string& text) { refit(m_panel.setText(text)); }
    void setTextPropertiesFrom(const DETAIL::TextItem& item) { refit(m_panel.setTextPropertiesFrom(item)); }
    void setTextBorderTop(int32_t value);
    void setTextBorderBottom(int32_t value);
    void setTextBorderLeft(int32_t value);
    void setTextBorderRight(int32_t value);
    void setTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item);
    void setPictureIndex(uint32_t index);
    // The re-fit alone, without repainting.
    void adjustSize();

    eDrawMode getDrawMode() const { return m_panel.getDrawMode(); }
    uint32_t getPictureID() const { return m_panel.getPictureID(); }
    QV::UIA::Picture* getPicture() const { return m_panel.getPicture(); }
    uint32_t getColor() const { return m_panel.getColor(); }
    uint32_t getFontID() const { return m_panel.getFontID(); }
    Font* getFont() const { return m_panel.getFontRef().get(); }
    eAlignment getHorzAlignment() const { return m_panel.getHorzAlignment(); }
    eAlignment getVertAlignment() const { return m_panel.getVertAlignment(); }
    const std::string& getText() const { return m_panel.getText(); }
    int32_t getTextBorderTop() const { return m_panel.getTextBorderTop(); }
    int32_t getTextBorderBottom() const { return m_panel.getTextBorderBottom(); }
    int32_t getTextBorderLeft() const { return m_panel.getTextBorderLeft(); }
    int32_t getTextBorderRight() const { return m_panel.getTextBorderRight(); }
    uint32_t getPictureIndex() const { return m_uPictureIndex; }

    // The text is drawn in the font's selection style; the owner sets it directly.
    bool m_bTextSelected = false;

private:
    void refit(bool changed);

    DETAIL::TextPanelItem m_panel;
    uint32_t m_uPictureIndex = 0;
};

} // namespace QV::KGL
