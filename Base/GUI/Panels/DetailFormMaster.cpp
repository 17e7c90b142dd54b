/*
 * Fills the master and booth panels by tying global controls, on channel 0, to the toolkit
 * controls of the form. The work is done in reloadForm: accessors and GUI handlers are set up
 * there and carry the values from then on, so neither panel has event or update code of its own.
 */
#include "Base/GUI/Panels/DetailFormMaster.h"

#include "Base/GUI/Mixer/MixerTexts.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "kgl/src/Controls/SliderControl_KGL.h"

namespace Base::GUI::Panels
{

using Kind = mapping::ControlAccessorGUI::eGUIAccessor;

DetailFormBase* DetailFormMaster::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormMaster>(app, area, kFormID);
}

void DetailFormMaster::reloadForm()
{
    DetailFormBase::reloadForm();
    // No access on either side makes these meters display only. The right control follows the left
    // one: 2694 and 2695 for level, 2696 and 2697 for clip.
    for (auto [controlId, toolkitId] : {std::pair{kMasterLevelLeft, kLevelLeft}, std::pair{kMasterLevelLeft + 1, kLevelRight},
                                        std::pair{kMasterClipLeft, kClipLeft}, std::pair{kMasterClipLeft + 1, kClipRight}})
        bindSwitch(m_accessors, controlId, toolkitId, 0, Access::eAccessNone, Access::eAccessNone, true);
    // The booth volume uses the same text function, so equal values read alike on both panels.
    bindFader(kMasterVolume, "Vol", &Mixer::getVolumeText);
    Control* balance = getAppControl(kMasterBalance);
    // The label and centre calls go through SliderControl, so a control of another class under
    // this id leaves the balance unbound.
    if (auto* fader = dynamic_cast<QV::KGL::SliderControl*>(getControl(kBalance)); fader != nullptr && balance != nullptr)
    {
        fader->setLabelText("Bal");
        fader->enableDefaultAsCenter(true);
        // Its value text everywhere runs from -100% to +100%.
        balance->initDisplayValue(-100.0f, 100.0f, 1.0f, String(L"%+3.0f%%"));
        m_accessors.createAccessor(balance, Access::eAccessDirect, 0, fader, Kind::eGUISlider);
        m_accessors.addGUIHandler(balance, 0, fader);
    }
    // Needs no slider cast, as the curve gets neither label nor centre.
    if (Control* curve = getAppControl(kXFaderCurve); curve != nullptr && getControl(kCurve) != nullptr)
    {
        m_accessors.createAccessor(curve, Access::eAccessDirect, 0, getControl(kCurve), Kind::eGUISlider);
        m_accessors.addGUIHandler(curve, 0, getControl(kCurve));
    }
    bindSwitch(m_accessors, kMasterLimiter, kLimiter, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kMasterAutoGain, kAutoGain, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kAutoPlayControl, kAutoPlay, 0, Access::eAccessToggle, Access::eAccessNone, true);
}

DetailFormBase* DetailFormBooth::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormBooth>(app, area, kFormID);
}

void DetailFormBooth::reloadForm()
{
    DetailFormBase::reloadForm();
    bindSwitch(m_accessors, kBoothLimiter, kLimiter, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kBoothMute, kMute, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindFader(kBoothVolume, "Vol", &Mixer::getVolumeText);
}

} // namespace Base::GUI::Panels
