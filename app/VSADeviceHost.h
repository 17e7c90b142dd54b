// The application's device control over the real audio host: the audio glue's host interface,
// the device layer beneath it and the MIDI clock sender.
#pragma once

#include "app/api/AudioDeviceHost.h"

#include <functional>

class DisqoraAudio;
class MidiOut;

namespace QV::AB
{
class InterfaceVSA;
}

// Main thread, like the device control that calls it. The audio glue must have been initialised
// (DisqoraAudio::init) and outlive this object.
class VSADeviceHost : public AudioDeviceHost
{
public:
    VSADeviceHost(DisqoraAudio& audio, MidiOut& clock);

    std::vector<int> getAudioDeviceList() override;
    int getDefaultDevice() override;
    std::string getDeviceName(int device) override;
    int getPortCount(int device, bool output) override;
    int getHardwareOutputCount(int device) override;
    void setAudioMode(int mode) override;
    bool getPortName(int device, bool output, int port, std::string& name) override;
    bool hasControlPanel(int device) override;
    bool openControlPanel(int device) override;
    std::vector<int> getSampleRates(int device) override;
    bool isSampleRateSupported(int rate) override;
    bool getBufferSizes(int device, std::vector<int>& sizes) override;

    bool doAcquire(int device, bool acquire) override;
    int getCurrentDevice() override;
    void installCallback() override;
    void setSampleRate(unsigned rate) override;
    unsigned getSampleRate() override;
    void setBufferSize(unsigned frames, bool output) override;
    unsigned getBufferSize(bool output) override;
    void setExternalMixer(bool external) override
    {
        m_bExternalMixer = external;
        if (m_mixerMode)
            m_mixerMode(external);
    }
    void enablePorts(const int* slots, unsigned count, bool output) override;
    bool doPrime(bool start) override;
    void enableMute(bool mute) override;
    int getMuteCount() override;

    int getMidiPortCount(bool output) override;
    bool getMidiPortName(bool output, int port, std::string& name) override;
    bool enableMidiPorts(const bool* enable, unsigned count, bool output) override;
    void linkMidiFeedback(const std::vector<int>& ports) override
    {
        m_feedbackPorts = ports;
        if (m_feedback)
            m_feedback(ports);
    }
    void linkMidiClock(int clockPort) override;

    // The mixer mode and the controller-feedback ports, kept for the engine and the MIDI mapping
    // that read them.
    bool isExternalMixer() const { return m_bExternalMixer; }
    // The engine that follows the mixer mode a start of audio chooses.
    void setMixerModeListener(std::function<void(bool)> listener) { m_mixerMode = std::move(listener); }
    // The MIDI mapping that sends controller feedback to the ports a start of MIDI links.
    void setFeedbackListener(std::function<void(const std::vector<int>&)> listener)
    {
        m_feedback = std::move(listener);
    }
    const std::vector<int>& getFeedbackPorts() const { return m_feedbackPorts; }

private:
    QV::AB::InterfaceVSA& vsa() const;

    DisqoraAudio& m_audio;
    MidiOut& m_clock;
    bool m_bExternalMixer = false;
    std::function<void(bool)> m_mixerMode;
    std::function<void(const std::vector<int>&)> m_feedback;
    std::vector<int> m_feedbackPorts;
};
