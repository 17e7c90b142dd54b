// The timed records of the audio host: MIDI, automation and tempo events, and the tempo record
// a host hands to its client.
#pragma once

#include "ab/src/BeatTickTime.h"

#include <cstdint>
#include <cstring>

namespace QV::AB
{

// 24 bytes: size, type, frame position in the current buffer, a type-dependent word and an
// 8-byte payload.
struct Event
{
    enum eType : uint32_t
    {
        eMidi = 1,
        eAutomation = 3,
        eTempo = 4,
    };
    enum eAutomationAction : uint32_t
    {
        eTouch = 1,
        eChange = 2,
        eRelease = 3,
    };

    uint32_t m_uSize = 24;
    uint32_t m_uType = 0;
    uint32_t m_uPosition = 0;
    // MIDI: output port (negative: every enabled port); automation: parameter; tempo: 0.
    int32_t m_iWord = 0;
    uint8_t m_payload[8] = {};

    uint8_t getStatus() const { return m_payload[0]; }
    uint8_t getData1() const { return m_payload[1]; }
    uint8_t getData2() const { return m_payload[2]; }
    int32_t getPort() const { return m_iWord; }
    // Clock and song-position events: the tick within the sixteenth.
    uint32_t getTickRemainder() const { return getWord(4); }

    uint32_t getParameter() const { return static_cast<uint32_t>(m_iWord); }
    float getAutomationValue() const { return getFloat(0); }
    uint32_t getAutomationAction() const { return getWord(4); }

    uint8_t getNumerator() const { return m_payload[1]; }
    uint8_t getDenominator() const { return m_payload[2]; }
    float getTempo() const { return getFloat(4); }

    void setMidi(uint8_t status, uint8_t data1, uint8_t data2, uint32_t word = 0)
    {
        m_uType = eMidi;
        m_payload[0] = status;
        m_payload[1] = data1;
        m_payload[2] = data2;
        m_payload[3] = 0;
        setWord(4, word);
    }
    void setAutomation(uint32_t parameter, float value, uint32_t action)
    {
        m_uType = eAutomation;
        m_iWord = static_cast<int32_t>(parameter);
        std::memcpy(m_payload, &value, 4);
        setWord(4, action);
    }
    void setTempo(float tempo, uint8_t numerator, uint8_t denominator)
    {
        m_uType = eTempo;
        m_iWord = 0;
        m_payload[0] = 0;
        m_payload[1] = numerator;
        m_payload[2] = denominator;
        m_payload[3] = 0;
        std::memcpy(m_payload + 4, &tempo, 4);
    }

private:
    uint32_t getWord(int at) const
    {
        uint32_t v;
        std::memcpy(&v, m_payload + at, 4);
        return v;
    }
    float getFloat(int at) const
    {
        float v;
        std::memcpy(&v, m_payload + at, 4);
        return v;
    }
    void setWord(int at, uint32_t v) { std::memcpy(m_payload + at, &v, 4); }
};
static_assert(sizeof(Event) == 24);

// An event sent as MIDI: the port word picks the output.
struct MidiEvent : Event
{
    MidiEvent() { m_uType = eMidi; }
};

// A pooled event with its links: the lock-free stack's and the event buffer's list.
struct BufferedEvent
{
    Event m_event;
    BufferedEvent* m_pStackLink = nullptr;
    BufferedEvent* m_pPrev = nullptr;
    BufferedEvent* m_pNext = nullptr;
};

// Tempo and position as a host hands them to a client.
struct TimeInfo
{
    enum eFlags : uint32_t
    {
        eTransportPlaying = 0x2,
        eLoopActive = 0x4,
        eLoopValid = 0x1000,
        eMeterValid = 0x2000,
    };
    uint32_t m_uFlags = 0;
    BeatTickTime m_position;
    float m_fTempo = 120.0f;
    BeatTickTime m_loopBegin;
    BeatTickTime m_loopEnd;
    uint32_t m_uNumerator = 4;
    uint32_t m_uDenominator = 4;
};

} // namespace QV::AB
