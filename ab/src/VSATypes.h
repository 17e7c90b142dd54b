// Records, procedures and status codes of the device layer's function interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace QV::VSA
{

// Device events for the host; no virtual destructor: the layer never owns one.
class VSACallback
{
public:
    virtual void sampleRateChangedCallback(long rate) = 0;
    virtual void reset() = 0;

protected:
    ~VSACallback() = default;
};

} // namespace QV::VSA

namespace QV::AB
{

enum eVSAStatus : long
{
    kVSANoErr = 0,
    kVSAAlreadyInitialised = -9364,
    kVSANoMidiClient = -9365,
    kVSANoDevice = -9366,
    kVSAUnknownProperty = -9367,
    kVSANotAcquired = -9368, // also: a record that does not fit
};

enum eVSADeviceKind : long
{
    kVSAAudioDevice = 0,
    kVSAMidiDevice = 1,
};

// One MIDI event, 56 bytes. Short messages carry their bytes inline; a System Exclusive event
// carries a pointer to the whole message, valid only during the MIDI procedure's call.
struct VSAEvent
{
    int32_t length = 0;
    int32_t port = 0;
    union
    {
        uint8_t bytes[8];
        const uint8_t* sysEx;
    } data{};
    uint64_t timeStamp = 0; // monotonic microseconds, the clock of VSAEventRing::now
    int32_t reserved1 = 0;
    uint8_t unused[20] = {};
    int32_t reserved2 = 0;
    int32_t type = 0; // 2 short message written by the MIDI device, 0 otherwise
};
static_assert(sizeof(VSAEvent) == 56, "VSAEvent is a 56-byte record");

// The ring between MIDI input and the audio cycle. Writers: the MIDI device's receive thread
// and the host's injection; they share a flag they only try, so neither waits. Reader: the
// audio thread, which publishes how far it read, so a full ring drops new events (and counts
// them) instead of overwriting unread ones.
class VSAEventRing
{
public:
    static constexpr int32_t c_iCapacity = 4096;

    VSAEventRing() : slots(std::make_unique<VSAEvent[]>(c_iCapacity)) {}

    // False when the ring is full or the other writer is busy: the event is dropped and counted.
    bool push(const VSAEvent& event);
    // Reader side (audio thread).
    bool empty(int32_t readPos) const { return readPos == writePos.load(std::memory_order_acquire); }
    const VSAEvent& at(int32_t position) const { return slots[position]; }
    void setReadPos(int32_t position) { readPos.store(position, std::memory_order_release); }
    uint32_t getDropped() const { return dropped.load(std::memory_order_relaxed); }

    const int32_t capacity = c_iCapacity;
    std::atomic<uint64_t> now{0}; // start of the current audio cycle, monotonic microseconds
    std::atomic<int32_t> writePos{0};
    std::atomic<int32_t> readPos{0};

private:
    std::atomic<uint32_t> dropped{0};
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
    std::unique_ptr<VSAEvent[]> slots;
};

// One direction of a device cycle: buffers[k] holds the samples of port portIndex[k].
struct VSAIODirection
{
    int32_t numFrames = 0;
    int32_t numChannels = 0;
    float** buffers = nullptr;
    int32_t* portIndex = nullptr;
    uint32_t position = 0;
    uint64_t hostTime = 0;
    uint32_t flags = 0;
};

struct VSAIOStream
{
    int32_t numFrames = 0;
    int32_t sampleRate = 0;
    VSAIODirection in;
    VSAIODirection out;
    VSAEventRing* events = nullptr;
};

using VSAAudioIOProc = void (*)(VSAIOStream* stream, long deviceID, void* user1, void* user2);
using VSAMidiIOProc = void (*)(VSAEvent& event, long, void* user1, void* user2);
using VSANotifyProc = void (*)(const char* name, long deviceID, void* user1, void* user2);

struct VSANotifyEntry
{
    VSANotifyProc proc = nullptr;
    void* user1 = nullptr;
    void* user2 = nullptr;
};
using VSANotifyTable = std::unordered_map<std::string, VSANotifyEntry>;

// Port description records: a 32-bit count, then that many entries.
struct VSAPortEntry
{
    int32_t index = 0;
    uint8_t direction = 0; // 0 input, 1 output
    uint8_t active = 0;
    uint8_t enabled = 0;
    uint8_t reserved = 0;
    uint32_t latency = 0;
    char name[64] = {};
};
static_assert(sizeof(VSAPortEntry) == 76, "port entries are 76 bytes");

struct VSAOnePort
{
    int32_t count = 1;
    VSAPortEntry entry;
};
static_assert(sizeof(VSAOnePort) == 80, "a one-port record is 80 bytes");

struct VSAAudioInDevice
{
    int32_t id = 0;
    char name[64] = {};
};

} // namespace QV::AB
