// Collects writes in a ring of fixed size and passes them to the storage below in large pieces.
#pragma once

#include "gp/src/IStorage.h"
#include "gp/src/RingBuffer.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{

// Reads go straight to the storage below and do not see cached bytes; positions are those of the
// storage below, without the bytes still cached.
class CachingStorage : public IStorage
{
public:
    CachingStorage() = default;
    ~CachingStorage() override;

    // Always true.
    bool init(uint32_t cacheSize, IStorage* below, bool ownsBelow);
    // Flushes everything first.
    void deInit();

    // Writes at most count cached bytes to the storage below, all of them for 0. False on a short write.
    bool flushCache(uint32_t count = 0);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

private:
    uint32_t capacity() const { return m_pCache ? static_cast<uint32_t>(m_pCache->getSize()) : 0; }

    IStorage* m_pBelow = nullptr;
    bool m_bOwnsBelow = false;
    std::unique_ptr<RingBuffer<unsigned char>> m_pCache;
    uint32_t m_cached = 0;
};

} // namespace QV::GP
