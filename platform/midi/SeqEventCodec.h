// ALSA sequencer events to the bytes of MIDI messages and back. Every message carries its status
// byte (no running status), since the device layer reads each message on its own. A coder keeps
// state between calls: one instance per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

typedef struct snd_seq_event snd_seq_event_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace plat::midi
{

class SeqEventCodec
{
public:
    SeqEventCodec();
    ~SeqEventCodec();
    SeqEventCodec(const SeqEventCodec&) = delete;
    SeqEventCodec& operator=(const SeqEventCodec&) = delete;

    // The bytes of the messages an event stands for (a 14-bit controller or a parameter number is
    // two or four control changes); empty for an event that carries no MIDI message. System
    // Exclusive is the event's own data, which may be one piece of a longer message. The view
    // lasts until the next call or until the event goes.
    std::span<const uint8_t> toBytes(const snd_seq_event_t& event);

    // One whole short message (1 to 3 bytes, status first) as an event without source, destination
    // or time; false for anything else (a data byte first, an undefined status, a cut-off message).
    bool toEvent(const uint8_t* bytes, size_t count, snd_seq_event_t& event);

private:
    snd_midi_event_t* m_pDecoder = nullptr;
    snd_midi_event_t* m_pEncoder = nullptr;
    // Four control changes of a parameter number are the longest decoding.
    uint8_t m_abBytes[16] = {};
};

} // namespace plat::midi
