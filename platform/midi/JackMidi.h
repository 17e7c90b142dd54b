// JACK MIDI: the server's MIDI ports of other clients as sources and destinations. A port of our
// client "Disqora MIDI" is made and connected for each source or destination in use.
#pragma once

#include "platform/midi/MidiSystem.h"
#include "platform/midi/OutgoingQueue.h"

#include <atomic>
#include <memory>
#include <semaphore.h>
#include <thread>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace plat::midi
{

class JackMidi : public MidiSystem
{
public:
    JackMidi();
    ~JackMidi() override;

    bool open(InputSink* sink) override;
    void close() override;
    int getSourceCount() const override { return static_cast<int>(m_sourceNames.size()); }
    int getDestinationCount() const override { return static_cast<int>(m_destinationNames.size()); }
    std::string getSourceName(int index) const override;
    std::string getDestinationName(int index) const override;
    void connectSource(int index, bool connect) override;
    void connectDestination(int index, bool connect) override;
    bool send(int destination, const uint8_t* bytes, size_t count) override;

    // Packets and messages dropped because a queue was full.
    uint32_t getDropped() const { return m_uDropped.load(std::memory_order_relaxed); }

    // Called on the process thread before and after each cycle, for a checker above the platform
    // that watches what the cycle calls (the tests' real-time guard). Process-wide, null by
    // default; set both or neither, before a client opens.
    using CycleMark = void (*)();
    static void setCycleMarks(CycleMark enter, CycleMark leave);

private:
    static constexpr size_t c_uPacketBytes = 256;
    static constexpr size_t c_uInQueue = 1024;
    static constexpr size_t c_uOutQueue = 1024;

    struct Packet
    {
        int source;
        uint32_t count;
        uint64_t stampUs;
        uint8_t bytes[c_uPacketBytes];
    };

    static int processProc(unsigned int frames, void* arg);
    int process(unsigned int frames);
    void receiveLoop();
    void pushPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs);

    jack_client_t* m_pClient = nullptr;
    InputSink* m_pSink = nullptr;
    std::vector<std::string> m_sourceNames;
    std::vector<std::string> m_destinationNames;
    // Indexed by source or destination; null while not connected. Read by the process thread.
    std::unique_ptr<std::atomic<jack_port_t*>[]> m_inPorts;
    std::unique_ptr<std::atomic<jack_port_t*>[]> m_outPorts;
    // Input packets: the process thread writes, the receive thread reads (single each).
    std::unique_ptr<Packet[]> m_packets;
    std::atomic<size_t> m_uPacketWrite{0};
    std::atomic<size_t> m_uPacketRead{0};
    std::unique_ptr<OutgoingQueue> m_out;
    std::atomic<uint32_t> m_uDropped{0};
    sem_t m_wake{};
    std::atomic<bool> m_bStop{false};
    std::thread m_receiver;
};

} // namespace plat::midi
