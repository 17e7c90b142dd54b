// A control with only the base behaviour: a rectangle with an id, layer and anchors that draws
// nothing and handles no input of its own; its owner finds it by id. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

namespace QV::KGL
{

class GenericControl : public Control
{
public:
    GenericControl() = default;
    ~GenericControl() override = default;

    static const char* getClassID() { return "Generic"; }
    static Control* createControl() { return new GenericControl(); }
    static void doRegister() { addControlClass(&GenericControl::getClassID, &GenericControl::createControl); }
};

} // namespace QV::KGL
