// The toolkit's control classes, registered at start-up in the order forms expect them: a form
// names each of its controls by class id, and a class missing here makes its forms fail to load.
#include "app/DisqoraApp.h"

#include "Base/GUI/Browser/DisqoraListControl.h"
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/Controls/ScrollerControl.h"
#include "Base/GUI/Controls/SplitterControl.h"
#include "Base/GUI/Controls/TextEditControlEx.h"

#include "kgl/src/Controls/GenericControl_KGL.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/ResizeAreaControl_KGL.h"
#include "kgl/src/Controls/ScopeControl_KGL.h"
#include "kgl/src/Controls/ScopeXYControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include <memory>

// Fills the toolkit's class registry once. It first asks the registry to create a scroller: if an
// object comes back, the list was entered before, so the unique_ptr deletes the probe and the
// method returns without entering anything twice. If null comes back, the list runs from top to
// bottom. Because the probe stands for the whole list, ScrollerControl has to stay the last entry,
// and a new class goes above it.
void DisqoraApp::registerControlClasses()
{
    using namespace QV::KGL;
    // The list's last class registered means the whole list is.
    if (std::unique_ptr<QV::KGL::Control> last(QV::KGL::Control::createObject(Base::GUI::Controls::ScrollerControl::getClassId())); last)
        return;
    // Each doRegister also enters the class's old alias id. The scroller joins this list, in its
    // place, with the forms that define it.
    SwitchControl::doRegister();
    SelectorControl::doRegister();
    ListControl::doRegister();
    TreeControl::doRegister();
    LevelMonitorControl::doRegister();
    // Classes entered this way hand over two function addresses, one giving the class id and one
    // creating the control. Both must come from the same class, or a form asking for one id would
    // get another kind of control.
    QV::KGL::Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                      &Base::GUI::Controls::LevelMeterClipControl::createControl);
    LabelControl::doRegister();
    TextEditControl::doRegister();
    ValueEditControl::doRegister();
    ScopeControl::doRegister();
    ButtonMenuControl::doRegister();
    SubFormControl::doRegister();
    PanelSubFormControl::doRegister();
    QV::KGL::Control::addControlClass(&MultiSubFormControl::getClassID, &MultiSubFormControl::createControl);
    ShadeAreaControl::doRegister();
    GenericControl::doRegister();
    // Registered in addition to the toolkit's ListControl above, not in its place: each has its
    // own entry, and the form chooses by the id it names.
    QV::KGL::Control::addControlClass(&Base::GUI::Browser::DisqoraListControl::getClassID,
                                      &Base::GUI::Browser::DisqoraListControl::createControl);
    QV::KGL::Control::addControlClass(&SwitchControlEx::getClassID, &SwitchControlEx::createControl);
    QV::KGL::Control::addControlClass(&Base::GUI::Controls::TextEditControlEx::getClassID,
                                      &Base::GUI::Controls::TextEditControlEx::createControl);
    TabSubFormControl::doRegister();
    // The splitter and the scroller spell the id function getClassId, the other pairs here
    // getClassID.
    QV::KGL::Control::addControlClass(&Base::GUI::Controls::SplitterControl::getClassId,
                                      &Base::GUI::Controls::SplitterControl::createControl);
    SliderControl::doRegister();
    PhaseTempoControl::doRegister();
    QV::KGL::Control::addControlClass(&WaveDisplayControl::getClassID, &WaveDisplayControl::createControl);
    QV::KGL::Control::addControlClass(&ResizeAreaControl::getClassID, &ResizeAreaControl::createControl);
    QV::KGL::Control::addControlClass(&ScopeXYControl::getClassID, &ScopeXYControl::createControl);
    // The entry the guard at the top looks for; moving it up or dropping it breaks that test's
    // meaning.
    QV::KGL::Control::addControlClass(&Base::GUI::Controls::ScrollerControl::getClassId,
                                      &Base::GUI::Controls::ScrollerControl::createControl);
}

void DisqoraApp::unregisterControlClasses()
{
    // One call covers the registry, so a class added to the list above needs no matching line
    // here. The guard asks the registry itself and keeps no flag, so there is no other state to
    // reset.
    QV::KGL::Control::unregisterAllControlClasses();
}
