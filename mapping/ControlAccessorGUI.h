// A toolkit switch, knob or fader on a form driving an application control.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "mapping/ControlAccessor.h"
#include "mapping/GUIToolkit.h"

namespace mapping
{

class ControlAccessorGUISerialize;

// Main thread only.
class ControlAccessorGUI : public ControlAccessor
{
public:
    enum eGUIAccessor : uint32_t
    {
        eGUINone = 0,
        eGUISwitchLeft = 1,   // switch, left button
        eGUISwitchRight = 2,  // switch, right button
        eGUISelector = 3,     // selector position
        eGUISwitchRight2 = 4, // switch, right button (not used by forms)
        eGUISlider = 5,       // slider position
        eGUISliderReset = 6,
        eGUISliderIncrement = 7,
        eGUISliderDecrement = 8,
        eGUISliderWheel = 9,
    };
    enum eFamily
    {
        eFamilySwitch,
        eFamilySelector,
        eFamilySlider,
    };

    // Sets the toolkit control up for the kind and registers with the default store (which
    // takes only slider kinds). The toolkit control must implement the family's interface.
    ControlAccessorGUI(Control* control, eAccessType type, int channel, QV::KGL::Control* toolkitControl,
                       eFamily family, eGUIAccessor kind);
    // Leaves its store first.
    ~ControlAccessorGUI() override;

    // One toolkit event; true when the accessor handled it (the slider then does not act).
    bool processControlEvent(uint32_t eventID, QV::KGL::ControlEventData* data);
    static int translateSliderResolution(unsigned index);
    bool registerControlAccessorGUISerialize();

    eGUIAccessor getGUIKind() const { return m_eKind; }
    eFamily getFamily() const { return m_eFamily; }
    QV::KGL::Control* getToolkitControl() const { return m_pToolkit; }
    GUISlider* getSlider() const { return m_pSlider; }
    ControlAccessorGUISerialize* getSerialize() const { return m_pSerialize; }
    void setSerialize(ControlAccessorGUISerialize* store) { m_pSerialize = store; }

    // Set by the application object before any form exists; never cleared.
    static ControlAccessorGUISerialize* m_pDefaultAccessorGUISerialize;

private:
    void takeSliderResolution();

    QV::KGL::Control* m_pToolkit;
    eFamily m_eFamily;
    eGUIAccessor m_eKind;
    GUISwitch* m_pSwitch = nullptr;
    GUISelector* m_pSelector = nullptr;
    GUISlider* m_pSlider = nullptr;
    ControlAccessorGUISerialize* m_pSerialize = nullptr;
};

} // namespace mapping
