// The processing client: what the host runs once per pass and asks about buses, rates and
// parameters. The base answers the plug-in vocabulary with neutral defaults.
#pragma once

#include "ab/src/AudioBlock.h"

#include <string>

namespace QV::GP
{
class MemoryStream;
}

namespace QV::AB
{

// A forward declaration is enough here, as the header only stores and returns a pointer; code that
// calls the host needs the full type.
class InterfaceBase;

// Tells a setter or automation call which kind of thread it comes from. The base class only hands
// the value on.
enum eThread
{
    eThreadUnknown = 0,
    eThreadNonGUI = 1,
};

enum eProcessMode
{
    eProcessRealtime = 0,
    eProcessOffline = 1,
};

// Filled from both sides: the caller sets the name limit, the client writes the name and
// arrangement.
struct BusProperties
{
    int m_iMaxNameLength = 0;
    std::string m_name;
    int m_iArrangement = 0;
};

// Works like BusProperties, with the name limit as input. The default conversions divide by
// maximum minus minimum, so a client should keep the two apart.
struct ParameterInfo
{
    int m_iMaxNameLength = 0;
    std::string m_name;
    std::string m_label;
    int32_t m_iUnused = 0;
    bool m_bFlags[3] = {};
    // The range is in the units shown to the user, while parameter values travel scaled from 0 to
    // 1. With 20 to 220, a scaled 0.5 reads as 120.
    float m_fMinimum = 0.0f;
    float m_fMaximum = 1.0f;
    float m_fDefault = 0.5f;
    int32_t m_iExtra[3] = {};
};

// processAudio, onCPUOverload and the events run on the audio thread; the rest on the main thread
// while the host keeps the audio thread out.
class IInstrument
{
public:
    IInstrument(InterfaceBase* host, unsigned int value) : m_pInterface(host), m_uValue(value) {}
    // Virtual, so deleting through this base runs the client's destructor first; the audio blocks
    // are released after that.
    virtual ~IInstrument();
    IInstrument(const IInstrument&) = delete;
    IInstrument& operator=(const IInstrument&) = delete;

    virtual bool init() { return true; }
    virtual void deInit() {}
    virtual void onEditorOpen() {}
    virtual void onEditorClose() {}
    // This and the three notifications below have no default, so a concrete client must implement
    // them, even if with empty bodies.
    virtual void processAudio() = 0;
    virtual void onIOConfigChanged() = 0;
    virtual void onIOStateChanged() = 0;
    virtual void onSampleRateChanged(unsigned int sampleRate) = 0;
    virtual void onProcessModeChanged(eProcessMode mode) {}
    virtual bool doesSupportSampleRate(unsigned int sampleRate) { return true; }
    virtual bool onCPUOverload() { return true; }
    virtual unsigned int getLatency() const { return 0; }
    virtual bool getInputBusProperties(unsigned int bus, BusProperties& properties) const;
    virtual bool getOutputBusProperties(unsigned int bus, BusProperties& properties) const;
    virtual unsigned int getProgram() const { return 0; }
    virtual void setProgram(unsigned int program, eThread thread) {}
    virtual void getProgramName(int program, std::string& name) const { name = "<empty>"; }
    virtual void setProgramName(int program, const char* name) {}
    virtual unsigned int getBank() const { return 0; }
    virtual void setBank(unsigned int bank, eThread thread) {}
    virtual void getBankName(int bank, std::string& name) const { name = "<empty>"; }
    virtual void setBankName(int bank, const char* name) {}
    virtual void getParameterName(unsigned int parameter, int maxLength, std::string& name) const;
    virtual void getParameterInfo(unsigned int parameter, ParameterInfo& info) const;
    // The base stores no values: this returns 0 and setParameterValue discards its input. A client
    // with parameters overrides both, since the text methods read and write through them.
    virtual float getParameterValue(unsigned int parameter) const { return 0.0f; }
    virtual void setParameterValue(unsigned int parameter, float value, eThread thread) {}
    // Overriding just one of the two overloads hides the other for calls made through the derived
    // type.
    virtual bool getParameterAsString(unsigned int parameter, float value, std::string& text) const;
    virtual bool getParameterAsString(unsigned int parameter, std::string& text) const;
    virtual bool setParameterFromString(unsigned int parameter, const std::string& text, eThread thread);
    // Must stay the inverse of the method below: one turns values into text, the other turns text
    // back into values.
    virtual float convertParameterScaledToUnscaled(unsigned int parameter, float value) const;
    virtual float convertParameterUnscaledToScaled(unsigned int parameter, float value) const;
    virtual float getParameterFromMidi(unsigned int parameter, signed char midiValue) const { return 0.0f; }
    virtual int getParameterForMidi(unsigned int parameter, float value) const { return 0; }
    virtual bool getNoteName(unsigned int channel, unsigned int note, std::string& name) { return false; }
    virtual bool getCCName(unsigned int controller, std::string& name) { return false; }
    virtual unsigned int getChunkSize() const { return 0; }
    // Returning false reports that no state was written, in line with the chunk size of 0.
    virtual bool getChunk(GP::MemoryStream& stream, bool preset) const { return false; }
    virtual bool setChunk(GP::MemoryStream& stream, bool preset) { return false; }

    void touchAutomationParameter(unsigned int parameter, eThread thread);
    void changeAutomationParameter(unsigned int parameter, float value, eThread thread);
    void releaseAutomationParameter(unsigned int parameter, eThread thread);

    InterfaceBase* getInterface() const { return m_pInterface; }

    // Borrowed: the destructor does not delete it. It must be valid whenever an automation method
    // is called, as those use it unchecked.
    InterfaceBase* m_pInterface;
    // Kept from the constructor; the base class does not read it.
    unsigned int m_uValue;
    // Shaped and sized by the host; the client reads input and writes output in processAudio.
    AudioBlockArray m_inputBlocks;
    AudioBlockArray m_outputBlocks;
};

} // namespace QV::AB
