// "Mode": how the mouse acts on the decks' waveforms, snap, CD-style search or vinyl-style
// scratch, shown lit and chosen with three buttons. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormMode : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 39;
    static constexpr uint32_t kFirstModeButton = 30;
    static constexpr unsigned kWindowDeckModeSelect = 2580;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    String getPanelName() override { return String(L"Mode"); }
    void reloadForm() override;
    void update(bool force) override;
    void updateButtons();

private:
    int currentMode() const;
    int m_lastMode = -1;
};

} // namespace Base::GUI::Panels
