// A client of the ALSA sequencer that stands in for a controller in tests: one port that sends to
// whoever subscribed to it and receives what is sent to it. Needs a machine with /dev/snd/seq.
#pragma once

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace seqtest
{

inline bool sequencerAvailable()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

inline const char* c_szNoSequencer =
    "no ALSA sequencer on this machine: /dev/snd/seq is missing (the kernel's snd-seq module is not loaded)";

class SeqClient
{
public:
    // A port named portName on a client named clientName.
    SeqClient(const std::string& clientName, const std::string& portName)
    {
        if (snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        {
            m_pSeq = nullptr;
            return;
        }
        snd_seq_set_client_name(m_pSeq, clientName.c_str());
        m_iPort = snd_seq_create_simple_port(m_pSeq, portName.c_str(),
                                             SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                                 SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
    }
    ~SeqClient()
    {
        if (m_pSeq != nullptr)
            snd_seq_close(m_pSeq);
    }
    SeqClient(const SeqClient&) = delete;
    SeqClient& operator=(const SeqClient&) = delete;

    bool ok() const { return m_pSeq != nullptr && m_iPort >= 0; }

    // To every subscriber of the port, at once.
    bool send(snd_seq_event_t event)
    {
        snd_seq_ev_set_source(&event, m_iPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(m_pSeq, &event) >= 0;
    }

    // The next event sent to the port, waiting up to timeoutMs; false when none came.
    bool receive(snd_seq_event_t& event, int timeoutMs)
    {
        std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(m_pSeq, POLLIN)));
        snd_seq_poll_descriptors(m_pSeq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        if (snd_seq_event_input_pending(m_pSeq, 0) == 0 && poll(fds.data(), fds.size(), timeoutMs) <= 0)
            return false;
        snd_seq_event_t* in = nullptr;
        if (snd_seq_event_input(m_pSeq, &in) < 0 || in == nullptr)
            return false;
        event = *in;
        return true;
    }

private:
    snd_seq_t* m_pSeq = nullptr;
    int m_iPort = -1;
};

} // namespace seqtest
