// Byte orders of stored values and the swaps between them.
#pragma once

#include <bit>
#include <cstdint>

namespace QV::GP
{

namespace Endian
{

enum eByteOrder : int32_t
{
    eLittleEndian = 1,
    eBigEndian = 2
};

// The order of this processor: values in it are stored without swapping.
constexpr eByteOrder nativeOrder()
{
    return std::endian::native == std::endian::big ? eBigEndian : eLittleEndian;
}

inline uint16_t swap16(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t swap64(uint64_t v)
{
    return __builtin_bswap64(v);
}

// Converts between this processor's order and the given one (the swap is its own inverse).
inline uint16_t convert16(uint16_t v, eByteOrder order)
{
    return order == nativeOrder() ? v : swap16(v);
}
inline uint32_t convert32(uint32_t v, eByteOrder order)
{
    return order == nativeOrder() ? v : swap32(v);
}
inline uint64_t convert64(uint64_t v, eByteOrder order)
{
    return order == nativeOrder() ? v : swap64(v);
}

// Values read from and written to byte buffers in a fixed order, whatever this processor's order.
inline uint16_t readBE16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t readBE32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void writeBE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void writeLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace Endian

} // namespace QV::GP
