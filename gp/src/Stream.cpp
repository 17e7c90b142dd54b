/*
 * Encodes and decodes typed values over a storage. Signed and floating-point numbers travel as
 * unsigned words of the same width, which are converted to or from the stream's byte order. Writes
 * go through put and fixed-size reads through get, so a number cut short decodes as 0. readRaw and
 * the body of readString call the storage directly and do without that zeroing.
 */
#include "gp/src/Stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace QV::GP
{

namespace
{

// A length read from the stream is not trusted: the string grows only as bytes arrive, one piece
// at a time, so a corrupt length never allocates more than one piece beyond the real data.
constexpr uint32_t kStringPiece = 64 * 1024;

} // namespace

uint32_t Stream::put(const void* bytes, uint32_t count)
{
    if (m_pStorage == nullptr)
        return 0;
    return m_pStorage->write(bytes, count);
}

bool Stream::get(void* bytes, uint32_t count)
{
    // A partial read is discarded whole: if 2 of 4 bytes arrive, all 4 are zeroed, so no
    // half-filled value is decoded.
    uint32_t got = m_pStorage != nullptr ? m_pStorage->read(bytes, count) : 0;
    if (got == count)
        return true;
    std::memset(bytes, 0, count);
    return false;
}

uint32_t Stream::writeU8(unsigned char value)
{
    return put(&value, 1);
}

uint32_t Stream::writeS8(signed char value)
{
    return put(&value, 1);
}

uint32_t Stream::writeBoolean(bool value)
{
    return writeU8(value ? 1 : 0);
}

uint32_t Stream::writeU16(uint16_t value)
{
    uint16_t stored = Endian::convert16(value, m_eByteOrder);
    return put(&stored, 2);
}

uint32_t Stream::writeS16(int16_t value)
{
    return writeU16(static_cast<uint16_t>(value));
}

uint32_t Stream::writeU32(uint32_t value)
{
    uint32_t stored = Endian::convert32(value, m_eByteOrder);
    return put(&stored, 4);
}

uint32_t Stream::writeS32(int32_t value)
{
    return writeU32(static_cast<uint32_t>(value));
}

uint32_t Stream::writeF32(float value)
{
    // Keeps the exact bit pattern: 1.0f is written as the word 0x3F800000.
    return writeU32(std::bit_cast<uint32_t>(value));
}

uint32_t Stream::writeF64(double value)
{
    uint64_t stored = Endian::convert64(std::bit_cast<uint64_t>(value), m_eByteOrder);
    return put(&stored, 8);
}

uint32_t Stream::writeRaw(const void* buffer, uint32_t count)
{
    return put(buffer, count);
}

uint32_t Stream::writeShortCString(const char* text)
{
    uint32_t length = text != nullptr ? static_cast<uint32_t>(std::min<size_t>(std::strlen(text), 255)) : 0;
    uint32_t written = writeU8(static_cast<unsigned char>(length));
    // The result covers the length byte only when there is no text; "abc" returns 3 although 4
    // bytes are written.
    if (length == 0)
        return written;
    return put(text, length);
}

uint32_t Stream::writeString(const std::string& text)
{
    uint32_t length = static_cast<uint32_t>(text.size());
    uint32_t written = writeU32(length);
    if (length == 0)
        return written;
    return put(text.data(), length);
}

unsigned char Stream::readU8()
{
    // Needs no initial value, since get either fills it or zeroes it.
    unsigned char value;
    get(&value, 1);
    return value;
}

signed char Stream::readS8()
{
    return static_cast<signed char>(readU8());
}

bool Stream::readBoolean()
{
    // Accepts any non-zero byte as true, although writeBoolean stores just 0 or 1.
    return readU8() != 0;
}

uint16_t Stream::readU16()
{
    uint16_t stored;
    get(&stored, 2);
    return Endian::convert16(stored, m_eByteOrder);
}

int16_t Stream::readS16()
{
    return static_cast<int16_t>(readU16());
}

uint32_t Stream::readU32()
{
    uint32_t stored;
    get(&stored, 4);
    return Endian::convert32(stored, m_eByteOrder);
}

int32_t Stream::readS32()
{
    return static_cast<int32_t>(readU32());
}

float Stream::readF32()
{
    return std::bit_cast<float>(readU32());
}

double Stream::readF64()
{
    uint64_t stored;
    get(&stored, 8);
    return std::bit_cast<double>(Endian::convert64(stored, m_eByteOrder));
}

uint32_t Stream::readRaw(void* buffer, uint32_t count)
{
    if (m_pStorage == nullptr)
        return 0;
    return m_pStorage->read(buffer, count);
}

char* Stream::readShortCString()
{
    uint32_t length = readU8();
    // The extra byte holds the terminator, so length 0 still yields an array to free. After a
    // short read the text is all zeros and looks empty.
    char* text = new char[length + 1];
    if (length > 0)
        get(text, length);
    text[length] = 0;
    return text;
}

std::string Stream::readString()
{
    uint32_t length = readU32();
    std::string text;
    if (m_pStorage == nullptr || !m_pStorage->isUsable())
        return text;
    // A length of 150,000 arrives as pieces of 65,536, 65,536 and 18,928 bytes; one short piece
    // discards everything read so far.
    while (text.size() < length)
    {
        uint32_t piece = std::min<uint32_t>(kStringPiece, length - static_cast<uint32_t>(text.size()));
        size_t at = text.size();
        text.resize(at + piece);
        if (m_pStorage->read(text.data() + at, piece) != piece)
            return std::string();
    }
    return text;
}

} // namespace QV::GP
