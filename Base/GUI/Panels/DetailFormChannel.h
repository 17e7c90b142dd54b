// "Channel": the switches of one deck's channel strip (automatic gain, input select, punch-in,
// talk-over) and its crossfader side, a three-way switch of two buttons. Follows the panel's deck.
// Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormChannel : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 46;
    static constexpr uint32_t kAutoGain = 33;
    static constexpr uint32_t kInputSelect = 34;
    static constexpr uint32_t kPunchIn = 36;
    static constexpr uint32_t kSideLeft = 37;
    static constexpr uint32_t kSideRight = 38;
    static constexpr uint32_t kTalkOver = 39;
    static constexpr unsigned kDeckPunchIn = 104;
    static constexpr unsigned kDeckGainAuto = 118;
    static constexpr unsigned kDeckXFaderAssign = 128;
    static constexpr unsigned kDeckInputSelect = 129;
    static constexpr unsigned kDeckMicTalkOver = 2175;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormChannel() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Channel"); }
    void reloadForm() override;

private:
    void showSide(int side);
    int panelChannel() const { return m_deckMode > 0 ? m_deckMode - 1 : -1; }

    mapping::ControlAccessorManagerGUI m_accessors;
};

} // namespace Base::GUI::Panels
