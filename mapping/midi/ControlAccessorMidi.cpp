/*
 * Turns one MIDI message value into a change of a control, and a control's state back into a MIDI
 * message. Input enters at processRaw, which branches on the mode: buttons and absolute faders go
 * on to process, while both rotary modes become a signed step for processIncremental. The takeover
 * state and the carried fraction live in the accessor between messages, so the result of a message
 * depends on the ones before it. The matching functions decide which messages belong to the
 * accessor, and serialize moves its settings to and from a "MIDI" XML child.
 */
#include "mapping/midi/ControlAccessorMidi.h"

#include "ab/src/Event.h"
#include "controls/Control.h"
#include "mapping/XMLAttributes.h"
#include "qvxml/src/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mapping::midi
{

namespace
{

// Guards the mode read from a file, since the enum has gaps: 2, for example, is refused.
bool isKnownMode(int32_t mode)
{
    return mode == ControlAccessorMidi::eModeButton || mode == ControlAccessorMidi::eModeAbsolute ||
           mode == ControlAccessorMidi::eModeOffsetBinary ||
           mode == ControlAccessorMidi::eModeTwosComplement || mode == ControlAccessorMidi::eModeLED;
}

// These are the modes for which serialize writes takeover, acceleration and sensitivity; a button
// or lamp is saved without them.
bool hasFaderAttributes(unsigned mode)
{
    return mode == ControlAccessorMidi::eModeAbsolute || mode == ControlAccessorMidi::eModeOffsetBinary ||
           mode == ControlAccessorMidi::eModeTwosComplement;
}

} // namespace

ControlAccessorMidi::ControlAccessorMidi(Control* control, eAccessType type, int channel, unsigned mode,
                                         int midiChannel, int controller)
    : ControlAccessor(control, type, channel), m_uMode(mode), m_iMidiChannel(midiChannel),
      m_iController(controller)
{
}

ControlAccessorMidi::ControlAccessorMidi(const ControlAccessorMidi& other)
    : ControlAccessor(other.getControl(), other.getAccessType(), other.getChannel()),
      m_uMode(other.getMode()), m_iMidiChannel(other.getMidiChannel()), m_iController(other.getController()),
      m_bInvert(other.getInvert()), m_bSoftTakeOver(other.getSoftTakeOver()),
      m_fAcceleration(other.getAcceleration()), m_fSensitivity(other.getSensitivity()),
      m_iOffValue(other.getOffValue()), m_iOnValue(other.getOnValue()),
      m_fCarried(other.m_fCarried.load(std::memory_order_relaxed)),
      m_iTakeOverValue(other.m_iTakeOverValue.load(std::memory_order_relaxed)),
      m_iTakeOverDirection(other.m_iTakeOverDirection.load(std::memory_order_relaxed)),
      m_bPressed(other.isPressed())
{
    // The copy reports to the same edit counter as its source, so later changes to its mode,
    // channel or controller are counted too.
    m_pEdits = other.m_pEdits;
    copyStateFrom(other);
}

bool ControlAccessorMidi::isMidiController(int midiChannel, int controller, bool output) const
{
    // The output flag must agree with the mode, so a lamp accessor and an input accessor can share
    // a controller number without answering for each other.
    return controller == getController() && output == (getMode() == eModeLED) &&
           (getMidiChannel() == kAnyChannel || getMidiChannel() == midiChannel);
}

// Packs the input as controller + 1 in bits 6 to 15, the lamp flag in bit 5 and channel + 1 in
// bits 0 to 4. Adding 1 turns "no controller" and "any channel" into 0. Controller 7 on channel 0
// gives 8 << 6 | 1 = 0x201. The layout must stay in step with matchKey, which compares everything
// above the channel bits and so rejects a key with the lamp flag set.
uint32_t ControlAccessorMidi::getPageKey() const
{
    const uint32_t controller = static_cast<uint32_t>(getController() + 1) & 0x3FF;
    const uint32_t channel = static_cast<uint32_t>(getMidiChannel() + 1) & 0x1F;
    return controller << 6 | (getMode() == eModeLED ? 0x20u : 0u) | channel;
}

bool ControlAccessorMidi::isFaderOrKnob() const
{
    return hasFaderAttributes(getMode());
}

void ControlAccessorMidi::resetSoftTakeOverValue()
{
    // A control whose range starts at 0 or higher never reads -1, so under soft takeover the next
    // message cannot pass straight through and has to pick the control up again.
    m_iTakeOverValue.store(-1, std::memory_order_relaxed);
    m_iTakeOverDirection.store(0, std::memory_order_relaxed);
}

bool ControlAccessorMidi::hasSameAssignment(ControlAccessor* other)
{
    // The cast gives null for a null pointer or another kind of accessor, and both count as a
    // different assignment.
    const auto* midi = dynamic_cast<const ControlAccessorMidi*>(other);
    return midi != nullptr && getController() >= 0 && getController() == midi->getController() &&
           (getMidiChannel() == midi->getMidiChannel() || getMidiChannel() == kAnyChannel ||
            midi->getMidiChannel() == kAnyChannel);
}

// The value is read against range, the highest value the message can carry, so one routine serves
// different resolutions. The lamp mode falls to the default branch and changes nothing.
void ControlAccessorMidi::processRaw(unsigned range, unsigned value)
{
    Control* control = getControl();
    const unsigned channel = resolveChannel();
    switch (getMode())
    {
    case eModeButton:
    {
        // Any nonzero value is a press; with invert set, only 0 is.
        const bool pressed = (value != 0) != getInvert();
        process(1, pressed ? 1 : 0);
        break;
    }
    case eModeAbsolute:
    {
        // The value is capped at range before the subtraction, because the unsigned result would
        // otherwise wrap to a huge number.
        const unsigned v = getInvert() ? range - std::min(value, range) : value;
        const int current = control->getValue(channel);
        // While the control still holds the value this accessor last left there, the fader is in
        // step and drives it directly. Any other value means that something else moved the
        // control, and the fader must first reach it.
        if (!getSoftTakeOver() || current == m_iTakeOverValue.load(std::memory_order_relaxed))
        {
            process(range, v);
            // Reads the value back from the control instead of keeping v, because the next
            // comparison is in control units.
            m_iTakeOverValue.store(control->getValue(channel), std::memory_order_relaxed);
            break;
        }
        const int minimum = control->getMinimum();
        const int span = control->getMaximum() - minimum;
        // A control with a single value, or a message without a range, would divide by zero here,
        // so both give the minimum.
        const int position =
            span == 0 || range == 0
                ? minimum
                : minimum + static_cast<int>(static_cast<float>(v) / static_cast<float>(range) *
                                                 static_cast<float>(span) +
                                             0.5f / static_cast<float>(span));
        const int direction = m_iTakeOverDirection.load(std::memory_order_relaxed);
        // The first message out of step only notes on which side of the control the fader lies.
        // With the control at 40 and the fader at 90 the direction becomes 1; 60 is then ignored,
        // and 40 or anything below takes over.
        if (direction == 0)
        {
            m_iTakeOverDirection.store(current <= position ? 1 : -1, std::memory_order_relaxed);
            break;
        }
        if ((direction > 0 && current < position) || (direction < 0 && current > position))
            break;
        // Storing the position puts the fader back in step, so the next message takes the direct
        // path as long as the control still holds this value.
        m_iTakeOverValue.store(position, std::memory_order_relaxed);
        m_iTakeOverDirection.store(0, std::memory_order_relaxed);
        setControlValue(channel, position);
        break;
    }
    case eModeOffsetBinary:
        // The middle of the range means no movement: with range 127 the centre is 64, so 65 gives
        // +1 and 63 gives -1.
        processIncremental(channel, static_cast<int>(value) - static_cast<int>((range + 1) / 2), range);
        break;
    case eModeTwosComplement:
    {
        const int half = static_cast<int>((range + 1) / 2);
        const int v = static_cast<int>(value);
        // The upper half of the range stands for negative steps: with range 127, 1 stays +1 and
        // 127 becomes 127 - 127 - 1 = -1.
        processIncremental(channel, v < half ? v : v - static_cast<int>(range) - 1, range);
        break;
    }
    default:
        break;
    }
}

void ControlAccessorMidi::processIncremental(unsigned channel, int delta, unsigned range)
{
    if (range == 0)
        return;
    if (getInvert())
        delta = -delta;
    // The power is taken of the absolute step and the sign put back afterwards, since a negative
    // base with a fractional exponent gives no number. Acceleration 0 keeps the step linear; at 1
    // a step of 2 counts as 4.
    const float magnitude = std::pow(static_cast<float>(std::abs(delta)), getAcceleration() + 1.0f);
    const float steps = delta < 0 ? -magnitude : magnitude;
    // With range 127, sensitivity 0.5 and no acceleration, one click is 1024 / 127 * 1.005, about
    // 8.1 units. At sensitivity 0 it is about 0.08.
    const float step =
        (1.0f / static_cast<float>(range)) * 1024.0f * (1.99f * getSensitivity() + 0.01f) * steps +
        m_fCarried.load(std::memory_order_relaxed);
    const float whole = std::trunc(step);
    // The truncated fraction is kept with its sign for the next message. Without it, a slow turn
    // at low sensitivity would never move the control; at 0.08 units a click, the thirteenth click
    // moves it by one.
    m_fCarried.store(step - whole, std::memory_order_relaxed);
    Control* control = getControl();
    // The sum is limited while still a double, so a large step stops at the end of the control's
    // range before it is narrowed to int.
    const double next =
        std::clamp(static_cast<double>(control->getValue(channel)) + whole,
                   static_cast<double>(control->getMinimum()), static_cast<double>(control->getMaximum()));
    // No trace line per step: this runs in the audio callback.
    setControlValue(channel, static_cast<int>(next));
}

// The controller number picks the message kind: 0 to 127 a control change, 256 to 383 a note on,
// whose number is the controller minus 256, and 512 the pitch bend. Anything else, such as -1 or
// 200, returns false and leaves the event untouched.
bool ControlAccessorMidi::getMidiOutEvent(int value, QV::AB::MidiEvent& event) const
{
    const uint8_t channel = static_cast<uint8_t>(getMidiChannel() & 0x0F);
    const uint8_t data = static_cast<uint8_t>(value & 0xFF);
    const int controller = getController();
    if (controller >= 0 && controller <= 127)
        event.setMidi(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(controller), data);
    else if (controller >= kNoteBase && controller <= kNoteBase + 127)
        event.setMidi(static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(controller - kNoteBase),
                      data);
    else if (controller == kPitchBend)
        event.setMidi(static_cast<uint8_t>(0xE0 + channel), data, event.getData2());
    else
        return false;
    return true;
}

bool ControlAccessorMidi::serialize(QV::XML::Node& node, bool write)
{
    if (write)
    {
        ControlAccessor::serialize(node, true);
        QV::XML::Node midi;
        node.addChild("MIDI", nullptr, &midi);
        writeIntAttribute(midi, "CONTROLLER", getController());
        writeIntAttribute(midi, "CHANNEL", getMidiChannel());
        writeIntAttribute(midi, "MODE", static_cast<int32_t>(getMode()));
        writeIntAttribute(midi, "INVERT", getInvert() ? 1 : 0);
        if (hasFaderAttributes(getMode()))
        {
            writeIntAttribute(midi, "TAKEOVER", getSoftTakeOver() ? 1 : 0);
            // Stored as whole percent, with the rest cut off: 0.555 is written as 55.
            writeIntAttribute(midi, "ACCELERATION", static_cast<int32_t>(getAcceleration() * 100.0f));
            writeIntAttribute(midi, "SENSITIVITY", static_cast<int32_t>(getSensitivity() * 100.0f));
        }
        if (getMode() == eModeLED)
        {
            writeIntAttribute(midi, "STATE_ON", getOnValue());
            writeIntAttribute(midi, "STATE_OFF", getOffValue());
        }
        return true;
    }
    if (!ControlAccessor::serialize(node, false))
        return false;
    QV::XML::Node midi = node;
    for (bool more = midi.toChild(); more; more = midi.toNext())
    {
        if (!midi.isName("MIDI"))
            continue;
        // Each variable starts from the current setting, so an attribute that is not read leaves
        // that setting as it was.
        int32_t controller = getController();
        int32_t channel = getMidiChannel();
        int32_t mode = static_cast<int32_t>(getMode());
        int32_t invert = getInvert() ? 1 : 0;
        int32_t takeover = getSoftTakeOver() ? 1 : 0;
        int32_t acceleration = static_cast<int32_t>(getAcceleration() * 100.0f);
        int32_t sensitivity = static_cast<int32_t>(getSensitivity() * 100.0f);
        int32_t on = getOnValue();
        int32_t off = getOffValue();
        const Attribute read[] = {readIntAttribute(midi, "CONTROLLER", controller),
                                  readIntAttribute(midi, "CHANNEL", channel),
                                  readIntAttribute(midi, "MODE", mode),
                                  readIntAttribute(midi, "INVERT", invert),
                                  readIntAttribute(midi, "TAKEOVER", takeover),
                                  readIntAttribute(midi, "ACCELERATION", acceleration),
                                  readIntAttribute(midi, "SENSITIVITY", sensitivity),
                                  readIntAttribute(midi, "STATE_ON", on),
                                  readIntAttribute(midi, "STATE_OFF", off)};
        if (std::find(std::begin(read), std::end(read), Attribute::eMalformed) != std::end(read))
            return false;
        // All the values are checked before the first setter runs, so a refused "MIDI" child
        // changes none of the fields below.
        if (controller < kNoController || controller > kPitchBend || channel < kAnyChannel || channel > 15 ||
            !isKnownMode(mode) || acceleration < 0 || acceleration > 100 || sensitivity < 0 ||
            sensitivity > 100 || on < 0 || on > 127 || off < 0 || off > 127)
            return false;
        setController(controller);
        setMidiChannel(channel);
        setMode(static_cast<unsigned>(mode));
        setInvert(invert != 0);
        setSoftTakeOver(takeover != 0);
        // Set only when the attribute was really read: the starting value went through whole
        // percent, and writing it back would turn 0.555 into 0.55.
        if (read[5] == Attribute::eRead)
            setAcceleration(static_cast<float>(acceleration) * 0.01f);
        if (read[6] == Attribute::eRead)
            setSensitivity(static_cast<float>(sensitivity) * 0.01f);
        setOnValue(on);
        setOffValue(off);
    }
    return true;
}

} // namespace mapping::midi
