// A text panel that can look selected or disabled, for rows of lists and trees: each state may use
// its own font, a colour fill under or over the text and its own panel frame. The state is given
// per draw call; the item is not drawn re-entrantly.
#pragma once

#include "kgl/src/Detail/TextPanelItem_KGL.h"

namespace QV::KGL::DETAIL
{

class SelectableTextPanelItem : public TextPanelItem
{
public:
    // Record: a text panel record, then U32 version (0 or 1) and for 1 the selected and disabled
    // font references, both colours and both on-top flags.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    // For owners whose record holds only a text panel: the colours become transparent.
    bool readTextPanelItem(QV::GP::Stream& stream);

    const FontRef& getFontRef() const override;
    FontRef& getFontRef() override;

    void setSelectedFontID(uint32_t id, FontManager* manager, bool flag);
    void setDisabledFontID(uint32_t id, FontManager* manager, bool flag);
    void setSelectedColor(const uint32_t& colour) { m_uSelectedColor = colour; }
    void setDisabledColor(const uint32_t& colour) { m_uDisabledColor = colour; }
    void setDrawSelectedOnTop(bool on) { m_bDrawSelectedOnTop = on; }
    void setDrawDisabledOnTop(bool on) { m_bDrawDisabledOnTop = on; }
    void setDrawSelectionUsingSelectionFont(bool on) { m_bDrawSelectionUsingSelectionFont = on; }
    uint32_t getSelectedColor() const { return m_uSelectedColor; }
    uint32_t getDisabledColor() const { return m_uDisabledColor; }
    bool getDrawSelectedOnTop() const { return m_bDrawSelectedOnTop; }
    bool getDrawDisabledOnTop() const { return m_bDrawDisabledOnTop; }
    bool getDrawSelectionUsingSelectionFont() const { return m_bDrawSelectionUsingSelectionFont; }
    uint32_t getSelectedFontID() const { return m_selectedFont.getID(); }
    uint32_t getDisabledFontID() const { return m_disabledFont.getID(); }
    Font* getSelectedFont() const { return m_selectedFont.get(); }
    Font* getDisabledFont() const { return m_disabledFont.get(); }

    bool init(PictureManager* pictureManager, FontManager* fontManager, bool flag);
    void deInit(PictureManager* pictureManager, FontManager* fontManager);
    void setSelectableTextPanelPropertiesFrom(const SelectableTextPanelItem& other);

    // Selected and disabled at once draws as disabled.
    void draw(QV::UIA::Picture& target, const QV::GP::Rect& rect, const QV::GP::Rect& clip, const char* text,
              bool selected, bool disabled);
    void startDraw(QV::UIA::Picture& target, const QV::GP::Rect& rect, const QV::GP::Rect& clip,
                   bool selected, bool disabled);
    void endDraw(QV::UIA::Picture& target, const QV::GP::Rect& rect, const QV::GP::Rect& clip);

private:
    uint32_t panelFrameCount() const;

    FontRef m_selectedFont;
    FontRef m_disabledFont;
    uint32_t m_uSelectedColor = 0xFFFFFFFF;
    uint32_t m_uDisabledColor = 0xFF7D7D7D;
    bool m_bDrawSelectedOnTop = false;
    bool m_bDrawDisabledOnTop = false;
    bool m_bDisabledNow = false;
    bool m_bSelectedNow = false;
    uint32_t m_uPanelFrame = 0;
    eDrawMode m_eSavedDrawMode = eDrawModeColor;
    bool m_bDrawSelectionUsingSelectionFont = false;
};

} // namespace QV::KGL::DETAIL
