#include "platform/midi/SeqEventCodec.h"

#include "platform/midi/ShortMessage.h"

#include <alsa/asoundlib.h>

namespace plat::midi
{

SeqEventCodec::SeqEventCodec()
{
    // The encoder's buffer holds one short message; the decoder needs none.
    if (snd_midi_event_new(sizeof m_abBytes, &m_pEncoder) < 0)
        m_pEncoder = nullptr;
    if (snd_midi_event_new(0, &m_pDecoder) < 0)
        m_pDecoder = nullptr;
    else
        snd_midi_event_no_status(m_pDecoder, 1);
}

SeqEventCodec::~SeqEventCodec()
{
    snd_midi_event_free(m_pEncoder);
    snd_midi_event_free(m_pDecoder);
}

std::span<const uint8_t> SeqEventCodec::toBytes(const snd_seq_event_t& event)
{
    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE ||
            event.data.ext.ptr == nullptr)
            return {};
        return {static_cast<const uint8_t*>(event.data.ext.ptr), event.data.ext.len};
    }
    if (m_pDecoder == nullptr)
        return {};
    const long n = snd_midi_event_decode(m_pDecoder, m_abBytes, sizeof m_abBytes, &event);
    if (n <= 0)
        return {};
    return {m_abBytes, static_cast<size_t>(n)};
}

bool SeqEventCodec::toEvent(const uint8_t* bytes, size_t count, snd_seq_event_t& event)
{
    // The library's parser would take a leading data byte as part of an earlier message, and
    // would start collecting System Exclusive: both are refused before it sees them.
    if (m_pEncoder == nullptr || count == 0 || static_cast<size_t>(shortMessageLength(bytes[0])) != count)
        return false;
    for (size_t i = 1; i < count; ++i)
        if (bytes[i] >= 0x80)
            return false;
    snd_seq_ev_clear(&event);
    snd_midi_event_reset_encode(m_pEncoder);
    const long used = snd_midi_event_encode(m_pEncoder, bytes, static_cast<long>(count), &event);
    return used == static_cast<long>(count) && event.type != SND_SEQ_EVENT_NONE;
}

} // namespace plat::midi
