// Observers of the details area: the page shown and the placing of its panels. Main thread.
#pragma once

namespace Base::GUI::Panels
{

class DetailsFormSink
{
public:
    // page 0 to 3, after it has been selected.
    virtual void onDetailPageSelect(int page) {}
    // After the panels of the shown page have been placed.
    virtual void onDetailFormLayout() {}

protected:
    ~DetailsFormSink() = default;
};

class DetailFormBase;

// The commands of a panel's own menu, passed to the details area that holds the panel.
class DetailFormBaseSink
{
public:
    virtual void onDetailFormClose(DetailFormBase* panel) = 0;
    virtual void onDetailFormMove(DetailFormBase* panel, bool towardFront) = 0;
    virtual void onDetailFormMakeFirst(DetailFormBase* panel) = 0;
    virtual void onDetailFormMakeLast(DetailFormBase* panel) = 0;

protected:
    ~DetailFormBaseSink() = default;
};

} // namespace Base::GUI::Panels
