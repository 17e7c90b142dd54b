// How the collection's log lines name an object.
#pragma once

#include <cstdint>

// The log lines show 32 bits of the address, as their format ("%08xh") says.
inline unsigned int logAddress(const void* object)
{
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(object));
}
