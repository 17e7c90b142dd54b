// The two panels that only shape the row: "Separator", a gap of its form's width, and "Growing
// Separator", a gap the details area widens to take the width the other forms leave. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"
#include "Base/GUI/Panels/DetailsFormSink.h"

namespace Base::GUI::Panels
{

class DetailFormSeparator : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 60;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    String getPanelName() override { return String(L"Separator"); }
};

class DetailFormResizeSeparator : public DetailFormBase, public DetailsFormSink
{
public:
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormResizeSeparator(IAppBase* app, DetailsForm* area);
    ~DetailFormResizeSeparator() override;
    String getPanelName() override { return String(L"Growing Separator"); }
};

} // namespace Base::GUI::Panels
