// Small helpers for the storage tests: byte vectors in and out of memory storages, and zlib
// called directly as the reference for what the storages write.
#pragma once

#include "gp/src/MemoryStorage.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace storagetest
{

using Bytes = std::vector<unsigned char>;

inline Bytes bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Pseudo-random but compressible: runs of a few symbols.
inline Bytes patterned(size_t count, uint32_t seed = 1)
{
    Bytes out(count);
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i)
    {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<unsigned char>('a' + ((x >> 16) % 4) + (i / 4096) % 3);
    }
    return out;
}

// The bytes of a memory storage from its start to its position.
inline Bytes written(const QV::GP::MemoryStorage& storage)
{
    return Bytes(storage.getBuffer(), storage.getBuffer() + storage.getPos());
}

// An owned, growing storage for writers.
inline void openForWriting(QV::GP::MemoryStorage& storage)
{
    storage.init(QV::GP::IStorage::eAccessReadWrite, 0u, 4096u);
}

// A read-only storage borrowing the given bytes.
inline void openForReading(QV::GP::MemoryStorage& storage, Bytes& data)
{
    storage.init(QV::GP::IStorage::eAccessRead, data.data(), static_cast<uint32_t>(data.size()));
}

inline Bytes zlibInflate(const Bytes& compressed, size_t rawSize)
{
    Bytes out(rawSize);
    uLongf size = static_cast<uLongf>(rawSize);
    if (uncompress(out.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

inline Bytes zlibDeflate(const Bytes& raw)
{
    Bytes out(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

} // namespace storagetest
