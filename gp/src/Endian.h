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

} // namespace Endian

} // namespace QV::GP
