// The MIDI ports of this machine as one set: the in-process virtual ports first, then the ALSA
// sequencer's where the machine has one, then JACK MIDI when a server runs at open. Indexes count
// across the backends in that order, so the sequencer's ports keep their indexes whether or not
// a JACK server runs.
#pragma once

#include "platform/midi/AlsaSeqMidi.h"
#include "platform/midi/JackMidi.h"
#include "platform/midi/VirtualMidi.h"

#include <mutex>

namespace plat::midi
{

class CombinedMidi : public MidiSystem
{
public:
    CombinedMidi();
    ~CombinedMidi() override;

    // True when at least one backend opened.
    bool open(InputSink* sink) override;
    void close() override;
    int getSourceCount() const override;
    int getDestinationCount() const override;
    std::string getSourceName(int index) const override;
    std::string getDestinationName(int index) const override;
    void connectSource(int index, bool connect) override;
    void connectDestination(int index, bool connect) override;
    bool send(int destination, const uint8_t* bytes, size_t count) override;

private:
    static constexpr int c_iBackends = 3;

    // The backend of a combined index and the index within it; null when out of range.
    MidiSystem* locate(int& index, bool source) const;

    // Shifts a backend's source indexes past the sources of the backends before it, and hands
    // one packet at a time to the owner's sink: each backend receives on a thread of its own,
    // and the sink takes one writer at a time.
    class ShiftingSink : public InputSink
    {
    public:
        void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) override;

        CombinedMidi* m_pOwner = nullptr;
        int m_iFirstSource = 0;
    };

    AlsaSeqMidi m_alsa;
    JackMidi m_jack;
    MidiSystem* m_apSystems[c_iBackends];
    bool m_abOpen[c_iBackends] = {};
    ShiftingSink m_sinks[c_iBackends];
    InputSink* m_pSink = nullptr;
    std::mutex m_sinkMutex;
};

} // namespace plat::midi
