/*
 * Writes OSC messages and bundles into a caller's buffer and reads received datagrams in place.
 * When writing, initMessage or initBundle resets the cursor, openMessage lays down the address and
 * the type-tag slots, the add calls fill a slot and append its value, and closeMessage completes a
 * bundle element's size. When reading, TPacket recognises a bundle and steps through its elements,
 * TMessage splits off the address, and TArgStream walks tags and data in step. Strings end in 1 to
 * 4 zero bytes, up to a multiple of four.
 */
#include "mapping/osc/OSCPacket.h"

#include <cstring>

namespace mapping::osc::OSC
{

const TIsBundle TIsBundle::s_instance = {{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}};

uint32_t readBE32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

void writeBE32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

TClient::TClient(uint8_t* buffer, size_t capacity) : m_stream(buffer, capacity) {}

// The overflow flag is sticky: after one refused write even a shorter one that would fit is
// refused, until initMessage clears it. Otherwise later fields could land where the missing one
// belonged.
bool TClient::reserve(size_t bytes)
{
    if (m_bOverflow || m_stream.remaining() < bytes)
    {
        m_bOverflow = true;
        return false;
    }
    return true;
}

void TClient::putBytes(const void* bytes, size_t length)
{
    if (!reserve(length))
        return;
    std::memcpy(m_stream.m_pPos, bytes, length);
    m_stream.m_pPos += length;
}

void TClient::putZeros(size_t count)
{
    if (!reserve(count))
        return;
    std::memset(m_stream.m_pPos, 0, count);
    m_stream.m_pPos += count;
}

void TClient::initMessage()
{
    m_stream.m_pPos = m_stream.m_pStart;
    m_iState = 0;
    m_pSize = nullptr;
    m_bOverflow = false;
}

void TClient::initBundle(uint64_t timeTag)
{
    initMessage();
    m_iState = 2;
    timeTag = clampTimeTag(timeTag);
    uint8_t header[16];
    std::memcpy(header, TIsBundle::s_instance.m_aBytes, 8);
    writeBE32(header + 8, uint32_t(timeTag >> 32));
    writeBE32(header + 12, uint32_t(timeTag));
    putBytes(header, sizeof(header));
}

void TClient::openMessage(const char* address, unsigned count)
{
    if (m_iState == 2)
    {
        // An element's size is known only once its arguments are in, so four zero bytes hold its
        // place until closeMessage fills them.
        m_pSize = m_stream.m_pPos;
        putZeros(4);
    }
    else
        m_iState = 1;
    const size_t length = std::strlen(address);
    putBytes(address, length);
    putZeros(4 - length % 4);
    putBytes(",", 1);
    // The comma, the tags and 1 to 4 zeros fill whole words: count 2 gives 3 slots, 4 bytes with
    // the comma, and count 3 gives 7, 8 bytes with it.
    const size_t slots = count + 4 - (count + 1) % 4;
    if (!reserve(slots))
        return;
    // Covers the count tags but not their padding, so putTag turns a surplus argument into an
    // overflow instead of overwriting the terminator.
    m_tags = TStream(m_stream.m_pPos, count);
    putZeros(slots);
}

void TClient::putTag(char tag)
{
    if (m_bOverflow || m_tags.remaining() == 0)
    {
        m_bOverflow = true;
        return;
    }
    *m_tags.m_pPos++ = uint8_t(tag);
}

void TClient::addFloat(float value)
{
    putTag('f');
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    writeBE32(bytes, bits);
    putBytes(bytes, 4);
}

void TClient::addString(const char* text, size_t length)
{
    putTag('s');
    putBytes(text, length);
    putZeros(4 - length % 4);
}

void TClient::closeMessage()
{
    if (m_iState != 2 || m_pSize == nullptr || m_bOverflow)
        return;
    writeBE32(m_pSize, uint32_t(m_stream.m_pPos - m_pSize - 4));
    m_pSize = nullptr;
}

size_t paddedStringSize(const uint8_t* bytes, size_t length, const uint8_t* base)
{
    const void* nul = std::memchr(bytes, 0, length);
    if (nul == nullptr)
        return 0;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    // The text is measured from bytes but the padding from base: a NUL 25 bytes into the datagram
    // gives pad 3, itself included, and the string ends at offset 28.
    const size_t pad = 4 - static_cast<size_t>(static_cast<const uint8_t*>(nul) - base) % 4;
    if (at + pad > length)
        return 0;
    for (size_t i = 1; i < pad; ++i)
    {
        if (bytes[at + i] != 0)
            return 0;
    }
    return at + pad;
}

// Moves the caller's cursor past the tag string and takes the rest as argument data. Without a
// comma or with bad padding it returns early, the count still -1.
TArgStream::TArgStream(TStream& data, const uint8_t* base) : m_pBase(base)
{
    const size_t left = data.remaining();
    if (left < 4 || data.m_pPos[0] != ',')
        return;
    const size_t size = paddedStringSize(data.m_pPos, left, base);
    if (size == 0)
        return;
    const size_t count = std::strlen(reinterpret_cast<const char*>(data.m_pPos)) - 1;
    m_tags = TStream(data.m_pPos + 1, count);
    data.m_pPos += size;
    m_data = TStream(data.m_pPos, data.remaining());
    m_iCount = static_cast<int>(count);
}

char TArgStream::peekType() const
{
    return m_tags.remaining() == 0 ? 0 : static_cast<char>(*m_tags.m_pPos);
}

bool TArgStream::readFloat(float& value)
{
    const char type = peekType();
    if ((type != 'f' && type != 'i') || m_data.remaining() < 4)
        return false;
    ++m_tags.m_pPos;
    const uint32_t bits = readBE32(m_data.m_pPos);
    m_data.m_pPos += 4;
    if (type == 'i')
        value = static_cast<float>(static_cast<int32_t>(bits));
    else
        std::memcpy(&value, &bits, 4);
    return true;
}

bool TArgStream::readString(const char*& text, size_t& length)
{
    if (peekType() != 's')
        return false;
    const size_t size = paddedStringSize(m_data.m_pPos, m_data.remaining(), m_pBase);
    if (size == 0)
        return false;
    ++m_tags.m_pPos;
    // Points into the datagram's buffer, so the text lasts only until those bytes are replaced.
    text = reinterpret_cast<const char*>(m_data.m_pPos);
    length = std::strlen(text);
    m_data.m_pPos += size;
    return true;
}

TMessage::TMessage(uint8_t* bytes, size_t length, const TPacket& packet)
    : m_uTimeTag(packet.getTimeTag()), m_sender(packet.getSender())
{
    const size_t size = paddedStringSize(bytes, length, packet.getBuffer());
    if (size == 0)
        return;
    m_pAddress = reinterpret_cast<const char*>(bytes);
    TStream rest(bytes + size, length - size);
    m_args = TArgStream(rest, packet.getBuffer());
}

TPacket::TPacket(tRelease release, void* argument, uint8_t* buffer, size_t length, const TUDPAddress& sender)
    : m_pRelease(release), m_pArgument(argument)
{
    assign(buffer, length, sender);
}

void TPacket::assign(uint8_t* buffer, size_t length, const TUDPAddress& sender)
{
    m_stream = TStream(buffer, length);
    m_bBundle = false;
    m_uTimeTag = kImmediately;
    m_sender = sender;
    if (length >= 16 && std::memcmp(buffer, TIsBundle::s_instance.m_aBytes, 8) == 0)
    {
        m_bBundle = true;
        m_uTimeTag = clampTimeTag((uint64_t(readBE32(buffer + 8)) << 32) | readBE32(buffer + 12));
        // Only the read position skips the header; m_pStart must stay at the datagram's start,
        // because string padding is counted from there.
        m_stream.m_pPos = buffer + 16;
    }
}

// True means only that the length fits and a slash leads: a malformed address still gives true
// with m_pAddress null, so callers must check it. Advancing the cursor is left to the caller.
bool TPacket::parseMessage(TMessage& message, size_t length)
{
    if (length == 0 || m_stream.remaining() < length || *m_stream.m_pPos != '/')
        return false;
    message = TMessage(m_stream.m_pPos, length, *this);
    return true;
}

bool TPacket::getNextMessage(TMessage& message)
{
    if (!m_bBundle)
    {
        if (!parseMessage(message, m_stream.remaining()))
            return false;
        m_stream.m_pPos = m_stream.m_pEnd;
        return true;
    }
    if (m_stream.remaining() < 4)
        return false;
    const size_t size = readBE32(m_stream.m_pPos);
    if (size > m_stream.remaining() - 4)
    {
        m_stream.m_pPos = m_stream.m_pEnd;
        return false;
    }
    m_stream.m_pPos += 4;
    if (!parseMessage(message, size))
    {
        // An element that does not start with a slash, such as a nested bundle, ends the walk;
        // messages already returned stand.
        m_stream.m_pPos = m_stream.m_pEnd;
        return false;
    }
    m_stream.m_pPos += size;
    return true;
}

} // namespace mapping::osc::OSC
