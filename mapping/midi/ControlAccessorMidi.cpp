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

bool isKnownMode(int32_t mode)
{
    return mode == ControlAccessorMidi::eModeButton || mode == ControlAccessorMidi::eModeAbsolute ||
           mode == ControlAccessorMidi::eModeOffsetBinary || mode == ControlAccessorMidi::eModeTwosComplement ||
           mode == ControlAccessorMidi::eModeLED;
}

bool hasFaderAttributes(unsigned mode)
{
    return mode == ControlAccessorMidi::eModeAbsolute || mode == ControlAccessorMidi::eModeOffsetBinary ||
           mode == ControlAccessorMidi::eModeTwosComplement;
}

} // namespace

ControlAccessorMidi::ControlAccessorMidi(Control* control, eAccessType type, int channel, unsigned mode,
                                         int midiChannel, int controller)
    : ControlAccessor(control, type, channel), m_uMode(mode), m_iMidiChannel(midiChannel), m_iController(controller)
{
}

ControlAccessorMidi::ControlAccessorMidi(const ControlAccessorMidi& other)
    : ControlAccessor(other.getControl(), other.getAccessType(), other.getChannel()),
      m_uMode(other.m_uMode),
      m_iMidiChannel(other.m_iMidiChannel),
      m_iController(other.m_iController),
      m_bInvert(other.m_bInvert),
      m_bSoftTakeOver(other.m_bSoftTakeOver),
      m_fAcceleration(other.m_fAcceleration),
      m_fSensitivity(other.m_fSensitivity),
      m_iOffValue(other.m_iOffValue),
      m_iOnValue(other.m_iOnValue),
      m_fCarried(other.m_fCarried),
      m_iTakeOverValue(other.m_iTakeOverValue),
      m_iTakeOverDirection(other.m_iTakeOverDirection),
      m_bPressed(other.m_bPressed)
{
    copyStateFrom(other);
}

bool ControlAccessorMidi::isMidiController(int midiChannel, int controller, bool output) const
{
    return controller == m_iController && output == (m_uMode == eModeLED) &&
           (m_iMidiChannel == kAnyChannel || m_iMidiChannel == midiChannel);
}

bool ControlAccessorMidi::isFaderOrKnob() const
{
    return hasFaderAttributes(m_uMode);
}

void ControlAccessorMidi::resetSoftTakeOverValue()
{
    m_iTakeOverValue = -1;
    m_iTakeOverDirection = 0;
}

bool ControlAccessorMidi::hasSameAssignment(ControlAccessor* other)
{
    const auto* midi = dynamic_cast<const ControlAccessorMidi*>(other);
    return midi != nullptr && m_iController >= 0 && m_iController == midi->m_iController &&
           (m_iMidiChannel == midi->m_iMidiChannel || m_iMidiChannel == kAnyChannel ||
            midi->m_iMidiChannel == kAnyChannel);
}

void ControlAccessorMidi::processRaw(unsigned range, unsigned value)
{
    Control* control = getControl();
    const unsigned channel = resolveChannel();
    switch (m_uMode)
    {
    case eModeButton:
    {
        const bool pressed = (value != 0) != m_bInvert;
        process(1, pressed ? 1 : 0);
        break;
    }
    case eModeAbsolute:
    {
        const unsigned v = m_bInvert ? range - std::min(value, range) : value;
        const int current = control->getValue(channel);
        if (!m_bSoftTakeOver || current == m_iTakeOverValue)
        {
            process(range, v);
            m_iTakeOverValue = control->getValue(channel);
            break;
        }
        const int minimum = control->getMinimum();
        const int span = control->getMaximum() - minimum;
        const int position =
            span == 0 || range == 0
                ? minimum
                : minimum + static_cast<int>(static_cast<float>(v) / static_cast<float>(range) * static_cast<float>(span) +
                                             0.5f / static_cast<float>(span));
        if (m_iTakeOverDirection == 0)
        {
            m_iTakeOverDirection = current <= position ? 1 : -1;
            break;
        }
        if ((m_iTakeOverDirection > 0 && current < position) || (m_iTakeOverDirection < 0 && current > position))
            break;
        m_iTakeOverValue = position;
        m_iTakeOverDirection = 0;
        setControlValue(channel, position);
        break;
    }
    case eModeOffsetBinary:
        processIncremental(channel, static_cast<int>(value) - static_cast<int>((range + 1) / 2), range);
        break;
    case eModeTwosComplement:
    {
        const int half = static_cast<int>((range + 1) / 2);
        const int v = static_cast<int>(value);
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
    if (m_bInvert)
        delta = -delta;
    const float magnitude = std::pow(static_cast<float>(std::abs(delta)), m_fAcceleration + 1.0f);
    const float steps = delta < 0 ? -magnitude : magnitude;
    const float step =
        (1.0f / static_cast<float>(range)) * 1024.0f * (1.99f * m_fSensitivity + 0.01f) * steps + m_fCarried;
    const float whole = std::trunc(step);
    m_fCarried = step - whole;
    Control* control = getControl();
    const double next = std::clamp(static_cast<double>(control->getValue(channel)) + whole,
                                   static_cast<double>(control->getMinimum()), static_cast<double>(control->getMaximum()));
    // No trace line per step: this runs in the audio callback.
    setControlValue(channel, static_cast<int>(next));
}

bool ControlAccessorMidi::getMidiOutEvent(int value, QV::AB::MidiEvent& event) const
{
    const uint8_t channel = static_cast<uint8_t>(m_iMidiChannel & 0x0F);
    const uint8_t data = static_cast<uint8_t>(value & 0xFF);
    if (m_iController >= 0 && m_iController <= 127)
        event.setMidi(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(m_iController), data);
    else if (m_iController >= kNoteBase && m_iController <= kNoteBase + 127)
        event.setMidi(static_cast<uint8_t>(0x90 + channel), static_cast<uint8_t>(m_iController - kNoteBase), data);
    else if (m_iController == kPitchBend)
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
        writeIntAttribute(midi, "CONTROLLER", m_iController);
        writeIntAttribute(midi, "CHANNEL", m_iMidiChannel);
        writeIntAttribute(midi, "MODE", static_cast<int32_t>(m_uMode));
        writeIntAttribute(midi, "INVERT", m_bInvert ? 1 : 0);
        if (hasFaderAttributes(m_uMode))
        {
            writeIntAttribute(midi, "TAKEOVER", m_bSoftTakeOver ? 1 : 0);
            writeIntAttribute(midi, "ACCELERATION", static_cast<int32_t>(m_fAcceleration * 100.0f));
            writeIntAttribute(midi, "SENSITIVITY", static_cast<int32_t>(m_fSensitivity * 100.0f));
        }
        if (m_uMode == eModeLED)
        {
            writeIntAttribute(midi, "STATE_ON", m_iOnValue);
            writeIntAttribute(midi, "STATE_OFF", m_iOffValue);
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
        int32_t controller = m_iController;
        int32_t channel = m_iMidiChannel;
        int32_t mode = static_cast<int32_t>(m_uMode);
        int32_t invert = m_bInvert ? 1 : 0;
        int32_t takeover = m_bSoftTakeOver ? 1 : 0;
        int32_t acceleration = static_cast<int32_t>(m_fAcceleration * 100.0f);
        int32_t sensitivity = static_cast<int32_t>(m_fSensitivity * 100.0f);
        int32_t on = m_iOnValue;
        int32_t off = m_iOffValue;
        const Attribute read[] = {
            readIntAttribute(midi, "CONTROLLER", controller),  readIntAttribute(midi, "CHANNEL", channel),
            readIntAttribute(midi, "MODE", mode),              readIntAttribute(midi, "INVERT", invert),
            readIntAttribute(midi, "TAKEOVER", takeover),      readIntAttribute(midi, "ACCELERATION", acceleration),
            readIntAttribute(midi, "SENSITIVITY", sensitivity), readIntAttribute(midi, "STATE_ON", on),
            readIntAttribute(midi, "STATE_OFF", off)};
        if (std::find(std::begin(read), std::end(read), Attribute::eMalformed) != std::end(read))
            return false;
        if (controller < kNoController || controller > kPitchBend || channel < kAnyChannel || channel > 15 ||
            !isKnownMode(mode) || acceleration < 0 || acceleration > 100 || sensitivity < 0 || sensitivity > 100 ||
            on < 0 || on > 127 || off < 0 || off > 127)
            return false;
        m_iController = controller;
        m_iMidiChannel = channel;
        m_uMode = static_cast<unsigned>(mode);
        m_bInvert = invert != 0;
        m_bSoftTakeOver = takeover != 0;
        if (read[5] == Attribute::eRead)
            m_fAcceleration = static_cast<float>(acceleration) * 0.01f;
        if (read[6] == Attribute::eRead)
            m_fSensitivity = static_cast<float>(sensitivity) * 0.01f;
        m_iOnValue = on;
        m_iOffValue = off;
    }
    return true;
}

} // namespace mapping::midi
