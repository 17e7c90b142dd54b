// "Clock": the engine's master tempo clock: its tempo on a knob and as a number, its phase with
// nudging and sync, whether it is the tempo master, following a deck, the clock output, the tick
// and tap tempo. Global controls only: the deck mode changes nothing. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormClock : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 59;
    static constexpr uint32_t kTempo = 130;
    static constexpr uint32_t kTempoEdit = 5;
    static constexpr uint32_t kPhase = 3001;
    static constexpr uint32_t kSlave = 30;
    static constexpr uint32_t kClockSend = 31;
    static constexpr uint32_t kTick = 32;
    static constexpr uint32_t kTap = 33;
    static constexpr uint32_t kMaster = 35;
    static constexpr unsigned kMasterTempo = 64;
    static constexpr unsigned kMasterTempoBend = 65;
    static constexpr unsigned kMasterTempoSync = 66;
    static constexpr unsigned kMasterTempoPhaseMonitor = 67;
    static constexpr unsigned kMasterTempoSelect = 69;
    static constexpr unsigned kMasterTempoSlave = 70;
    static constexpr unsigned kMasterTempoClockSend = 2050;
    static constexpr unsigned kMasterTempoBeatTap = 2051;
    static constexpr unsigned kMasterTempoTick = 2052;
    static constexpr unsigned kMasterTempoBeatTapEngaged = 2053;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormClock() override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Clock"); }
    void reloadForm() override;

private:
    void showMasterTempo();
    mapping::ControlAccessorManagerGUI m_accessors;
};

} // namespace Base::GUI::Panels
