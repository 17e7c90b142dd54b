#include "Base/GUI/Panels/DetailFormChannel.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Panels
{

namespace
{

using Access = mapping::ControlAccessorBase::eAccessType;

struct SwitchBinding
{
    uint32_t toolkitId;
    unsigned controlId;
    Access left;
    Access right;
};

// Punch-in holds on the left button; the others toggle on the left and hold on the right.
constexpr SwitchBinding kSwitches[] = {
    {DetailFormChannel::kAutoGain, DetailFormChannel::kDeckGainAuto, Access::eAccessToggle, Access::eAccessHold},
    {DetailFormChannel::kInputSelect, DetailFormChannel::kDeckInputSelect, Access::eAccessToggle, Access::eAccessHold},
    {DetailFormChannel::kPunchIn, DetailFormChannel::kDeckPunchIn, Access::eAccessHold, Access::eAccessToggle},
    {DetailFormChannel::kTalkOver, DetailFormChannel::kDeckMicTalkOver, Access::eAccessToggle, Access::eAccessHold},
};

} // namespace

DetailFormBase* DetailFormChannel::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormChannel>(app, area, kFormID);
}

DetailFormChannel::~DetailFormChannel()
{
    m_accessors.reset(true);
}

void DetailFormChannel::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t id : {kSideLeft, kSideRight})
        if (QV::KGL::Control* button = getControl(id))
            button->addEventListener(this);
    // The deck mode was set before the buttons listened: show the side now.
    if (const Control* assign = getAppControl(kDeckXFaderAssign); assign != nullptr && m_deck >= 0)
        showSide(assign->getValue(unsigned(m_deck)));
}

void DetailFormChannel::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    m_accessors.reset(true);
    const int channel = newMode > 0 ? newMode - 1 : -1;
    for (const SwitchBinding& binding : kSwitches)
    {
        Control* control = getAppControl(binding.controlId);
        QV::KGL::Control* toolkit = getControl(binding.toolkitId);
        if (control == nullptr || toolkit == nullptr)
            continue;
        m_accessors.createAccessor(control, binding.left, channel, toolkit, mapping::ControlAccessorGUI::eGUISwitchLeft);
        m_accessors.createAccessor(control, binding.right, channel, toolkit, mapping::ControlAccessorGUI::eGUISwitchRight);
        m_accessors.addGUIHandler(control, channel, toolkit);
    }
    const int sinkChannel = newMode > 0 ? newMode - 1 : Control::kFocusedChannel;
    for (unsigned id : {kDeckInputSelect, kDeckXFaderAssign})
        if (Control* control = getAppControl(id))
        {
            control->addCallbackSink(this, 2, sinkChannel);
            const unsigned shown = unsigned(sinkChannel >= 0 ? sinkChannel : std::max(m_deck, 0));
            onControlValueChanged(control, int(shown));
        }
}

void DetailFormChannel::showSide(int side)
{
    if (auto* left = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kSideLeft)))
        left->setIndex(side == -1 ? 1 : 0);
    if (auto* right = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kSideRight)))
        right->setIndex(side == 1 ? 1 : 0);
}

void DetailFormChannel::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control == nullptr || channel < 0 || unsigned(channel) >= control->getChannels())
        return;
    const int value = control->getValue(unsigned(channel));
    if (control->getID() == kDeckXFaderAssign)
        showSide(value);
    else if (control->getID() == kDeckInputSelect)
        setControlEnable(kTalkOver, value != 0);
}

bool DetailFormChannel::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged && (controlID == kSideLeft || controlID == kSideRight) &&
        m_deck >= 0)
    {
        Control* assign = getAppControl(kDeckXFaderAssign);
        if (assign != nullptr && unsigned(m_deck) < assign->getChannels())
        {
            const int side = controlID == kSideLeft ? -1 : 1;
            writeControl(assign, unsigned(m_deck), assign->getValue(unsigned(m_deck)) == side ? 0 : side);
            // The sink pass shows the change; until then the button keeps what the control says.
            showSide(assign->getValue(unsigned(m_deck)));
        }
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Panels
