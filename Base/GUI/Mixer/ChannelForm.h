// A deck's channel strip: gain knob with its dB text, input choice (deck or external input),
// monitor cue and cue-effect buttons, volume fader, the deck's PFL meters and two level bars that
// show the fader position, or the monitor mix while the deck is cued. It changes application
// controls through its toolkit controls and follows them through sink class 2, delivered once
// per window update. User-interface thread only.
#pragma once

#include "Base/GUI/Mixer/FormListener.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace Base::GUI::Mixer
{

class ChannelForm : public FormListener
{
public:
    enum : uint32_t
    {
        kGainKnob = 130,
        kInputButton = 3,
        kInputLabel = 2,
        kCueButton = 300,
        kCueEffectButton = 301,
        kVolumeFader = 3000,
        kPFLLeft = 9,
        kPFLRight = 8,
        kBarLeft = 7,
        kBarRight = 6,
        kMenuID = 5555,
    };

    ChannelForm() = default;
    ~ChannelForm() override = default;

    // Builds the form from its resource for the deck; false (logged) when the resource lacks a
    // control the form needs.
    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode, int deck);

    void onControlValueChanged(Control* control, int channel) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // "Deck" for 0, "External" for 1; other values leave the text as it is.
    static void getInputSelectString(int value, std::string& text);

    int getDeck() const { return m_iDeck; }
    QV::KGL::PopupMenu& getInputMenu() { return m_inputMenu; }

private:
    void updateGain(int value);
    void updateInputSelect(int value);
    void updateLevelMeter();
    void doPopupInputSelect();
    int valueOf(unsigned id, int channel) const;

    mapping::ControlAccessorManagerGUI m_accessors;
    int m_iMode = eDisplayBig;
    int m_iDeck = 0;
    QV::KGL::PopupMenu m_inputMenu;
};

} // namespace Base::GUI::Mixer
