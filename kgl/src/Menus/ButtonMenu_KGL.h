// A drop-down button: a switch that owns a popup menu and opens it when pressed. The chosen
// entry's index becomes the switch's index and its caption the button's text. Owners fill and
// style the embedded menu directly. User-interface thread only.
#pragma once

#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"

#include <string>

namespace QV::KGL
{

// Event 100101 of a button menu, sent before its menu opens: a listener may fill the menu.
struct ButtonMenuOpenEventData : ControlEventData
{
    ButtonMenuOpenEventData(uint32_t eventID, QV::UIA::EventData* data, PopupMenu* m)
        : ControlEventData(eventID, data), menu(m)
    {
    }
    PopupMenu* menu;
};

class ButtonMenuControl : public SwitchControl, public ControlListener
{
public:
    ButtonMenuControl();
    ~ButtonMenuControl() override;

    static const char* getClassID() { return "ButtonMenu"; }
    static Control* createControl() { return new ButtonMenuControl(); }
    static void doRegister();
    // 0: the menu covers the button; 1: it opens below it; anything else opens nothing.
    static void setDefaultPopupLocation(int location) { s_iPopupLocation = location; }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    // Versions 0 to 2; written as 2. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    bool getEmulateMouseUpOnLostMouseCapture() const override { return false; }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;

    void setIndex(uint32_t index);
    void setValue(uint32_t index) { setIndex(index); }
    void setUseMenuItemAsCaption(bool on);
    bool getUseMenuItemAsCaption() const { return m_bUseMenuItemAsCaption; }
    void updateButtonText();
    // Entries from a text cut at ","; a piece "-" is a separator; user data count the entries.
    void setMenuItems(const std::string& items);
    const std::string& getMenuItems() const;

    PopupMenu m_menu;

private:
    static int s_iPopupLocation;
    bool m_bUseMenuItemAsCaption = true;
    bool m_bListening = false;
    // The press that closed the open menu on its way to this button: it closes, it opens nothing.
    const QV::UIA::EventData* m_pClosingPress = nullptr;
};

} // namespace QV::KGL
