// The OSC 1.0 wire format: a writer of messages and bundles into a caller's buffer, and the
// readers of received datagrams, messages and arguments. No input or output; every number on
// the wire is big-endian. Nothing here allocates or throws: a reader that meets a missing or
// mistyped argument reports a parse error as a value.
#pragma once

#include "mapping/osc/UDPAddress.h"

#include <cstddef>
#include <cstdint>

namespace mapping::osc::OSC
{

// Time tags: seconds times 2^32. 1 means immediately; 2^64-1 never belongs to a packet.
constexpr uint64_t kImmediately = 1;
constexpr uint64_t kLatestTimeTag = ~0ull - 1;
constexpr uint64_t kNoTimeTag = ~0ull;
inline uint64_t clampTimeTag(uint64_t tag)
{
    return tag == 0 ? 1 : (tag == kNoTimeTag ? kLatestTimeTag : tag);
}

// The text every parse error of a consumer is reported with.
constexpr const char* kParseErrorText = "OSC: parse error";

// A byte cursor over a buffer; numbers are big-endian (order 2), as every stream of the system.
class TStream
{
public:
    TStream() = default;
    TStream(uint8_t* buffer, size_t length) : m_pPos(buffer), m_pEnd(buffer + length), m_pStart(buffer) {}

    size_t remaining() const { return static_cast<size_t>(m_pEnd - m_pPos); }
    size_t written() const { return static_cast<size_t>(m_pPos - m_pStart); }

    uint8_t* m_pPos = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint8_t* m_pStart = nullptr;
    int m_iOrder = 2;
};

uint32_t readBE32(const uint8_t* bytes);
void writeBE32(uint8_t* bytes, uint32_t value);

// The writer. It checks the capacity: once a write would pass the end, nothing more is written
// and the packet counts as overflowed (getLength() 0), so a sender never sends a cut packet.
class TClient
{
public:
    TClient(uint8_t* buffer, size_t capacity);

    void initMessage();
    void initBundle(uint64_t timeTag);
    // Starts a message (an element in a bundle) with count type-tag slots.
    void openMessage(const char* address, unsigned count);
    void addFloat(float value);
    void addString(const char* text, size_t length);
    void closeMessage();

    bool isOverflow() const { return m_bOverflow; }
    const uint8_t* getData() const { return m_stream.m_pStart; }
    // The packet's bytes so far; 0 after an overflow.
    size_t getLength() const { return m_bOverflow ? 0 : m_stream.written(); }

private:
    bool reserve(size_t bytes);
    void putBytes(const void* bytes, size_t length);
    void putZeros(size_t count);
    void putTag(char tag);

    TStream m_stream;
    TStream m_tags;
    int m_iState = 0; // 0 nothing, 1 plain message, 2 bundle
    uint8_t* m_pSize = nullptr;
    bool m_bOverflow = false;
};

// The arguments of one message. Count -1: no type-tag string; 0: an empty one.
class TArgStream
{
public:
    TArgStream() = default;
    // base: the start of the datagram, which the padding rule counts from.
    TArgStream(TStream& data, const uint8_t* base);

    int getCount() const { return m_iCount; }
    bool hasArguments() const { return m_iCount >= 1; }
    // The next type tag without taking it; 0 when none is left.
    char peekType() const;
    // 'i' (converted) or 'f' with four bytes; false (a parse error) otherwise. Takes the argument.
    bool readFloat(float& value);
    // 's', terminated and padded inside the data; false (a parse error) otherwise.
    bool readString(const char*& text, size_t& length);
    size_t dataLeft() const { return m_data.remaining(); }

private:
    TStream m_tags;
    TStream m_data;
    int m_iCount = -1;
    const uint8_t* m_pBase = nullptr;
};

// The NUL-terminated text at bytes[0] inside length, with its padding: the length of the text
// and padding together, or 0 when it is malformed.
size_t paddedStringSize(const uint8_t* bytes, size_t length, const uint8_t* base);

class TPacket;

// One received message; valid while its packet lives.
class TMessage
{
public:
    TMessage() = default;
    TMessage(uint8_t* bytes, size_t length, const TPacket& packet);

    uint64_t m_uTimeTag = 0;
    TUDPAddress m_sender;
    const char* m_pAddress = nullptr; // null when malformed
    TArgStream m_args;
};

// The bundle marker "#bundle" and a NUL.
struct TIsBundle
{
    uint8_t m_aBytes[8];
    static const TIsBundle s_instance;
};

// One received datagram. Whoever holds it last ends its use with release(), which hands it to the
// callback: the port manager's pooled packets go back to the free pool there, so the audio thread
// never frees memory. Destruction releases nothing, because a pooled packet is destroyed only with
// its pool and a callback may itself delete the packet.
class TPacket
{
public:
    using tRelease = void (*)(void* argument, TPacket* packet);

    TPacket(tRelease release, void* argument, uint8_t* buffer, size_t length, const TUDPAddress& sender);
    ~TPacket() = default;
    TPacket(const TPacket&) = delete;
    TPacket& operator=(const TPacket&) = delete;

    // Re-reads the packet over new bytes (a pooled packet taking its next datagram).
    void assign(uint8_t* buffer, size_t length, const TUDPAddress& sender);
    bool getNextMessage(TMessage& message);
    bool parseMessage(TMessage& message, size_t length);
    // Hands the packet to its owner's release callback.
    void release() { m_pRelease(m_pArgument, this); }

    bool isBundle() const { return m_bBundle; }
    uint64_t getTimeTag() const { return m_uTimeTag; }
    const TUDPAddress& getSender() const { return m_sender; }
    uint8_t* getBuffer() const { return m_stream.m_pStart; }
    size_t getLength() const { return static_cast<size_t>(m_stream.m_pEnd - m_stream.m_pStart); }

private:
    tRelease m_pRelease;
    void* m_pArgument;
    TStream m_stream;
    bool m_bBundle = false;
    uint64_t m_uTimeTag = kImmediately;
    TUDPAddress m_sender;
};

} // namespace mapping::osc::OSC
