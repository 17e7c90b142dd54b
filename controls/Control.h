// One controllable value (a fader, a button, a deck's loop length) shared by the engine, the
// GUI, the controller mappings and the automation.
#pragma once

#include "controls/ControlSink.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// Values and dirty masks are written and read without a lock from the audio thread, the GUI
// thread and any other thread; the lock guards only the sink map. A consumer that polls tests
// and clears its own dirty bit and then reads the value.
class Control
{
public:
    enum eKind : uint32_t
    {
        eKindMonitor = 0,
        eKindTrigger = 1,
        eKindToggle = 2,
        eKindStepped = 3,
        eKindContinuous = 4,
        eKindCentred = 5,
        eKindWrapping = 6,
        eKindHold = 7,
    };

    // One bit per consumer; every change sets all of eDirtyAll on its channel.
    enum eDirty : uint32_t
    {
        eDirtyEngine = 0x0001,  // audio-thread engine and deck logic
        eDirtyGUI = 0x0002,     // GUI polling
        eDirtyMidiOut = 0x0004, // MIDI feedback
        eDirtyOSC = 0x0008,     // OSC sender
        eDirtySinkClass1 = 0x1000,
        eDirtySinkClass2 = 0x2000,
        eDirtySinkClass4 = 0x4000, // set by every change; no sink class 4 runs a pass
        eDirtyAll = 0x700f,
    };

    // The channel of a sink registration: every deck, or whichever deck has the focus.
    static constexpr int kAllChannels = -1;
    static constexpr int kFocusedChannel = -2;
    static constexpr unsigned kMaxChannels = 4;

    struct ControlSinkData
    {
        uint32_t m_uClasses = 0; // sink-class flags 1, 2 or 4
        int32_t m_iChannel = 0;  // 0 to 3, kAllChannels or kFocusedChannel
    };

    // The deck that channel kFocusedChannel stands for; written by the application's deck focus.
    static std::atomic<int32_t> s_iFocusedDeck;

    Control(const String& name, unsigned id, unsigned channels, unsigned kind, int minimum, int maximum,
            int defaultValue);
    // Tells every registered sink (onControlDestroyed) and forgets it.
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const String& getName() const { return m_strName; }
    unsigned getID() const { return m_uID; }
    unsigned getChannels() const { return m_uChannels; }
    unsigned getKind() const { return m_uKind; }
    int getMinimum() const { return m_iMinimum; }
    int getMaximum() const { return m_iMaximum; }
    int getDefault() const { return m_iDefault; }
    float getDisplayHigh() const { return m_fDisplayHigh; }
    float getDisplayLow() const { return m_fDisplayLow; }
    float getDisplayStep() const { return m_fDisplayStep; }
    const String& getDisplayFormat() const { return m_strDisplayFormat; }
    bool hasCustomStep() const { return m_bCustomStep; }
    void setCustomStep(bool custom) { m_bCustomStep = custom; }

    // Audio thread: the next five take no lock and allocate nothing.
    int getValue(unsigned channel) const { return m_aiValue[channel].load(std::memory_order_relaxed); }
    float getNormValue(unsigned channel) const;
    // A different value is stored and marks the channel with eDirtyAll; an equal one changes nothing.
    void setValue(unsigned channel, int value);
    // Stores the value without telling anyone: re-arms a trigger after acting on it.
    void setValueSilent(unsigned channel, int value)
    {
        m_aiValue[channel].store(value, std::memory_order_relaxed);
    }
    // minimum + (maximum - minimum) * x, rounded to the nearest (ties to even); x is not clamped.
    void setNormValue(unsigned channel, float x);

    // A momentary step control (a list's "one row up or down") is one whose consumer acts on the
    // value and sets it back to 0 in its pass. Steps an input makes while the value still waits
    // at the end they point to are kept here, so presses faster than the pass are not lost; the
    // value itself stays in range, as mappings and controllers know it.
    bool queuesSteps() const { return m_bQueuesSteps; }
    void setQueuesSteps(bool on) { m_bQueuesSteps = on; }
    int getQueuedSteps(unsigned channel) const { return m_aiQueued[channel].load(std::memory_order_relaxed); }
    // Adds signed steps and marks the channel changed, so the consumer's pass runs for them.
    void addQueuedSteps(unsigned channel, int steps)
    {
        m_aiQueued[channel].fetch_add(steps, std::memory_order_relaxed);
        m_auDirty[channel].fetch_or(eDirtyAll, std::memory_order_release);
    }
    int takeQueuedSteps(unsigned channel) { return m_aiQueued[channel].exchange(0, std::memory_order_relaxed); }

    uint32_t getDirtyMask(unsigned channel) const
    {
        return m_auDirty[channel].load(std::memory_order_acquire);
    }
    bool isDirty(unsigned channel, uint32_t bits) const { return (getDirtyMask(channel) & bits) != 0; }
    // True when any of bits was set; clears them. Read the value afterwards.
    bool testAndClearDirty(unsigned channel, uint32_t bits)
    {
        return (m_auDirty[channel].fetch_and(~bits, std::memory_order_acq_rel) & bits) != 0;
    }
    void setDirty(unsigned channel, uint32_t bits)
    {
        m_auDirty[channel].fetch_or(bits, std::memory_order_release);
    }

    // The display format applied to the value scaled into the display range; empty format, empty text.
    void getValueString(unsigned channel, String& text) const;
    void initDisplayValue(float low, float high, float step, const String& format);

    static uint32_t translateToSinkFlags(uint32_t classes);

    // GUI thread. A second registration of a sink replaces its classes and channel. A sink may
    // add or remove sinks (itself included) from inside its callback: a sink removed during a
    // pass is not called again and leaves the set when the pass ends.
    void addCallbackSink(ControlSink* sink, uint32_t classes, int channel);
    void removeCallbackSink(ControlSink* sink);
    // Clears dirtyBits on every channel that has any of them and calls the matching sinks once
    // per such channel; without sinks the bits stay set.
    void processSinks(uint32_t classes, uint32_t dirtyBits);
    // Calls every focused-deck sink with the focused deck, whatever the masks hold.
    void processSinksFocusChange();
    size_t getSinkCount();

private:
    void endNotifying();

    String m_strName;
    uint32_t m_uID;
    uint32_t m_uChannels;
    uint32_t m_uKind;
    int32_t m_iMinimum;
    int32_t m_iMaximum;
    int32_t m_iDefault;
    std::atomic<int32_t> m_aiValue[kMaxChannels] = {};
    std::atomic<uint32_t> m_auDirty[kMaxChannels] = {};
    std::atomic<int32_t> m_aiQueued[kMaxChannels] = {};
    float m_fDisplayHigh;
    float m_fDisplayLow;
    float m_fDisplayStep = 0.01f;
    String m_strDisplayFormat;
    std::map<ControlSink*, ControlSinkData> m_mapSinks;
    // Sinks removed while a pass walks m_mapSinks; erased when the outermost pass ends.
    std::vector<ControlSink*> m_removedSinks;
    int m_iNotifying = 0;
    QV::GP::CriticalSection m_cs;
    bool m_bCustomStep = false;
    bool m_bQueuesSteps = false;
};
