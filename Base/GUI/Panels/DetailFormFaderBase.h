// A panel with one fader (toolkit control 130) it draws itself: the fader shows its global
// control's value and a text made of it (the mixer's dB texts). Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <string>

namespace Base::GUI::Panels
{

class DetailFormFaderBase : public DetailFormBase
{
public:
    static constexpr uint32_t kFader = 130;
    using FaderText = std::string (*)(int value);
    using DetailFormBase::DetailFormBase;
    ~DetailFormFaderBase() override;
    void onControlValueChanged(Control* control, int channel) override;

protected:
    // Binds the fader to the control on channel 0, its default drawn as the centre.
    void bindFader(unsigned controlId, const char* label, FaderText text);
    mapping::ControlAccessorManagerGUI m_accessors;

private:
    unsigned m_faderControl = 0;
    FaderText m_text = nullptr;
};

} // namespace Base::GUI::Panels
