// "Cue List": the first six stored cue points of the panel's deck as buttons; a left press jumps
// to one, a right press plays from it while held and jumps back on release. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

namespace Base::GUI::Panels
{

class DetailFormHotCues : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 67;
    static constexpr uint32_t kFirstCue = 30;
    static constexpr int kCues = 6;
    static constexpr unsigned kDeckCuePlay = 2305;
    static constexpr unsigned kFirstJumpCue = 2329;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;

    void onDeckFocusChange(int oldDeck, int newDeck) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    String getPanelName() override { return String(L"Cue List"); }
    void reloadForm() override;
    void update(bool force) override;
    void updateButtons();

private:
    int cueCount() const;
};

} // namespace Base::GUI::Panels
