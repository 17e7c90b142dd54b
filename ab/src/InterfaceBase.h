// The audio host interface between a device layer (the subclass) and one processing client.
#pragma once

#include "ab/src/AudioBlock.h"
#include "ab/src/Event.h"
#include "ab/src/EventBuffer.h"
#include "ab/src/EventPool.h"
#include "ab/src/IInstrument.h"
#include "dsp/src/AudioFaultCounter.h"
#include "dsp/src/SampleRateConverter.h"
#include "gp/src/AtomicCounter.h"
#include "gp/src/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace QV::AB
{

class Clock;
class OSCPortLink;

enum eParameterInfoChange
{
    eParameterInfoAll = 0,
};

// Threads: the main thread configures (init, deInit, rate changes, muting, routing); the audio
// thread runs prepareProcessAudio and processAudio between tryEnterPass and leavePass; any thread
// may add events or change bus masks. Configuring callers announce themselves before they take
// the IO lock, and the audio thread never waits for them: tryEnterPass decides in one step.
class InterfaceBase
{
public:
    // The largest device buffer the host is sized for when it converts rates; a larger one
    // (beyond a second of client frames) is passed as silence and counted as a fault.
    static constexpr unsigned int c_uMaxDeviceFrames = 8192;

    InterfaceBase(unsigned int numInputChannels, unsigned int numOutputChannels);
    virtual ~InterfaceBase();
    InterfaceBase(const InterfaceBase&) = delete;
    InterfaceBase& operator=(const InterfaceBase&) = delete;

    virtual bool init();
    virtual void deInit();
    virtual void sendMidiEvent(MidiEvent* event) = 0;
    virtual void touchAutomationParameter(unsigned int parameter, eThread thread) = 0;
    virtual void changeAutomationParameter(unsigned int parameter, float value, eThread thread) = 0;
    virtual void releaseAutomationParameter(unsigned int parameter, eThread thread) = 0;
    virtual void onProcessModeChanged(eProcessMode mode);
    virtual void onProgramChange() = 0;
    virtual void onProgramNameChange(int program) = 0;
    virtual void onPresetDataChange() = 0;
    virtual void onParameterInfoChange(long parameter, eParameterInfoChange change) = 0;
    virtual void onLatencyChanged() = 0;
    virtual void setupInputAudioBlocks(AudioBlockArray& blocks);
    virtual void setupOutputAudioBlocks(AudioBlockArray& blocks);
    virtual void updateConnectedStates();
    virtual void getInterfaceTimeInfo(TimeInfo& info) = 0;
    virtual bool getVendorSpecificPropertyInfo(unsigned int id, unsigned long& size, bool& writable);
    virtual bool getVendorSpecificProperty(unsigned int id, void* data);
    virtual bool setVendorSpecificProperty(unsigned int id, const void* data, unsigned long size);

    // Set-up (main thread, device stopped).
    // The host owns the client until deInit (or its own destruction).
    void setInstrument(std::unique_ptr<IInstrument> instrument) { m_pInstrument = std::move(instrument); }
    IInstrument* getInstrument() const { return m_pInstrument.get(); }
    void setupIO();
    void setupAudioBlocks();

    // Bus states. Mute from any thread; connect from the routing thread. The blocks follow at the
    // next pass (or at once through applyInputBusStates / applyOutputBusStates).
    void muteInputBusChannel(unsigned int bus, int channel, bool mute);
    void muteOutputBusChannel(unsigned int bus, int channel, bool mute);
    void connectInputBusChannel(unsigned int bus, int channel, bool connect);
    void connectOutputBusChannel(unsigned int bus, int channel, bool connect);
    void applyInputBusStates(AudioBlockArray& blocks);
    void applyOutputBusStates(AudioBlockArray& blocks);
    virtual void applyInputBusStates();
    virtual void applyOutputBusStates();

    virtual void doMute(bool mute);
    int getMuteCount() const { return m_iMuteCount.load(std::memory_order_acquire); }
    void enableClipping(bool on) { m_bClipping = on; }
    void enableOverloadDetection(bool on, float thresholdPercent);
    void getTimeInfo(TimeInfo& info) { getInterfaceTimeInfo(info); }

    // Events for the client. Any thread except the audio thread (a dry pool grows here); false
    // when the record could not be had: the event is dropped and counted.
    bool addEvent(const Event& event);
    void reportNonGUIAutomation();
    void resetAutomationEventStacks();
    EventBuffer& getEventBuffer() { return m_eventBuffer; }
    uint32_t getEventFlags() const { return m_uEventFlags; }
    // 1 incoming MIDI, 4 tempo and meter events, 8 song-position and clock events; set-up only.
    void setEventFlags(uint32_t flags) { m_uEventFlags = flags; }
    // Events refused for want of records, since construction.
    uint32_t getDroppedEventCount() const { return m_eventPool.getDroppedCount(); }

    // Per-buffer processing (audio thread, between tryEnterPass and leavePass); each runs
    // inside a real-time scope.
    bool tryEnterPass();
    void leavePass() { m_csIO.leave(); }
    void prepareProcessAudio(unsigned int frames);
    void processAudio();
    // Any thread but the audio thread: logs the passes that met a device block larger than
    // set-up provided for and the audio thread's calls that may block, since the last report.
    uint32_t reportAudioFaults();
    uint32_t getOversizedBlockCount() const { return m_oversizedBlocks.getCount(); }

    // Rate selection (main thread).
    virtual void notifySampleRateChange(unsigned int deviceRate);
    bool doesSupportSampleRate(unsigned int rate);
    unsigned int findSampleRateFactor(unsigned int rate, unsigned int& multiplier, unsigned int& divisor);
    void doForceSRC(unsigned int deviceFactor, unsigned int clientFactor);
    bool getForceSRC(unsigned int& deviceFactor, unsigned int& clientFactor) const;

    // Client frames the input converter makes of n device frames (n itself without conversion).
    unsigned int getClientFrames(unsigned int deviceFrames) const;
    static unsigned int clientFramesOf(const DSP::SampleRateConverter& src, unsigned int deviceFrames);
    // position × ratio, limited to 0 .. 4,294,967,295 and truncated.
    static unsigned int scalePosition(unsigned int position, double ratio);
    // An event position in device frames as the client counts it (scaled while converting).
    unsigned int toClientPosition(unsigned int devicePosition) const
    {
        return m_bScaleEventPositions ? scalePosition(devicePosition, m_dRateRatio) : devicePosition;
    }

    bool isProcessing() const { return m_bProcessing.load(std::memory_order_acquire); }
    bool isInstrumentReady() const { return m_bInstrumentReady; }
    unsigned int getSampleRate() const { return m_uSampleRate; }
    unsigned int getHWSampleRate() const { return m_uHWSampleRate; }
    bool isSRC() const { return m_bSRC; }
    double getRateRatio() const { return m_dRateRatio; }
    const DSP::SampleRateConverter& getInputConverter() const { return m_srcIn; }
    float getProcessorLoad() const { return m_fProcessorLoad.load(std::memory_order_relaxed); }
    OSCPortLink* getOSC() const { return m_pOSC; }
    Clock* getClock() const { return m_pClock; }
    unsigned int getNumInputChannels() const { return m_uNumInputChannels; }
    unsigned int getNumOutputChannels() const { return m_uNumOutputChannels; }
    AudioBlockArray* getDeviceInputBlocks() const { return m_pDeviceInputBlocks; }
    AudioBlockArray* getDeviceOutputBlocks() const { return m_pDeviceOutputBlocks; }
    uint32_t getInputMute(unsigned int bus) const { return load(m_auInputMute, bus); }
    uint32_t getOutputMute(unsigned int bus) const { return load(m_auOutputMute, bus); }
    uint32_t getInputDisconnected(unsigned int bus) const { return load(m_auInputDisconnected, bus); }
    uint32_t getOutputDisconnected(unsigned int bus) const { return load(m_auOutputDisconnected, bus); }
    size_t getInputMaskCount() const { return m_auInputMute.size(); }
    size_t getOutputMaskCount() const { return m_auOutputMute.size(); }

protected:
    // Configuring callers: announce, then wait for a running pass; nests on one thread.
    void enterIOConfig();
    void leaveIOConfig();

    static uint32_t load(const std::vector<uint32_t>& masks, unsigned int bus)
    {
        return std::atomic_ref<const uint32_t>(masks[bus]).load(std::memory_order_relaxed);
    }
    void setupBlocks(AudioBlockArray& blocks, unsigned int hostChannels, bool input);
    void applyBusStates(AudioBlockArray& blocks, const std::vector<uint32_t>& mute,
                        const std::vector<uint32_t>& disconnected);
    static void changeMask(std::vector<uint32_t>& masks, unsigned int bus, int channel, bool set,
                           GP::AtomicCounter& changes);
    bool supportedDirectlyOrByRatio(unsigned int rate);
    void initConverters();
    void clampOutputs();
    void silenceDeviceOutputs();

    unsigned int m_uNumOutputChannels;
    unsigned int m_uNumInputChannels;
    uint32_t m_uEventFlags = 7;
    EventPool m_eventPool;
    EventStack m_eventStack;
    EventBuffer m_eventBuffer{m_eventPool};
    EventPool m_automationPool;
    EventStack m_automationStack;
    EventBuffer m_automationBuffer{m_automationPool};
    bool m_bReportAutomation = false;
    Clock* m_pClock = nullptr;
    OSCPortLink* m_pOSC = nullptr;
    GP::CriticalSection m_csIO;
    std::atomic<int> m_iIOLockDepth{0};
    std::atomic<bool> m_bProcessing{false};
    std::atomic<int> m_iMuteCount{0};
    std::unique_ptr<IInstrument> m_pInstrument;
    bool m_bInstrumentReady = false;
    unsigned int m_uSampleRate = 44100;
    unsigned int m_uHWSampleRate = 44100;
    bool m_bForceSRC = false;
    unsigned int m_uForceClientFactor = 1;
    unsigned int m_uForceDeviceFactor = 1;
    bool m_bSRC = false;
    bool m_bScaleEventPositions = false;
    double m_dRateRatio = 1.0; // client rate / device rate
    AudioFaultCounter m_oversizedBlocks;
    DSP::SampleRateConverter m_srcIn;
    DSP::SampleRateConverter m_srcOut;
    unsigned int m_uBlockSize = 0;
    std::atomic<float> m_fProcessorLoad{0.0f};
    float m_fLoadScale;
    bool m_bOverloadDetection = false;
    float m_fOverloadThreshold = 0.0f;
    unsigned int m_uOverloadCount = 0;
    int m_iOverloadCountdown = 0;
    bool m_bClipping = false;
    AudioBlockArray m_deviceInputBlocks;
    AudioBlockArray m_deviceOutputBlocks;
    AudioBlockArray* m_pDeviceInputBlocks = nullptr;
    AudioBlockArray* m_pDeviceOutputBlocks = nullptr;
    AudioBlockArray* m_pInstrumentInputBlocks = nullptr;
    AudioBlockArray* m_pInstrumentOutputBlocks = nullptr;
    std::vector<uint32_t> m_auInputMute;
    std::vector<uint32_t> m_auOutputMute;
    std::vector<uint32_t> m_auInputDisconnected;
    std::vector<uint32_t> m_auOutputDisconnected;
    GP::AtomicCounter m_inputStateChanges;
    GP::AtomicCounter m_outputStateChanges;
};

} // namespace QV::AB
