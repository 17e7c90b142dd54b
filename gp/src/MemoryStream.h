// A stream that owns the memory storage it reads and writes.
#pragma once

#include "gp/src/MemoryStorage.h"
#include "gp/src/Stream.h"

namespace QV::GP
{

// Ties the stream interface of its base to a buffer held inside the object: each init sets up the
// storage that the base was pointed at on construction.
class MemoryStream : public Stream
{
public:
    // Bases are constructed before members, so Stream receives this address before m_storage
    // itself has been constructed.
    MemoryStream() : Stream(&m_storage) {}

    bool init(IStorage::eAccessMode mode, void* buffer, uint32_t size)
    {
        return m_storage.init(mode, buffer, size);
    }
    bool init(IStorage::eAccessMode mode, uint32_t initialSize, uint32_t growStep)
    {
        return m_storage.init(mode, initialSize, growStep);
    }
    bool init(IStorage::eAccessMode mode, uint32_t initialSize, float growFactor)
    {
        return m_storage.init(mode, initialSize, growFactor);
    }
    void deInit() { m_storage.deInit(); }

    MemoryStorage& getMemoryStorage() { return m_storage; }

private:
    MemoryStorage m_storage;
};

} // namespace QV::GP
