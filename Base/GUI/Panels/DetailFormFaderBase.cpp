/*
 * Ties one slider to a global control and keeps its position and text in step. A derived panel
 * calls bindFader once its controls exist; from then on, changes arrive in onControlValueChanged.
 */
#include "Base/GUI/Panels/DetailFormFaderBase.h"

#include "controls/Control.h"
#include "kgl/src/Controls/SliderControl_KGL.h"

#include <algorithm>

namespace Base::GUI::Panels
{

DetailFormFaderBase::~DetailFormFaderBase()
{
    m_accessors.reset(true);
}

void DetailFormFaderBase::bindFader(unsigned controlId, const char* label, FaderText text)
{
    auto* fader = dynamic_cast<QV::KGL::SliderControl*>(getControl(kFader));
    Control* control = getAppControl(controlId);
    if (fader == nullptr || control == nullptr)
        return;
    // Both fields must be set before the call at the end, which compares the ID and calls the text
    // function.
    m_faderControl = controlId;
    m_text = text;
    fader->setLabelText(label);
    fader->enableDefaultAsCenter(true);
    m_accessors.createAccessor(control, Access::eAccessDirect, 0, fader, mapping::ControlAccessorGUI::eGUISlider);
    control->addCallbackSink(this, 2, 0);
    onControlValueChanged(control, 0);
}

void DetailFormFaderBase::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    // An ID of 0 means nothing is bound yet, and m_text is still null then.
    if (control == nullptr || m_faderControl == 0 || control->getID() != m_faderControl)
        return;
    const int value = control->getValue(0);
    if (auto* fader = dynamic_cast<QV::KGL::SliderControl*>(getControl(kFader)))
    {
        // A negative value would wrap to a huge unsigned index, so the position stops at 0; the
        // text still gets the true value.
        fader->setIndex(uint32_t(std::max(value, 0)));
        fader->setValueText(m_text(value).c_str());
    }
}

} // namespace Base::GUI::Panels
