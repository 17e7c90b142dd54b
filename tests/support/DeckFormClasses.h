// The toolkit classes the deck forms' resources name, registered as the application registers
// them, for tests and benchmarks that build deck forms without the application.
#pragma once

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"

namespace testsupport
{

inline void registerDeckFormClasses()
{
    QV::KGL::LabelControl::doRegister();
    QV::KGL::SwitchControl::doRegister();
    QV::KGL::SliderControl::doRegister();
    QV::KGL::PhaseTempoControl::doRegister();
    QV::KGL::SubFormControl::doRegister();
    QV::KGL::PanelSubFormControl::doRegister();
    QV::KGL::TabSubFormControl::doRegister();
    QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID, &QV::KGL::SwitchControlEx::createControl);
    QV::KGL::Control::addControlClass(&QV::KGL::WaveDisplayControl::getClassID,
                                      &QV::KGL::WaveDisplayControl::createControl);
}

} // namespace testsupport
