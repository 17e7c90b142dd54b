// The sound card page of the setup dialog (form 5001): driver type, device, sample rate, input
// device and latency. Every choice acts on the device at once; the dialog applies or restores the
// whole setup when it ends. Linux devices have no control panel, no clock source and no separate
// input devices: the page hides those controls and says so in its note (40). User-interface
// thread only.
#pragma once

#include "Base/GUI/AudioSetup/ImpVSASetupFormBase.h"

namespace Base::GUI::AudioSetup
{

class ImpVSASoundCardForm : public ImpVSASetupFormBase
{
public:
    static constexpr uint32_t kFormID = 5001;
    enum : uint32_t
    {
        eLatencyKnob = 2,
        eInputLatencyKnob = 3,
        eDeviceLabel = 6,
        eInterfaceLabel = 8,
        eInputDeviceRow = 9,
        eInputDeviceLabel = 10,
        eDeviceButton = 14,
        eInputDeviceButton = 15,
        eLatencyRow = 18,
        eLatencyText = 19,
        eInputLatencyRow = 20,
        eSampleRateLabel = 22,
        eSampleRateButton = 23,
        eInterfaceButton = 24,
        eInputLatencyText = 25,
        eNote = 40,
        eControlPanel = 103,
    };

    ImpVSASoundCardForm();

    void setHostInterface(QV::AB::InterfaceVSA* host) { m_pHost = host; }
    void setData();
    void getData() {}
    void updateDevice() override;
    void updateSampleRate() override;
    void updateForm(bool apply);
    void doDevicePopup();
    void doInterfacePopup();
    void doInDevicePopup();
    void doSampleRatePopup();
    void setControlVisibility(uint32_t id, bool on);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    // The buffer sizes the latency knob offers for the current device; one or none when the
    // device fixes its buffer.
    const std::vector<unsigned>& getLatencyGrid() const { return m_vLatencyGrid; }
    bool hasInputDevices() const { return m_bHasInputDevices; }

private:
    QV::GP::Rect anchor(uint32_t id) const;
    void setText(uint32_t id, const std::string& text);
    // Moves the output-latency row (18, 2, 19) so that its top is at top.
    void placeLatencyRow(int top);
    void updateLatency(long device, bool apply);

    QV::AB::InterfaceVSA* m_pHost = nullptr;
    bool m_bHasInputDevices = false;
    std::vector<unsigned> m_vLatencyGrid;
    int m_iLatencyRowTop = -1;
};

} // namespace Base::GUI::AudioSetup
