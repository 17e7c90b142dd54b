// The mixer's master section: the master effect panel, master and monitor volume with their dB
// texts, monitor mix, the crossfader with its two curve displays, the master cue-effect button and
// the two automatic crossfade buttons. Events and control changes it does not handle go to the
// master effect panel. User-interface thread only.
#pragma once

#include "Base/GUI/Mixer/FXFormBase.h"
#include "Base/GUI/Mixer/FormListener.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace Base::GUI::Mixer
{

class MixerMainEffectForm : public FXFormBase<FormListener, 2u, mapping::ControlAccessorManagerGUI>
{
public:
    enum : uint32_t
    {
        kMasterKnob = 131,
        kMonitorVolumeKnob = 121,
        kMonitorMixKnob = 101,
        kCrossfader = 6,
        kCurveLeft = 10,
        kCurveRight = 11,
        kCueEffectButton = 301,
        kFadeLeftButton = 84,
        kFadeRightButton = 85,
    };

    MixerMainEffectForm() = default;
    ~MixerMainEffectForm() override = default;

    // False (logged) when the resource cannot be built or lacks the crossfader.
    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode);

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;

    void updateMasterVolume(int value);
    void updateMonitorVolume(int value);
    void updateAutoFade(int value);

private:
    void setUpVolumeKnob(uint32_t id, const char* label, unsigned controlID, bool handler);

    int m_iMode = eDisplayBig;
};

} // namespace Base::GUI::Mixer
