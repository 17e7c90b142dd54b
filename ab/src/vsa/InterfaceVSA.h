// The host interface over the device layer: which audio and MIDI devices are open, how host
// channels reach device ports, rates, buffer sizes and latencies, the audio procedure each device
// cycle calls, MIDI in and out, and the stored audio setups.
#pragma once

#include "ab/src/ClockVSA.h"
#include "ab/src/InterfaceBase.h"
#include "ab/src/MidiClock.h"
#include "ab/src/VSATypes.h"
#include "gp/src/Registry.h"
#include "uia/src/events/EventTarget.h"

#include <atomic>
#include <string>
#include <vector>

namespace QV::UIA
{
class WindowBase;
}

namespace QV::AB
{

class InterfaceVSA;

// Answers a device reset by storing the setup and re-opening it on the main thread, 40 ms apart.
class DefaultVSACallback : public QV::VSA::VSACallback, public QV::UIA::EventTarget
{
public:
    explicit DefaultVSACallback(InterfaceVSA* host) : m_pInterface(host) {}
    // An armed timer goes with the callback, so it never fires on a destroyed one.
    ~DefaultVSACallback() override;

    void sampleRateChangedCallback(long rate) override;
    void reset() override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

private:
    InterfaceVSA* m_pInterface;
    QV::UIA::HEventTimer m_hTimer = nullptr;
    bool m_bStopped = false;
};

struct SetupFlavour
{
    std::string name;
    bool bAllUsers = false;
    bool bCurrent = false;
};

// Main thread, but VSA_IOProc (the device's audio thread) and sendMidiEvent (any thread). The
// routing maps are read by the audio procedure without a lock: change them while the device is
// stopped or the host is muted (doMute), as restoreSetup does.
class InterfaceVSA : public InterfaceBase
{
public:
    static constexpr int c_iMaxChannels = 32;
    static constexpr int c_iMaxSetups = 16;
    static constexpr size_t c_uMaxKey = 256;
    // Whether the host's OSC port manager held an open socket when the host last ended.
    static constexpr const char* c_pOscWasRunningKey = "AB OscWasRunning";

    InterfaceVSA(unsigned int numInputs, unsigned int numOutputs);
    ~InterfaceVSA() override;

    bool init() override;
    void deInit() override;
    void sendMidiEvent(MidiEvent* event) override;
    void touchAutomationParameter(unsigned int, eThread) override {}
    void changeAutomationParameter(unsigned int, float, eThread) override {}
    void releaseAutomationParameter(unsigned int, eThread) override {}
    void onProgramChange() override {}
    void onProgramNameChange(int) override {}
    void onPresetDataChange() override {}
    void onParameterInfoChange(long, eParameterInfoChange) override {}
    void onLatencyChanged() override {}
    void getInterfaceTimeInfo(TimeInfo& info) override;
    virtual bool restoreSetup(bool rescan);
    virtual void storeSetup();

    // Devices and ports.
    long getAudioDeviceList(std::vector<long>& ids);
    long getMidiDeviceList(std::vector<long>& ids);
    long getDeviceName(long dev, std::string& name);
    long getDeviceType(long dev);
    long getDefaultDeviceID();
    int getNumPorts(long dev, bool output);
    // The output ports that reach the sound card (the first ones); the device must be acquired.
    int getNumHardwareOutputs(long dev);
    bool getPortName(long dev, bool output, int n, std::string& name);
    long getInputDeviceList(long dev, std::vector<VSAAudioInDevice>& list);
    long getInputDevice(long dev, VSAAudioInDevice& device);
    long setInputDevice(long dev, VSAAudioInDevice& device);

    // Rates, buffer sizes, latencies.
    long getSampleRate(long dev);
    // Asks the device for rate and sets the host up for the rate the device then really runs,
    // converting where the engine does not take it; answers that rate.
    long setSampleRate(long dev, long rate);
    long getSampleRateList(long dev, std::vector<long>& rates);
    long getBufferSizeFrames(long dev);
    long setBufferSizeFrames(long dev, long frames);
    long getInBufferSizeFrames(long dev);
    long setInBufferSizeFrames(long dev, long frames);
    long getBufferSizeList(long dev, std::vector<long>& sizes);
    long setLatency(long dev, long ms);
    long getLastLatencyValue() const { return m_lLastLatency; }
    long getRealHWLatency(long dev);
    long setInLatency(long dev, long ms);
    long getInLatency(long dev);
    bool getOutLatencyMinMax(long dev, int& minMs, int& maxMs);
    bool getInLatencyMinMax(long dev, int& minMs, int& maxMs);
    bool hasLatency(long dev, bool& settable);
    bool hasInLatency(long dev, bool& settable);
    bool hasBufferSize(long dev);
    bool hasInBufferSize(long dev);
    bool hasControlPanel(long dev);
    bool openControlPanel(long dev);
    long updateHWLatency();

    // Ports and routing.
    long setPortDescription(long dev, int port, bool output, bool enabled, bool active);
    long enableAudioPort(long dev, int port, bool output, bool enabled);
    long activeAudioPort(long dev, int port, bool output, bool active);
    // Counts above 32 are refused with a log line.
    virtual void enablePorts(long dev, const int* map, int count, bool output);
    virtual void enableMidiPorts(long dev, const int* values, int count, bool output);

    virtual bool doAcquire(long dev, bool acquire);
    virtual bool doPrime(long dev, bool start);
    bool isPrimed(long dev);

    bool isClockSelectable(long dev);
    long setClock(long dev, int index);
    long getClockDescriptionList(long dev, std::vector<std::string>& names);
    long getCurrentClockName(long dev, std::string& name);
    void setExternalSync(bool on);

    void setVSACallback(QV::VSA::VSACallback* callback) { m_pCallback = callback; }

    // Appends a copy of one event to the current cycle's MIDI list; dropped (and counted by the
    // list) when full.
    void pokeMidiDataToEventStream(VSAEvent* event);

    // Stored setups.
    void collectSetupFlavours();
    void searchSetups(QV::GP::Registry::eGetMode scope);
    int getNumSetups() const { return m_iNumUserSetups + m_iNumAllUsersSetups; }
    std::string getSetupFlavour(int index) const
    {
        return index >= 0 && index < c_iMaxSetups ? m_aSetups[index].name : std::string();
    }
    int getCurrentSetup() const { return m_iCurrentSetup; }
    // False for a name that exists, an empty or over-long name, or a full table (logged).
    bool createNewConfiguration(const std::string& name, bool flag);
    bool changeConfig(unsigned int index);
    // False (logged) when the key does not fit c_uMaxKey bytes.
    bool changeRegName(const char* name, char* out) const;
    bool getReg(const char* name, int def, int& out) const;
    bool getReg(const char* name, const char* def, std::string& out) const;
    bool setReg(const char* name, int value) const;
    bool setReg(const char* name, const std::string& value) const;
    bool removeReg(const char* name) const;
    QV::GP::Registry::eGetMode getRegistryGetMode() const;
    QV::GP::Registry::eSetMode getRegistrySetMode() const;

    static void VSA_IOProc(VSAIOStream* stream, long deviceID, void* user1, void* user2);
    static void VSA_MidiIOProc(VSAEvent& event, long, void* user1, void* user2);
    void prepareProcessAudio(unsigned int frames);
    ClockVSA* getClockVSA() const { return m_pClockVSA; }

    // Read and set by the audio setup dialog.
    int32_t m_lAudioDeviceID = -1;
    int32_t m_lMidiDeviceID = -1;
    std::vector<long> m_vAudioDeviceIDs;
    std::vector<long> m_vMidiDeviceIDs;
    int32_t m_aiInputChannelMap[c_iMaxChannels];
    int32_t m_aiOutputChannelMap[c_iMaxChannels];
    int32_t m_aiMidiInPorts[c_iMaxChannels] = {};
    int32_t m_aiMidiOutPorts[c_iMaxChannels] = {};
    bool m_abInterfaceTypeEnabled[10];

private:
    void ioProc(VSAIOStream* stream);
    void silence(VSAIOStream* stream) const;
    void attachBlocks(AudioBlockArray& blocks, float** table, unsigned int frames);
    long readLong(const char* name, long dev, long& value);
    long writeLong(const char* name, long dev, long value);
    long getList(const char* property, std::vector<long>& ids);
    bool latencyMinMax(const char* name, long dev, int& minMs, int& maxMs);
    void applySampleRate(long dev, long rate);
    void restoreMidiPorts();

    int32_t m_aiInputBufferIndex[c_iMaxChannels];
    int32_t m_aiOutputBufferIndex[c_iMaxChannels];
    float* m_apOutputBuffers[c_iMaxChannels] = {};
    float* m_apInputBuffers[c_iMaxChannels] = {};
    // Host channels without a device port point here, so no copy or converter meets a null
    // channel: silence to read, and a place to drop output.
    std::vector<float> m_silentInput;
    std::vector<float> m_droppedOutput;
    // Reset on the control thread when the device starts, counted on the audio thread.
    std::atomic<uint32_t> m_uSampleCount{0};
    VSAEventRing* m_pEventList = nullptr;
    ClockVSA* m_pClockVSA = nullptr;
    uint32_t m_uFrames = 0;
    int32_t m_lLastLatency = 10;
    bool m_bExternalSync = false;
    MidiClock m_midiClock;
    uint32_t m_uInstance;
    uint32_t m_uEventReadPos = 0;
    DefaultVSACallback* m_pDefaultCallback = nullptr;
    QV::VSA::VSACallback* m_pCallback = nullptr;
    int m_iCurrentSetup = -1;
    SetupFlavour m_aSetups[c_iMaxSetups];
    int m_iNumUserSetups = 0;
    int m_iNumAllUsersSetups = 0;

    static uint32_t m_suInstanceCount;
    // Cleared by deInit on the main thread while the device callback may still read it.
    static std::atomic<bool> m_bInit;
};

} // namespace QV::AB
