// One assignment of an input (a key, a MIDI controller, a toolkit control) to one control on one
// deck channel: every input event ends in process(range, value).
#pragma once

#include "gp/src/CriticalSection.h"
#include "mapping/ControlAccessorBase.h"
#include "mapping/ControlAccessorSink.h"

#include <atomic>
#include <cstdint>
#include <set>

class Control;

namespace QV::XML
{
class Node;
}

namespace mapping
{

// process, processRepeat and the getters run on the audio thread (MIDI, auto-repeat) and on
// the main thread (keys, GUI) without a lock and allocate nothing: a control's value and dirty
// mask are atomics, and consumers find changes through the dirty mask. The setters and the sink
// set belong to the main thread; the sink set has its own lock.
class ControlAccessor : public ControlAccessorBase
{
public:
    // A channel of -1 follows the focused deck, resolved anew on every event.
    static constexpr int kFocusedDeck = -1;

    // A toggle on a momentary control becomes a hold.
    ControlAccessor(Control* control, eAccessType type, int channel);
    // The owner takes the accessor out of the repeat set first (one still in it leaves it here).
    virtual ~ControlAccessor();
    ControlAccessor(const ControlAccessor&) = delete;
    ControlAccessor& operator=(const ControlAccessor&) = delete;

    // Whether both listen to the same input; false here.
    virtual bool hasSameAssignment(ControlAccessor* other);
    // Writes the common attributes onto node ("TYPE", "CHANNEL", "AUTO_REPEAT", "RESOLUTION"),
    // or reads those present. Reading refuses (false, nothing changed) an attribute that is not
    // a decimal integer, a type outside the table, or a channel the control does not have.
    virtual bool serialize(QV::XML::Node& node, bool write);

    // range is the input's full scale (1 for a button, 127 for a 7-bit MIDI value, 128 for
    // pitch bend, a slider's step count), value its position in 0..range (buttons: 1 pressed).
    void process(unsigned range, unsigned value);
    // One auto-repeat tick: a held increment or decrement steps again.
    void processRepeat();

    Control* getControl() const { return m_pControl; }
    eAccessType getAccessType() const { return m_eAccessType.load(std::memory_order_relaxed); }
    int getChannel() const { return m_iChannel.load(std::memory_order_relaxed); }
    unsigned getLastValue() const { return m_uLastValue.load(std::memory_order_relaxed); }
    bool getRepeat() const { return m_bRepeat.load(std::memory_order_relaxed); }
    int getResolution() const { return m_iResolution.load(std::memory_order_relaxed); }

    void setAccessType(eAccessType type) { m_eAccessType.store(type, std::memory_order_relaxed); }
    void setChannel(int channel) { m_iChannel.store(channel, std::memory_order_relaxed); }
    // Joins or leaves the repeat set, then stores the flag.
    void setRepeat(bool on);
    // Tells the sinks, then stores the resolution; an unchanged resolution tells nobody.
    void setResolution(int resolution);

    // The step of one increment or decrement: the larger of the control's finest step and the
    // resolution's smallest step.
    float getStepAmount() const;
    float doGetControlStepAmount(Control* control, float value, bool up) const;
    bool checkCompatibleControlType(unsigned kind) const;

    void addCallbackSink(ControlAccessorSink* sink);
    void removeCallbackSink(ControlAccessorSink* sink);

    // Set by the application object before it creates any accessor and cleared when its
    // mappings stop; null steps a custom-step control not at all. Atomic: the audio thread
    // steps MIDI accessors while the main thread starts or stops the mappings.
    static std::atomic<ControlAccessorTypeHandler*> s_pTypeHandler;

protected:
    // For a duplicate: every field but the sinks; the caller puts it into the repeat set.
    void copyStateFrom(const ControlAccessor& other);
    // The deck channel an event acts on.
    unsigned resolveChannel() const;
    // Stores v and marks the channel dirty when it differs.
    void setControlValue(unsigned channel, int v);

private:
    // A press (not a repeat) on a momentary step control keeps a step the range cannot hold.
    void step(unsigned channel, bool up, bool press);

    std::set<ControlAccessorSink*> m_setSinks;
    std::set<ControlAccessorSink*> m_setAddSinks;
    std::set<ControlAccessorSink*> m_setRemoveSinks;
    bool m_bNotifying = false;
    QV::GP::CriticalSection m_csSinks;

    // The fields an edit on the main thread may change while the audio thread reads them (MIDI
    // input, auto-repeat) are relaxed atomics: each is read whole, none depends on another.
    Control* m_pControl;
    std::atomic<eAccessType> m_eAccessType;
    std::atomic<int> m_iChannel;
    std::atomic<unsigned> m_uLastValue{0};
    std::atomic<bool> m_bRepeat{false};
    std::atomic<int> m_iRepeatTicks{0}; // repeat ticks since the press
    std::atomic<int> m_iResolution{0};
};

} // namespace mapping
