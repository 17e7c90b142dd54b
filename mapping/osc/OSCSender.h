// One send ring: fixed datagram buffers written by one thread and sent by the audio thread.
#pragma once

#include "dsp/src/TRingBuffer.h"
#include "mapping/osc/UDPAddress.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapping::osc
{

class TUDPSocket;

class TOSCSender
{
public:
    class TBuffer
    {
    public:
        explicit TBuffer(unsigned capacity) : m_pData(new uint8_t[capacity]), m_uCapacity(capacity) {}
        // A copy is a fresh empty buffer of the same capacity: every ring slot owns its array.
        TBuffer(const TBuffer& other) : TBuffer(other.m_uCapacity) {}
        TBuffer& operator=(const TBuffer&) = delete;

        TUDPAddress m_address;
        std::unique_ptr<uint8_t[]> m_pData;
        unsigned m_uCapacity;
        unsigned m_uLength = 0;
    };

    TOSCSender(unsigned slots, unsigned bufferSize);

    // The write slot's data with the address stored, or null when the address is unusable or
    // no slot is free. The writer's own thread only.
    uint8_t* openBuffer(const TUDPAddress& address);
    // Publishes the slot opened last; a length of 0 (a packet that did not fit) publishes nothing.
    void closeBuffer(unsigned length);
    // Audio thread: sends the buffers queued at the start, oldest first. A buffer the socket
    // cannot take now (would block) stays at the head for the next call, at most kMaxAttempts
    // calls; one the system refuses is dropped. The last send result.
    static constexpr unsigned kMaxAttempts = 8;
    int sendData(TUDPSocket* socket);
    void flush();

    unsigned getBufferSize() const { return m_uBufferSize; }
    uint32_t getQueued() const { return m_ring.getOccupied(); }
    // Sends that failed and held the ring back (their buffer is tried again next time).
    uint32_t getFailedSends() const { return m_uFailedSends.load(std::memory_order_relaxed); }

private:
    TRingBuffer<TBuffer> m_ring;
    unsigned m_uBufferSize;
    unsigned m_uHeadAttempts = 0;
    std::atomic<uint32_t> m_uFailedSends{0};
};

// An arbitrary event's address: "/" and up to 126 characters.
class TOSCLabel
{
public:
    void setLabel(const std::string& text);
    const char* get() const { return m_acLabel; }

private:
    char m_acLabel[128] = {'/', 0};
};

} // namespace mapping::osc
