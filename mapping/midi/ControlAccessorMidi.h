// A MIDI controller (a control change, a note or the pitch bend on one or every MIDI channel)
// assigned to a control, and the output accessors that send a control's state back as lamps.
#pragma once

#include "mapping/ControlAccessor.h"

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
        eModeButton = 0,       // "Button"
        eModeAbsolute = 1,     // "Analog Fader / Knob"
        eModeOffsetBinary = 3, // "Rotary (3Fh;41h)": 0x41 is +1, 0x3F is -1
        eModeTwosComplement = 4, // "Rotary (7Fh;01h)": 0x01 is +1, 0x7F is -1
        eModeLED = 128,        // output accessors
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

    unsigned getMode() const { return m_uMode; }
    int getMidiChannel() const { return m_iMidiChannel; }
    int getController() const { return m_iController; }
    bool getInvert() const { return m_bInvert; }
    bool getSoftTakeOver() const { return m_bSoftTakeOver; }
    float getAcceleration() const { return m_fAcceleration; }
    float getSensitivity() const { return m_fSensitivity; }
    int getOnValue() const { return m_iOnValue; }
    int getOffValue() const { return m_iOffValue; }
    bool isPressed() const { return m_bPressed; }
    void setPressed(bool pressed) { m_bPressed = pressed; }

    void setMode(unsigned mode) { m_uMode = mode; }
    void setMidiChannel(int channel) { m_iMidiChannel = channel; }
    void setController(int controller) { m_iController = controller; }
    void setInvert(bool invert) { m_bInvert = invert; }
    void setSoftTakeOver(bool on) { m_bSoftTakeOver = on; }
    void setAcceleration(float acceleration) { m_fAcceleration = acceleration; }
    void setSensitivity(float sensitivity) { m_fSensitivity = sensitivity; }
    void setOnValue(int value) { m_iOnValue = value; }
    void setOffValue(int value) { m_iOffValue = value; }

private:
    unsigned m_uMode;
    int m_iMidiChannel;
    int m_iController;
    bool m_bInvert = false;
    bool m_bSoftTakeOver = false;
    float m_fAcceleration = 0.0f;
    float m_fSensitivity = 0.5f;
    int m_iOffValue = 0;
    int m_iOnValue = 127;
    float m_fCarried = 0.0f;
    int m_iTakeOverValue = 0;
    int m_iTakeOverDirection = 0;
    bool m_bPressed = false;
};

} // namespace mapping::midi
