// A switch with an icon strip drawn in the middle of its caption area and a toggle mode that says
// when the caption and the icon show their on look; it also reports double presses (100100).
// Registered by the application under "SwitchControlEx". User-interface thread only.
#pragma once

#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace QV::KGL
{

class SwitchControlEx : public SwitchControl
{
public:
    enum EToggleMode : uint32_t
    {
        eToggleNever = 0,
        eToggleWhileOn = 1,
        eToggleWhileDisabled = 2,
    };
    enum : uint32_t
    {
        kEventDoublePress = 100100,
    };

    SwitchControlEx();
    ~SwitchControlEx() override = default;

    static const char* getClassID() { return "SwitchControlEx"; }
    static Control* createControl() { return new SwitchControlEx(); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;

    // The icon strip: a positive id loads it and clears the caption; anything else drops the icon.
    void setPictureID(int id);
    void setIconIndex(int index);
    void setToggleMode(EToggleMode mode);
    int getIconPictureID() const { return m_iIconPictureID; }
    int getIconIndex() const { return m_iIconIndex; }
    // 1 when the on look shows now.
    uint32_t getToggleState() const;

private:
    int m_iIconPictureID = -1;
    int m_iIconIndex = -1;
    EToggleMode m_eToggleMode = eToggleWhileOn;
    QV::UIA::Picture* m_pIconPicture = nullptr;
};

} // namespace QV::KGL
