// A MIDI controller (a control change, a note or the pitch bend on one or every MIDI channel)
// assigned to a control, and the output accessors that send a control's state back as lamps.
#pragma once

#include "mapping/ControlAccessor.h"

#include <atomic>
#include <cstdint>

namespace QV::AB
{
struct MidiEvent;
}

namespace mapping::midi
{

// Input handling (processRaw, processIncremental, the pressed flag and the takeover state)
// runs on the audio thread; getMidiOutEvent on the main thread's feedback pass; the setters
// belong to the main thread.
class ControlAccessorMidi : public ControlAccessor
{
public:
    // How an accessor reads its input.
    enum eMode : uint32_t
    {
        eModeButton = 0,         // "Button"
        eModeAbsolute = 1,       // "Analog Fader / Knob"
        eModeOffsetBinary = 3,   // "Rotary (3Fh;41h)": 0x41 is +1, 0x3F is -1
        eModeTwosComplement = 4, // "Rotary (7Fh;01h)": 0x01 is +1, 0x7F is -1
        eModeLED = 128,          // output accessors
    };
    // Controller numbers: 0..127 control changes, 256 + n note n, 512 the pitch bend.
    static constexpr int kNoController = -1;
    static constexpr int kNoteBase = 256;
    static constexpr int kPitchBend = 512;
    static constexpr int kAnyChannel = -1;

    ControlAccessorMidi(Control* control, eAccessType type, int channel, unsigned mode, int midiChannel,
                        int controller);
    // A copy with every field but the sinks; the caller puts it into the repeat set.
    explicit ControlAccessorMidi(const ControlAccessorMidi& other);
    ~ControlAccessorMidi() override = default;

    bool isMidiController(int midiChannel, int controller, bool output) const;
    // The input as one word for the pages' key arrays: a key that matches matchKey() of a
    // message may be this accessor's input; one that does not never is.
    uint32_t getPageKey() const;
    // Inputs only (the output bit clear), the controller, and any channel or this one.
    static bool matchKey(uint32_t key, int midiChannel, int controller)
    {
        if ((key & ~0x1Fu) != (static_cast<uint32_t>(controller + 1) & 0x3FF) << 6)
            return false;
        const uint32_t channel = key & 0x1F;
        return channel == 0 || channel == static_cast<uint32_t>(midiChannel + 1);
    }
    // Counted up whenever the mode, MIDI channel or controller changes in place.
    void setEditCount(std::atomic<uint32_t>* edits) { m_pEdits = edits; }
    bool isFaderOrKnob() const;
    void resetSoftTakeOverValue();
    // Same controller (0 or more) on the same MIDI channel, or either on every channel; the
    // mode is not compared.
    bool hasSameAssignment(ControlAccessor* other) override;
    // The common attributes, then the "MIDI" child. Reading refuses a malformed or out-of-range
    // value (false).
    bool serialize(QV::XML::Node& node, bool write) override;

    // One message value of a direct accessor, read by its mode. Audio thread.
    void processRaw(unsigned range, unsigned value);
    // One relative step in control units, with the carried fraction. Audio thread.
    void processIncremental(unsigned channel, int delta, unsigned range);
    // The feedback message; false for a controller that has none.
    bool getMidiOutEvent(int value, QV::AB::MidiEvent& event) const;

    unsigned getMode() const { return m_uMode.load(std::memory_order_relaxed); }
    int getMidiChannel() const { return m_iMidiChannel.load(std::memory_order_relaxed); }
    int getController() const { return m_iController.load(std::memory_order_relaxed); }
    bool getInvert() const { return m_bInvert.load(std::memory_order_relaxed); }
    bool getSoftTakeOver() const { return m_bSoftTakeOver.load(std::memory_order_relaxed); }
    float getAcceleration() const { return m_fAcceleration.load(std::memory_order_relaxed); }
    float getSensitivity() const { return m_fSensitivity.load(std::memory_order_relaxed); }
    int getOnValue() const { return m_iOnValue.load(std::memory_order_relaxed); }
    int getOffValue() const { return m_iOffValue.load(std::memory_order_relaxed); }
    bool isPressed() const { return m_bPressed.load(std::memory_order_relaxed); }
    void setPressed(bool pressed) { m_bPressed.store(pressed, std::memory_order_relaxed); }

    void setMode(unsigned mode)
    {
        m_uMode.store(mode, std::memory_order_relaxed);
        counted();
    }
    void setMidiChannel(int channel)
    {
        m_iMidiChannel.store(channel, std::memory_order_relaxed);
        counted();
    }
    void setController(int controller)
    {
        m_iController.store(controller, std::memory_order_relaxed);
        counted();
    }
    void setInvert(bool invert) { m_bInvert.store(invert, std::memory_order_relaxed); }
    void setSoftTakeOver(bool on) { m_bSoftTakeOver.store(on, std::memory_order_relaxed); }
    void setAcceleration(float acceleration)
    {
        m_fAcceleration.store(acceleration, std::memory_order_relaxed);
    }
    void setSensitivity(float sensitivity) { m_fSensitivity.store(sensitivity, std::memory_order_relaxed); }
    void setOnValue(int value) { m_iOnValue.store(value, std::memory_order_relaxed); }
    void setOffValue(int value) { m_iOffValue.store(value, std::memory_order_relaxed); }

private:
    void counted()
    {
        if (m_pEdits != nullptr)
            m_pEdits->fetch_add(1, std::memory_order_release);
    }

    std::atomic<uint32_t>* m_pEdits = nullptr;
    // What the preferences edit in place while MIDI runs, and what learning writes on the audio
    // thread: relaxed atomics, each read whole.
    std::atomic<unsigned> m_uMode;
    std::atomic<int> m_iMidiChannel;
    std::atomic<int> m_iController;
    std::atomic<bool> m_bInvert{false};
    std::atomic<bool> m_bSoftTakeOver{false};
    std::atomic<float> m_fAcceleration{0.0f};
    std::atomic<float> m_fSensitivity{0.5f};
    std::atomic<int> m_iOffValue{0};
    std::atomic<int> m_iOnValue{127};
    // Written by the audio thread, copied by a duplicate on the main thread.
    std::atomic<float> m_fCarried{0.0f};
    std::atomic<int> m_iTakeOverValue{0};
    std::atomic<int> m_iTakeOverDirection{0};
    std::atomic<bool> m_bPressed{false};
};

} // namespace mapping::midi
