// "Key": the key shift of the panel's deck's key lock in semitones, on a fader, and the key lock
// switch. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <string>

namespace Base::GUI::Panels
{

class DetailFormKey : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 64;
    static constexpr uint32_t kKeySlider = 130;
    static constexpr uint32_t kKeyLock = 32;
    static constexpr uint32_t kKeyDisplay = 3; // the shift as text, beside the fader
    static constexpr unsigned kDeckTimeStretchOn = 400;
    static constexpr unsigned kDeckKey = 402;
    static constexpr unsigned kDeckTimeStretchMatch = 405;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormKey() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    void onDeckFocusChange(int oldDeck, int newDeck) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Key"); }
    void reloadForm() override;
    void updateKey(int value);

    // The shift a "Deck Key" value (0 to 65536, 32768 none) stands for, in semitones: "+7.02",
    // "0.00", or "---" outside the range.
    static std::string keyText(int value);

private:
    void showKeyLock();
    mapping::ControlAccessorManagerGUI m_accessors;
};

} // namespace Base::GUI::Panels
