// "Decks": for each deck a focus button and the two crossfader-side buttons, whose lamps also tell
// whether the panel's deck can be heard (its side not cut off by the crossfader, its fader up).
// Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormDecks : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 73;
    static constexpr uint32_t kFirstFocus = 30;
    static constexpr uint32_t kFirstLeft = 51;
    static constexpr uint32_t kFirstRight = 55;
    static constexpr unsigned kXFader = 5;
    static constexpr unsigned kDeckVolume = 102;
    static constexpr unsigned kDeckXFaderAssign = 128;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;

    void onDeckFocusChange(int oldDeck, int newDeck) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Decks"); }
    void reloadForm() override;
    void updateButtons();
};

} // namespace Base::GUI::Panels
