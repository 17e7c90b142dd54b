// The mixer's clock section: master tempo knob and BPM field, the phase display that bends the
// master tempo when dragged and syncs it on a double click, and the tempo-master, clock-send,
// slave, tap and tick buttons. User-interface thread only.
#pragma once

#include "Base/GUI/Mixer/FormListener.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace Base::GUI::Mixer
{

class MixerMainClockForm : public FormListener
{
public:
    enum : uint32_t
    {
        kTempoKnob = 130,
        kBPMField = 5,
        kPhaseDisplay = 3001,
        kClockSendButton = 31,
        kTempoMasterButton = 35,
        kSlaveButton = 30,
        kTapButton = 33,
        kTickButton = 32,
    };
    // The master clock's tempo range; a typed tempo outside it is refused.
    static constexpr float kMinBPM = 40.0f;
    static constexpr float kMaxBPM = 250.0f;
    // The most the BPM field takes as typed (three digits) before the range check.
    static constexpr float kMaxTypedBPM = 999.0f;

    MixerMainClockForm() = default;
    ~MixerMainClockForm() override = default;

    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode);

    void onControlValueChanged(Control* control, int channel) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    void showMasterTempo();

    mapping::ControlAccessorManagerGUI m_accessors;
    int m_iMode = eDisplayBig;
};

} // namespace Base::GUI::Mixer
