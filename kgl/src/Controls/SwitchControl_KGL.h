// The toolkit's button: push button, toggle, multi-state switch, auto-repeat (spin) button, passive
// indicator and link in one class. Its face is a text panel whose picture strip holds one frame per
// index for each visual state (normal, pressed, hovered) and an optional disabled frame. User
// actions reach listeners as 100001 with the index. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "mapping/api/GUIToolkit.h"

#include <string>

namespace QV::KGL
{

// Event 100001 of a switch: the causing event and the index after any toggle.
struct SwitchControlEventData : ControlEventData
{
    SwitchControlEventData(uint32_t eventID, QV::UIA::EventData* data, uint32_t index)
        : ControlEventData(eventID, data), m_uIndex(index)
    {
    }
    uint32_t m_uIndex;
};

// Bound to application controls through the mapping's switch interface.
class SwitchControl : public Control, public mapping::GUISwitch
{
public:
    enum eBehaviour : uint32_t
    {
        eBehaviourPress = 0,
        eBehaviourPressRelease = 1,
        eBehaviourSpin = 2,
        eBehaviourPassive = 3,
        eBehaviourReleaseInside = 4,
        eBehaviourLink = 5,
    };

    SwitchControl();
    ~SwitchControl() override = default;

    static const char* getClassID() { return "Switch"; }
    static Control* createControl() { return new SwitchControl(); }
    // Registers "Switch" and the older "switch.dll".
    static void doRegister();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool isTransparent() const override { return m_panel.isTransparent(); }
    void setEnable(bool enabled) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 5 to 10; written as 10. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    virtual bool getEmulateMouseUpOnLostMouseCapture() const { return true; }

    void setIndex(uint32_t index) override;
    void setValue(uint32_t index) { setIndex(index); }
    uint32_t getIndex() const override { return m_uIndex; }

    void setAutoOnOff(bool on) { m_bAutoOnOff = on; }
    void setLeftButtonOnly(bool on) { m_bLeftButtonOnly = on; }
    void setDblClickToClick(bool on) { m_bDblClickToClick = on; }
    void setBehaviour(eBehaviour behaviour) { m_eBehaviour = behaviour; }
    eBehaviour getBehaviour() const { return m_eBehaviour; }
    void setSpinDelay(uint32_t ticks) { m_uSpinDelay = ticks; }
    void setSpinSpeed(uint32_t speed) { m_uSpinSpeed = speed; }
    void setPressedTextOffsetX(int32_t x) { m_iPressedTextOffsetX = x; }
    void setPressedTextOffsetY(int32_t y) { m_iPressedTextOffsetY = y; }
    void setUseSelectionFontWhenPressed(bool on) { m_bUseSelectionFontWhenPressed = on; }
    // Copied up to its first NUL byte.
    void setURL(const std::string& url) { m_strURL = url.substr(0, url.find('\0')); }
    const std::string& getURL() const { return m_strURL; }
    void setHasHotspotState(bool on);
    void setHasClickedState(bool on);
    void setHasDisabledState(bool on);
    void setHotspot(bool on);
    void setClicked(bool on);
    int32_t getClickedCount() const { return m_iClickedCount; }
    bool isPressed() const { return m_bPressed; }

    void setText(const std::string& text);
    void setText(const char* text);
    void setTextPropertiesFrom(const DETAIL::TextItem& item);
    void setVertAlignment(eAlignment alignment);
    void setHorzAlignment(eAlignment alignment);
    void setFontID(uint32_t id);
    void setPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setColor(uint32_t colour);
    void setPictureID(uint32_t id);
    void setDrawMode(eDrawMode mode);
    void setTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item);
    void setTextBorderLeft(int32_t value);
    void setTextBorderRight(int32_t value);
    void setTextBorderTop(int32_t value);
    void setTextBorderBottom(int32_t value);
    void setExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);

    DETAIL::TextPanelItem& getTextPanelItem() { return m_panel; }
    eDrawMode getDrawMode() const { return m_panel.getDrawMode(); }
    uint32_t getPictureID() const { return m_panel.getPictureID(); }
    QV::UIA::Picture* getPicture() const { return m_panel.getPicture(); }
    uint32_t getColor() const { return m_panel.getColor(); }
    uint32_t getFontID() const { return m_panel.getFontID(); }
    Font* getFont() const { return m_panel.getFont(); }
    eAlignment getHorzAlignment() const { return m_panel.getHorzAlignment(); }
    eAlignment getVertAlignment() const { return m_panel.getVertAlignment(); }
    const char* getText() const { return m_panel.getText().c_str(); }
    int32_t getTextBorderLeft() const { return m_panel.getTextBorderLeft(); }
    int32_t getTextBorderRight() const { return m_panel.getTextBorderRight(); }
    int32_t getTextBorderTop() const { return m_panel.getTextBorderTop(); }
    int32_t getTextBorderBottom() const { return m_panel.getTextBorderBottom(); }
    // The strip frame to draw now.
    uint32_t getShowPicture() const;
    uint32_t calculateStates() const;
    uint32_t getStatesPerGroup() const { return m_uStatesPerGroup; }

protected:
    // The caption in the text panel; a disabled switch draws it at half strength, so it reads as
    // out of use beside its enabled neighbours.
    void drawCaption(QV::UIA::Picture& picture, const QV::GP::Rect& r, bool selected);
    // Ends a press; false when none runs.
    bool doReleaseMouseCapture(uint32_t id, QV::UIA::EventData* data);
    void initPanel();
    void relayout(bool changed);
    void toggleIndex() { m_uIndex = m_uIndex == 0 ? 1 : 0; }
    bool notifyValue(uint32_t eventID, QV::UIA::EventData* data);

    DETAIL::TextPanelItem m_panel;
    bool m_bHasHotspotState = false;
    bool m_bHasClickedState = false;
    bool m_bHasDisabledState = false;
    bool m_bAutoOnOff = true;
    bool m_bLeftButtonOnly = true;
    bool m_bDblClickToClick = true;
    bool m_bUseSelectionFontWhenPressed = false;
    bool m_bNotificationsOff = false;
    std::string m_strURL;
    eBehaviour m_eBehaviour = eBehaviourPress;
    uint32_t m_uSpinDelay = 1;
    uint32_t m_uSpinSpeed = 0;
    int32_t m_iPressedTextOffsetX = 1;
    int32_t m_iPressedTextOffsetY = 1;
    uint32_t m_uIndex = 0;
    uint32_t m_uStatesPerGroup = 1;
    int32_t m_iClickedCount = 0;
    int32_t m_iHotspotCount = 0;
    uint32_t m_uSpinCountdown = 0;
    bool m_bPressed = false;
    // The program set the index while the button was held: the release leaves its value.
    bool m_bIndexSetWhilePressed = false;
};

} // namespace QV::KGL
