// The skin's forms mark where the browser's own controls go (tree, track list, splitter, panel
// hosts) with a label of the control's id: the skin builder writes only the stock records. The
// browser puts its control in the label's place, with its rectangle, anchors and layer.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

namespace Base::GUI::Browser
{

// The control (taken over) in place of the form's control of that id; null, and the control
// deleted, when the form has no such place.
template <class C> C* placeControl(QV::KGL::Form& form, uint32_t id, C* control)
{
    QV::KGL::Control* place = form.getControl(id);
    if (place == nullptr || control == nullptr)
    {
        delete control;
        return nullptr;
    }
    if (auto* existing = dynamic_cast<C*>(place))
    {
        delete control;
        return existing;
    }
    control->setID(id);
    control->setAnchors(place->getAnchors());
    control->setFormLayer(place->getFormLayer());
    control->setPosition(place->getRect());
    form.removeControl(id);
    form.addControl(control);
    return control;
}

} // namespace Base::GUI::Browser
