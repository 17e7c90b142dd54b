// "BPM": the track BPM and its quality of the panel's deck to read and type, tap, double, halve,
// nudge, the beat marker and tick, and a menu that restores, rounds or resets the BPM or tells the
// deck the track's BPM range. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormBPMEdit : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 45;
    static constexpr uint32_t kBPM = 5;
    static constexpr uint32_t kQuality = 6;
    static constexpr uint32_t kMenuButton = 30;
    static constexpr uint32_t kMinus = 31;
    static constexpr uint32_t kTap = 32;
    static constexpr uint32_t kDouble = 33;
    static constexpr uint32_t kPlus = 36;
    static constexpr uint32_t kMarkerBack = 38;
    static constexpr uint32_t kMarkerForward = 39;
    static constexpr uint32_t kHalve = 40;
    static constexpr uint32_t kTick = 42;
    static constexpr uint32_t kMenuID = 5555;
    static constexpr unsigned kDeckBeatTap = 2240;
    static constexpr unsigned kTrackBPMReset = 2245;
    static constexpr unsigned kTrackBPMRound = 2246;
    static constexpr unsigned kTrackBPMRestore = 2247;

    struct Range
    {
        float lowest, highest;
    };
    static const Range m_arrRanges[9];

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormBPMEdit(IAppBase* app, DetailsForm* area);
    ~DetailFormBPMEdit() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    void onDeckFocusChange(int oldDeck, int newDeck) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    String getPanelName() override { return String(L"BPM"); }
    void reloadForm() override;
    void update(bool force) override;
    void setDataToControls();
    static String getRangeString(int range);
    static float rangeCentre(int range);
    QV::KGL::PopupMenu& getBPMMenu() { return m_menu; }

private:
    QV::KGL::PopupMenu m_menu;
    QV::UIA::HEventTimer m_timer = nullptr;
};

} // namespace Base::GUI::Panels
