// "Channel Effect" and "Master Effect": the mixer's effect panel in the details area, for the
// panel's deck or for the master. Main thread.
#pragma once

#include "Base/GUI/Mixer/FXFormBase.h"
#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormEffectDeck : public Mixer::FXFormBase<DetailFormBase, 1u, mapping::ControlAccessorManagerGUI>
{
public:
    static constexpr uint32_t kFormID = 68;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormEffectDeck(IAppBase* app, DetailsForm* area) : FXFormBase(app, area) {}

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    String getPanelName() override { return String(L"Channel Effect"); }
    void reloadForm() override;

private:
    bool m_bLoaded = false;
};

class DetailFormEffectMaster : public Mixer::FXFormBase<DetailFormBase, 3u, mapping::ControlAccessorManagerGUI>
{
public:
    static constexpr uint32_t kFormID = 68;
    static constexpr uint32_t kMonitorPicture = 4;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormEffectMaster(IAppBase* app, DetailsForm* area) : FXFormBase(app, area) {}

    String getPanelName() override { return String(L"Master Effect"); }
    void reloadForm() override;
};

} // namespace Base::GUI::Panels
