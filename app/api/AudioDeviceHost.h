// What the application's device control asks of the audio host and its device layer: the device
// list and each device's names, ports, rates and buffer sizes, acquiring, configuring, starting and
// stopping the device, muting, and the MIDI device's ports. The application's audio glue
// implements it over the device layer; tests give a double.
#pragma once

#include <string>
#include <vector>

class AudioDeviceHost
{
public:
    virtual ~AudioDeviceHost() = default;

    virtual std::vector<int> getAudioDeviceList() = 0;
    // The system's default output device, -1 when it has none.
    virtual int getDefaultDevice() = 0;
    virtual std::string getDeviceName(int device) = 0;
    virtual int getPortCount(int device, bool output) = 0;
    // The acquired device's outputs that reach the sound card (the first ones).
    virtual int getHardwareOutputCount(int device) { return getPortCount(device, true); }
    // False when the device has no such port.
    virtual bool getPortName(int device, bool output, int port, std::string& name) = 0;
    virtual bool hasControlPanel(int device) = 0;
    virtual bool openControlPanel(int device) = 0;
    // Rates the device reports, in its order; the rates the host accepts.
    virtual std::vector<int> getSampleRates(int device) = 0;
    virtual bool isSampleRateSupported(int rate) = 0;
    // False when the list cannot be read.
    virtual bool getBufferSizes(int device, std::vector<int>& sizes) = 0;

    // The audio mode the device starts in (0 normal, 1 timecode vinyl, 2 master only), told to the
    // audio glue.
    virtual void setAudioMode(int mode) = 0;
    // Acquire (true) or release (false); the current device is -1 while none is acquired.
    virtual bool doAcquire(int device, bool acquire) = 0;
    virtual int getCurrentDevice() = 0;
    // The audio glue becomes the device's callback.
    virtual void installCallback() = 0;
    virtual void setSampleRate(unsigned rate) = 0;
    virtual unsigned getSampleRate() = 0;
    virtual void setBufferSize(unsigned frames, bool output) = 0;
    virtual unsigned getBufferSize(bool output) = 0;
    // The engine's mixer mode and the routing of its outputs and inputs onto device channels.
    virtual void setExternalMixer(bool external) = 0;
    virtual void enablePorts(const int* slots, unsigned count, bool output) = 0;
    // Start (true) or stop (false) the acquired device; false when it failed.
    virtual bool doPrime(bool start) = 0;
    // Nested mute of the audio glue.
    virtual void enableMute(bool mute) = 0;
    virtual int getMuteCount() = 0;

    // The MIDI device: its ports and their enables (32 per direction).
    virtual int getMidiPortCount(bool output) = 0;
    virtual bool getMidiPortName(bool output, int port, std::string& name) = 0;
    virtual bool enableMidiPorts(const bool* enable, unsigned count, bool output) = 0;
    // Controller feedback goes to these output ports; the clock to clockPort (-1: none).
    virtual void linkMidiFeedback(const std::vector<int>& ports) = 0;
    virtual void linkMidiClock(int clockPort) = 0;
};
