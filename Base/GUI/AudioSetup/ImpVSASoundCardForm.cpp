/*
 * Shows the current audio device on the page's controls and passes the user's changes to the host
 * interface straight away. The interface must be set and the device list read before setData,
 * which registers the page as listener and fills in the first values. Labels and buttons open the
 * base class's menus; their choices go through the base handler and come back as updateDevice or
 * updateSampleRate. The knobs call updateForm with apply set, which is what makes updateLatency
 * write to the device. The base works on the shared interface pointer and this class on m_pHost,
 * so both must refer to the same interface.
 */
#include "Base/GUI/AudioSetup/ImpVSASoundCardForm.h"

#include "Base/GUI/AudioSetup/LatencyText.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::AudioSetup
{

ImpVSASoundCardForm::ImpVSASoundCardForm()
{
    // These are class-wide, so building a page puts both back to the defaults, whatever an earlier
    // page left in them.
    m_uLatency = 512;
    m_uInputLatency = 10;
}

QV::GP::Rect ImpVSASoundCardForm::anchor(uint32_t id) const
{
    QV::GP::Rect r;
    getControlPosition(id, r);
    return r;
}

void ImpVSASoundCardForm::setText(uint32_t id, const std::string& text)
{
    // A missing control, or one that is not a label, gives null here and is passed over.
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(id)))
        label->setText(text);
}

void ImpVSASoundCardForm::setControlVisibility(uint32_t id, bool on)
{
    if (QV::KGL::Control* control = getControl(id))
    {
        control->setVisible(on);
        control->setEnable(on);
    }
}

void ImpVSASoundCardForm::doDevicePopup()
{
    // The page's own doDevicePopup hides the base overload, hence the qualified call. The menu
    // hangs below the label even when the button was pressed.
    ImpVSASetupFormBase::doDevicePopup(anchor(eDeviceLabel));
}

void ImpVSASoundCardForm::doInterfacePopup()
{
    ImpVSASetupFormBase::doInterfacePopup(anchor(eInterfaceLabel));
}

void ImpVSASoundCardForm::doInDevicePopup()
{
    ImpVSASetupFormBase::doInDevicePopup(anchor(eInputDeviceLabel));
}

void ImpVSASoundCardForm::doSampleRatePopup()
{
    ImpVSASetupFormBase::doSampleRatePopup(anchor(eSampleRateLabel));
}

void ImpVSASoundCardForm::setData()
{
    for (uint32_t id :
         {eDeviceButton, eDeviceLabel, eLatencyKnob, eSampleRateButton, eSampleRateLabel, eControlPanel,
          eInterfaceButton, eInterfaceLabel, eInputDeviceButton, eInputDeviceLabel, eInputLatencyKnob})
        if (QV::KGL::Control* control = getControl(id))
            control->addEventListener(this);
    m_menu.addEventListener(this);
    setText(eInterfaceLabel, "--");
    // Has to be read before the first updateForm, which may move the row; it is the place the row
    // returns to when the input-device row is shown.
    m_iLatencyRowTop = anchor(eLatencyRow).top();
    if (m_gDeviceID == -1 && m_pHost != nullptr)
    {
        m_gDeviceID = m_pHost->getDefaultDeviceID();
        if (m_gDeviceID >= 0)
            changeDevice(m_gDeviceID);
    }
    updateDevice();
    updateSampleRate();
    updateForm(false);
}

void ImpVSASoundCardForm::updateDevice()
{
    if (m_pHost == nullptr)
        return;
    // Name, type and buffer are taken over only if the current id is in the list; otherwise the
    // labels keep their last text.
    for (const long id : m_vDeviceIDs)
    {
        std::string name;
        m_pHost->getDeviceName(id, name);
        if (id != m_gDeviceID)
            continue;
        setText(eDeviceLabel, name);
        m_iInterfaceID = static_cast<int>(m_pHost->getDeviceType(id));
        std::string type;
        idToInterfaceName(m_iInterfaceID, type);
        setText(eInterfaceLabel, type);
        // The buffer is the latency the page offers; a device that cannot say keeps the value.
        if (const long frames = m_pHost->getBufferSizeFrames(id); frames > 0)
            m_uLatency = static_cast<unsigned>(frames);
        break;
    }
    m_bHasInputDevices = false;
    if (m_gDeviceID != -1)
    {
        m_bHasInputDevices = m_pHost->getInputDeviceList(m_gDeviceID, m_vInputDevices) == 0;
        QV::AB::VSAAudioInDevice active;
        if (m_bHasInputDevices && m_pHost->getInputDevice(m_gDeviceID, active) == 0)
        {
            active.name[sizeof active.name - 1] = '\0';
            setText(eInputDeviceLabel, active.name);
        }
        // Another device runs at its own rate: the rate shown follows it.
        m_fSampleRate = static_cast<float>(m_pHost->getSampleRate(m_gDeviceID));
        setText(eSampleRateLabel, std::to_string(static_cast<long>(m_fSampleRate)));
    }
    // A negative latency becomes 0 first, as the cast to unsigned would turn it into a huge
    // number.
    m_uInputLatency = static_cast<unsigned>(std::max(0L, m_pHost->getInLatency(m_pHost->m_lAudioDeviceID)));
    updateForm(false);
}

void ImpVSASoundCardForm::updateSampleRate()
{
    setText(eSampleRateLabel, std::to_string(static_cast<long>(m_fSampleRate)));
    updateForm(false);
}

void ImpVSASoundCardForm::placeLatencyRow(int top)
{
    // Works from the row's present position, so repeated calls do not add up: a row at 120 sent to
    // 90 shifts all three controls by -30, and the next call with 90 finds nothing to do.
    const int distance = top - anchor(eLatencyRow).top();
    if (distance == 0)
        return;
    for (uint32_t id : {eLatencyRow, eLatencyKnob, eLatencyText})
    {
        QV::GP::Rect r = anchor(id);
        setControlPosition(id, QV::GP::Rect(r.left(), r.top() + distance, r.right(), r.bottom() + distance));
    }
}

void ImpVSASoundCardForm::updateLatency(long device, bool apply)
{
    const unsigned rate = m_fSampleRate > 0.0f ? static_cast<unsigned>(m_fSampleRate) : 0u;
    std::vector<long> sizes;
    // Only a list of exactly two values is taken, as smallest and largest size; otherwise the grid
    // stays empty and the knob is hidden below.
    m_vLatencyGrid.clear();
    if (m_pHost->getBufferSizeList(device, sizes) == 0 && sizes.size() == 2)
        m_vLatencyGrid = latencyGrid(static_cast<unsigned>(std::max(0L, sizes[0])),
                                     static_cast<unsigned>(std::max(0L, sizes[1])));
    bool settable = false;
    const bool hasLatency = m_pHost->hasLatency(device, settable);
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(getControl(eLatencyKnob));
    if (hasLatency && settable && m_vLatencyGrid.size() >= 2)
    {
        // The chosen buffer is brought onto the grid: the nearest size the device offers.
        const auto nearest = std::min_element(m_vLatencyGrid.begin(), m_vLatencyGrid.end(),
                                              [this](unsigned a, unsigned b)
                                              {
                                                  // The smaller value is subtracted from the larger,
                                                  // or the unsigned difference would wrap. On a tie
                                                  // min_element keeps the first, so 96 on a grid of 64
                                                  // and 128 becomes 64.
                                                  const auto d = [this](unsigned v) {
                                                      return v > m_uLatency ? v - m_uLatency : m_uLatency - v;
                                                  };
                                                  return d(a) < d(b);
                                              });
        m_uLatency = *nearest;
        // Without apply the page adopts the grid value but leaves the device's buffer as it is.
        if (apply)
            m_pHost->setBufferSizeFrames(device, m_uLatency);
        if (knob != nullptr)
        {
            // The knob holds grid indices, not frames: a grid of 64 to 512 has eight sizes, so the
            // knob runs from 0 to 7 and 256 frames sits at 3.
            knob->setMinValue(0.0f);
            knob->setMaxValue(static_cast<float>(m_vLatencyGrid.size() - 1));
            knob->setSteps(static_cast<uint32_t>(m_vLatencyGrid.size()));
            knob->setValue(static_cast<float>(nearest - m_vLatencyGrid.begin()));
        }
        setText(eLatencyText, latencyText(m_uLatency, rate));
        setControlVisibility(eLatencyKnob, true);
    }
    else
    {
        // A buffer that cannot be chosen is shown as the device reports it; m_uLatency is left
        // alone here.
        const long frames = m_pHost->getBufferSizeFrames(device);
        setText(eLatencyText,
                frames > 0 && rate > 0 ? latencyText(static_cast<unsigned>(frames), rate) : "--");
        setControlVisibility(eLatencyKnob, false);
    }
    bool inSettable = false;
    int lowest = 0;
    int highest = 0;
    QV::AB::VSAAudioInDevice input;
    const bool inputAdjustable = m_pHost->hasInLatency(device, inSettable) && inSettable &&
                                 m_pHost->getInputDevice(device, input) == 0 && input.id >= 0 &&
                                 m_pHost->getInLatencyMinMax(device, lowest, highest) && lowest != highest;
    if (inputAdjustable)
    {
        // Limits below zero are raised to 0 before the unsigned clamp. With limits 5 and 100 a
        // stored 0 becomes 5.
        m_uInputLatency = std::clamp<unsigned>(m_uInputLatency, static_cast<unsigned>(std::max(0, lowest)),
                                               static_cast<unsigned>(std::max(0, highest)));
        if (apply)
            m_pHost->setInLatency(device, m_uInputLatency);
        if (auto* inKnob = dynamic_cast<QV::KGL::SelectorControl*>(getControl(eInputLatencyKnob)))
        {
            inKnob->setMinValue(static_cast<float>(lowest));
            inKnob->setMaxValue(static_cast<float>(highest));
            inKnob->setValue(static_cast<float>(m_uInputLatency));
        }
        // Shows what the device reports after any setting above, so without apply it can differ
        // from the knob.
        setText(eInputLatencyText, std::to_string(m_pHost->getInLatency(device)) + " ms");
    }
    for (uint32_t id : {eInputLatencyKnob, eInputLatencyText, eInputLatencyRow})
        setControlVisibility(id, inputAdjustable);
}

void ImpVSASoundCardForm::updateForm(bool apply)
{
    if (m_pHost == nullptr)
        return;
    const long device = m_gDeviceID;
    const bool panel = device != -1 && m_pHost->hasControlPanel(device);
    setControlVisibility(eControlPanel, panel);
    const bool clocks = device != -1 && m_pHost->isClockSelectable(device);
    // The clock query only changes the wording: a device with a panel gets no note, whether or not
    // its clock can be chosen.
    std::string note;
    if (device == -1)
        note = "No audio device is present.";
    else if (!panel && !clocks)
        note = "This device has no control panel and no clock source to choose.";
    else if (!panel)
        note = "This device has no control panel.";
    setText(eNote, note);
    setControlVisibility(eNote, !note.empty());

    // Runs before the input-channel test below, since it may show the input-latency controls
    // again.
    updateLatency(device, apply);

    const bool inputRow = m_pHost->getNumInputChannels() > 0 && m_bHasInputDevices;
    for (uint32_t id : {eInputDeviceRow, eInputDeviceLabel, eInputDeviceButton})
        setControlVisibility(id, inputRow);
    // Without the input-device row the latency takes its place, so the page shows no gap.
    placeLatencyRow(inputRow ? m_iLatencyRowTop : anchor(eInputDeviceRow).top());
    if (m_pHost->getNumInputChannels() == 0)
        for (uint32_t id : {eInputLatencyRow, eInputLatencyKnob, eInputLatencyText})
            setControlVisibility(id, false);
    invalidate(0);
}

bool ImpVSASoundCardForm::onControlEvent(uint32_t controlID, uint32_t eventID,
                                         QV::KGL::ControlEventData* data)
{
    // These ids belong to the popup menu, not to controls of the form, so the base handler decodes
    // the choice and calls back into updateDevice or updateSampleRate.
    if (controlID == eDeviceMenu || controlID == eSampleRateMenu || controlID == eInterfaceMenu ||
        controlID == eInputDeviceMenu)
        return ImpVSASetupFormBase::onControlEvent(controlID, eventID, data);
    if (eventID != QV::KGL::kControlEventValueChanged || m_pHost == nullptr)
        return false;
    switch (controlID)
    {
    case eLatencyKnob:
        if (auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(getControl(eLatencyKnob));
            knob != nullptr && !m_vLatencyGrid.empty())
        {
            // The knob value is rounded and clamped to a valid index: with eight sizes 3.4 gives 3
            // and 9 gives 7.
            const long index = std::clamp<long>(std::lround(std::max(0.0f, knob->getValue())), 0,
                                                static_cast<long>(m_vLatencyGrid.size()) - 1);
            m_uLatency = m_vLatencyGrid[static_cast<size_t>(index)];
        }
        updateForm(true);
        break;
    case eInputLatencyKnob:
        // The fraction is dropped; updateLatency then brings the value within the device's limits
        // before setting it.
        if (auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(getControl(eInputLatencyKnob)))
            m_uInputLatency = static_cast<unsigned>(std::max(0.0f, knob->getValue()));
        updateForm(true);
        break;
    case eDeviceLabel:
    case eDeviceButton:
        doDevicePopup();
        break;
    case eInterfaceLabel:
    case eInterfaceButton:
        doInterfacePopup();
        break;
    case eInputDeviceLabel:
    case eInputDeviceButton:
        doInDevicePopup();
        break;
    case eSampleRateLabel:
    case eSampleRateButton:
        doSampleRatePopup();
        break;
    case eControlPanel:
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(eControlPanel)))
        {
            button->setIndex(1);
            m_pHost->openControlPanel(m_gDeviceID);
            button->setIndex(0);
        }
        // The panel may have changed the device's buffer limits or latency, so they are queried
        // again, without writing to the device.
        updateForm(false);
        break;
    default:
        break;
    }
    return true;
}

} // namespace Base::GUI::AudioSetup
