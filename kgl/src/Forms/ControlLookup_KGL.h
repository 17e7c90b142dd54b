// The control of a form under an id when it is of the class the caller needs; null for a missing
// id or a control of another class.
#pragma once

#include "kgl/src/Forms/Form_KGL.h"

namespace QV::KGL
{

template <class C> C* findControlOfClass(const Form& form, uint32_t id)
{
    return dynamic_cast<C*>(form.getControl(id));
}

} // namespace QV::KGL
