// The ALSA sequencer: the ports of other clients (a USB controller's, a software synthesiser's)
// as sources and destinations. Our client "Disqora MIDI" has one input port that every source in
// use is connected to, and one output port that sends to each destination in use directly.
#pragma once

#include "platform/midi/MidiSystem.h"
#include "platform/midi/OutgoingQueue.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_seq_event snd_seq_event_t;
typedef struct _snd_seq_queue_status snd_seq_queue_status_t;

namespace plat::midi
{

class SeqEventCodec;

// One sequencer thread of our own reads input, stamps it and hands it to the sink, and writes
// the messages that send() queued; send never makes a sequencer call, so the audio thread may
// use it. Connecting and listing run on the main thread.
class AlsaSeqMidi : public MidiSystem
{
public:
    AlsaSeqMidi();
    ~AlsaSeqMidi() override;

    // False where the machine has no sequencer (no /dev/snd/seq).
    bool open(InputSink* sink) override;
    void close() override;
    int getSourceCount() const override { return static_cast<int>(m_sources.size()); }
    int getDestinationCount() const override { return static_cast<int>(m_destinations.size()); }
    std::string getSourceName(int index) const override;
    std::string getDestinationName(int index) const override;
    void connectSource(int index, bool connect) override;
    void connectDestination(int index, bool connect) override;
    bool send(int destination, const uint8_t* bytes, size_t count) override;

    // Messages lost: the outgoing queue or the sequencer's own pool was full, or input
    // overflowed the sequencer's buffer.
    uint32_t getDropped() const { return m_uDropped.load(std::memory_order_relaxed); }
    // When an event arrived, on the monotonic clock: the sequencer stamped it in real time on
    // our queue, which read queueNowNs when the monotonic clock read nowUs. An event without
    // such a stamp, or with one that cannot be right, arrived now.
    static uint64_t arrivalStamp(const snd_seq_event_t& event, int queue, int64_t queueNowNs, uint64_t nowUs);

private:
    static constexpr size_t c_uOutQueue = 1024;

    struct Endpoint
    {
        int client = 0;
        int port = 0;
        std::string name;
    };

    void listPorts();
    void run();
    void receive();
    void transmit();
    int sourceIndex(int client, int port) const;
    // Our queue's real time in nanoseconds; -1 when there is no queue or it cannot be read.
    int64_t queueNowNs();

    snd_seq_t* m_pSeq = nullptr;
    int m_iClient = -1;
    int m_iInPort = -1;
    int m_iOutPort = -1;
    int m_iQueue = -1;
    snd_seq_queue_status_t* m_pQueueStatus = nullptr;
    InputSink* m_pSink = nullptr;
    std::vector<Endpoint> m_sources;
    std::vector<Endpoint> m_destinations;
    // Indexed by source or destination; set while it is connected. Read by the sequencer thread
    // and, for destinations, by senders.
    std::unique_ptr<std::atomic<bool>[]> m_sourceOn;
    std::unique_ptr<std::atomic<bool>[]> m_destinationOn;
    std::unique_ptr<OutgoingQueue> m_out;
    std::unique_ptr<SeqEventCodec> m_codec; // the sequencer thread's
    // Wakes the sequencer thread for output and for stopping (an eventfd).
    int m_iWake = -1;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_uDropped{0};
    std::thread m_thread;
};

} // namespace plat::midi
