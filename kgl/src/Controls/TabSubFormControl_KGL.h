// A stack of pages of which one is shown: the application adds its page forms (always hidden in
// the container) and activates one, which the control then sizes, draws and feeds as its embedded
// form. The pages belong to the application. User-interface thread only.
#pragma once

#include "kgl/src/Controls/PanelSubFormControl_KGL.h"

namespace QV::KGL
{

class TabSubFormControl : public PanelSubFormControl
{
public:
    TabSubFormControl() { setObjectClassID(getClassID()); }
    ~TabSubFormControl() override;

    static const char* getClassID() { return "Disqora.TabSubForm"; }
    static Control* createControl() { return new TabSubFormControl(); }
    static void doRegister() { addControlClass(&TabSubFormControl::getClassID, &TabSubFormControl::createControl); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    Form* onCreateEmbeddedForm() override;
    uint32_t addForm(Form* form, bool visible) override;
    using PanelSubFormControl::addForm;
    // Removing the active page leaves the control showing its own (empty) form, never a page
    // that is gone.
    void removeForm(Form* form) override;
    void activateForm(Form* form);
    Form* getActiveForm() const { return m_pActiveForm; }

private:
    Form* m_pOwnForm = nullptr;
    Form* m_pActiveForm = nullptr;
    bool m_bMadeOwnForm = false;
};

} // namespace QV::KGL
