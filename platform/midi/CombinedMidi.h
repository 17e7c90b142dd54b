// The MIDI ports of this machine as one set: the in-process virtual ports first, then JACK MIDI
// when a server runs at open. Indexes count across the backends in that order.
#pragma once

#include "platform/midi/JackMidi.h"
#include "platform/midi/VirtualMidi.h"

namespace plat::midi
{

class CombinedMidi : public MidiSystem, private InputSink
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
    void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) override;
    // The backend of a combined index and the index within it; null when out of range.
    MidiSystem* locate(int& index, bool source) const;

    JackMidi m_jack;
    MidiSystem* m_apSystems[2];
    bool m_abOpen[2] = {};
    // Sources of the virtual ports come first; JACK's are shifted by their count.
    int m_iVirtualSources = 0;
    InputSink* m_pSink = nullptr;

    class JackSink : public InputSink
    {
    public:
        explicit JackSink(CombinedMidi& owner) : m_owner(owner) {}
        void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) override
        {
            m_owner.onPacket(source + m_owner.m_iVirtualSources, bytes, count, stampUs);
        }

    private:
        CombinedMidi& m_owner;
    } m_jackSink{*this};
};

} // namespace plat::midi
