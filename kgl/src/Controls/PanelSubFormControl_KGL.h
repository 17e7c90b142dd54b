// A sub-form control used as one slot of a row or column of forms, and the base of the multi and
// tab sub-form controls. User-interface thread only.
#pragma once

#include "kgl/src/Controls/SubFormControl_KGL.h"

namespace QV::KGL
{

class PanelSubFormControl : public SubFormControl
{
public:
    PanelSubFormControl() { setObjectClassID(getClassID()); }

    static const char* getClassID() { return "Disqora.PanelSubForm"; }
    static Control* createControl() { return new PanelSubFormControl(); }
    static void doRegister() { addControlClass(&PanelSubFormControl::getClassID, &PanelSubFormControl::createControl); }

    // Hands a form the caller owns to the panel, or takes it back (none): the panel then never
    // deletes it.
    void showForm(Form* form) { setEmbeddedForm(form); }
};

} // namespace QV::KGL
