// The toolkit's control classes, registered at start-up in the order forms expect them: a form
// names each of its controls by class id, and a class missing here makes its forms fail to load.
#include "app/DisqoraApp.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

void DisqoraApp::registerControlClasses()
{
    using namespace QV::KGL;
    // The classes of the toolkit that exist so far; each doRegister also enters its old alias id.
    SwitchControl::doRegister();
    ListControl::doRegister();
    TreeControl::doRegister();
    LevelMonitorControl::doRegister();
    LabelControl::doRegister();
    TextEditControl::doRegister();
    ValueEditControl::doRegister();
    ButtonMenuControl::doRegister();
    SubFormControl::doRegister();
    PanelSubFormControl::doRegister();
    QV::KGL::Control::addControlClass(&MultiSubFormControl::getClassID, &MultiSubFormControl::createControl);
    QV::KGL::Control::addControlClass(&SwitchControlEx::getClassID, &SwitchControlEx::createControl);
    TabSubFormControl::doRegister();
    SliderControl::doRegister();
}

void DisqoraApp::unregisterControlClasses()
{
    QV::KGL::Control::unregisterAllControlClasses();
}
