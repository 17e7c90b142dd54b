// "System Info": the local time, the audio processing's load (held at its peak, falling slowly)
// and the battery level. Refreshes the time and the load every 32 updates, the battery every
// 1024. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormSysInfo : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 78;
    static constexpr uint32_t kBattery = 3;
    static constexpr uint32_t kLoad = 5;
    static constexpr uint32_t kTime = 7;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;

    String getPanelName() override { return String(L"System Info"); }
    void reloadForm() override;
    void update(bool force) override;
    // The held load after one update with the usage (0 to 1).
    static float heldLoad(float load, float usage);

private:
    float m_load = 0.0f;
    unsigned m_counter = 0;
};

} // namespace Base::GUI::Panels
