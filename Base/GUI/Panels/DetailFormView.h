// "View": the page selector, four buttons lit to show the page of the details area on view. The
// details area leads every page with one of its own. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"
#include "Base/GUI/Panels/DetailsFormSink.h"

namespace Base::GUI::Panels
{

class DetailFormView : public DetailFormBase, public DetailsFormSink
{
public:
    static constexpr uint32_t kFormID = 33;
    static constexpr uint32_t kFirstPageButton = 30;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormView(IAppBase* app, DetailsForm* area);
    ~DetailFormView() override;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    String getPanelName() override { return String(L"View"); }
    void reloadForm() override;
    void onDetailPageSelect(int page) override;
};

} // namespace Base::GUI::Panels
