// A row or column of forms the application builds: each added form is shown by a panel sub-form
// control of this control's own embedded form, and the visible panels are laid out one after
// another with a fixed gap. The application keeps its forms; the panels belong to the embedded
// form. User-interface thread only.
#pragma once

#include "kgl/src/Controls/PanelSubFormControl_KGL.h"

#include <cstdint>
#include <vector>

namespace QV::KGL
{

class MultiSubFormControl : public PanelSubFormControl
{
public:
    MultiSubFormControl() { setObjectClassID(getClassID()); }
    ~MultiSubFormControl() override;

    static const char* getClassID() { return "MultiSubForm"; }
    static Control* createControl() { return new MultiSubFormControl(); }

    void onDestroy() override;
    void translatePointContainerToForm(const Form& form, QV::GP::Point& point) override;
    void doLayout(Form* form) override;
    // The own embedded form goes to the container (the form count results); any other form gets
    // a panel (true), or false while the control has no embedded form yet.
    uint32_t addForm(Form* form, bool visible) override;
    using PanelSubFormControl::addForm;
    bool moveForm(Form* form, int index);
    // Without a form: every panel, and no layout.
    bool setFormVisible(Form* form, bool visible);
    void reset();
    // How many of the forms, from the front, fit along the control's direction.
    uint32_t testLayout(const std::vector<Form*>& forms) const;
    const std::vector<PanelSubFormControl*>& getPanels() const { return m_panels; }

    bool m_bHorizontal = false;
    int32_t m_iGap = 0;

private:
    PanelSubFormControl* panelOf(const Form* form) const;

    uint32_t m_uPanelCount = 0;
    std::vector<PanelSubFormControl*> m_panels;
};

} // namespace QV::KGL
