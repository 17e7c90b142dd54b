// In-process MIDI ports: sources a caller feeds and destinations that keep what they receive.
// Tests script them; the device layer lists them like any other port.
#pragma once

#include "platform/midi/MidiSystem.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::midi
{

class VirtualMidi : public MidiSystem
{
public:
    static constexpr size_t c_uKept = 4096;

    // One process-wide set of ports; any thread may add ports, they count from the next open.
    static VirtualMidi& instance();
    static int addSource(const std::string& name);
    static int addDestination(const std::string& name);
    static void removeAll();

    // Delivers a packet from a source on the calling thread (the sender's "receive thread");
    // nothing when the source is not connected or no one opened the ports. One packet at a
    // time; the sink must not inject or close.
    static void inject(int source, const uint8_t* bytes, size_t count, uint64_t stampUs);
    // Messages a destination received so far (each as its bytes), oldest first.
    static std::vector<std::vector<uint8_t>> received(int destination);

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
    struct Message
    {
        uint8_t bytes[4];
        uint8_t count;
    };
    struct Port
    {
        std::string name;
        std::atomic<bool> connected{false};
        // Destinations: a fixed store filled without locks (the audio thread sends).
        std::unique_ptr<Message[]> kept;
        std::atomic<size_t> keptCount{0};
    };

    mutable std::mutex m_mutex;
    // Held while a packet is handed to the sink, and by close: once close returns, no delivery
    // runs. Taken before m_mutex.
    std::mutex m_deliveryMutex;
    std::vector<std::unique_ptr<Port>> m_sources;
    std::vector<std::unique_ptr<Port>> m_destinations;
    int m_iOpenSources = 0;
    int m_iOpenDestinations = 0;
    std::atomic<InputSink*> m_pSink{nullptr};
};

} // namespace plat::midi
