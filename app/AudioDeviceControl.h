// The application's control of the sound card and the MIDI ports: choosing, configuring,
// starting and stopping the audio device an AudioSettings record describes, listing devices,
// rates, latencies and channels, and opening MIDI ports by name with one output for the clock.
#pragma once

#include "app/api/IAppBase.h"

#include <atomic>
#include <functional>
#include <string>

class AudioDeviceHost;
class AudioSettings;

// Main thread, except requestRestart, which the device layer's listener thread calls when the
// device list changes: the restart itself is posted to the main thread, so it never overlaps a
// start or stop there, and several changes before it runs restart audio once.
class AudioDeviceControl
{
public:
    static constexpr int kMidiPorts = 32;

    // post asks the main thread to call serviceRestart soon; false when it could not.
    AudioDeviceControl(AudioSettings& settings, std::function<bool()> post);

    // Null while the audio host is not there: nothing is listed and audio does not start.
    void setHost(AudioDeviceHost* host) { m_pHost = host; }
    AudioDeviceHost* getHost() const { return m_pHost; }

    // True when audio runs afterwards. A device that fails to start is stopped and released
    // again, logged, and audio does not count as running.
    bool startAudio(AudioSettings& settings);
    bool stopAudio();
    bool muteAudio(bool mute);
    bool isAudioRunning() const { return m_bAudioRunning; }

    SmartPtr<Iterator<IAppBase::AudioDevice>> enumAudioDevices();
    SmartPtr<Iterator<int>> enumSampleRates(int device);
    SmartPtr<Iterator<int>> enumLatencies(int device);
    int getCurrentAudioDeviceId();
    void getDeviceNameByVSAID(int device, std::string& name);
    int getChannels(int device, bool output);
    void getChannelName(int device, int channel, bool output, String& name);
    bool openAudioControlPanel(int device);
    bool hasAudioControlPanel(int device);

    SmartPtr<Iterator<IAppBase::MidiDevice>> enumMidiDevices(bool output);
    bool startMidi(SmartPtr<Iterator<IAppBase::MidiDevice>> devices, const IAppBase::MidiDevice* clockDevice);
    bool stopMidi();
    bool isMidiRunning() const { return m_bMidiRunning; }
    bool getMidiDeviceName(bool output, int port, std::string& name);

    // Any thread: the device list changed.
    void requestRestart();
    // The device layer's notification for devices that appear or disappear ("DeviceAdd",
    // "DeviceRemoved"); context is the AudioDeviceControl. Asks for a restart.
    static void onDeviceListChanged(const char* property, long device, void* user, void* context);
    // Main thread: runs the restart a change asked for, if any.
    void serviceRestart();

private:
    AudioSettings& m_settings;
    std::function<bool()> m_post;
    AudioDeviceHost* m_pHost = nullptr;
    bool m_bAudioRunning = false;
    bool m_bMidiRunning = false;
    std::atomic<bool> m_bRestartPending{false};
};
