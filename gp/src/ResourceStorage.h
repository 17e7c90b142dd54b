// One resource of a module as a read-mostly memory storage over a private copy: writes change the
// copy only and cannot grow it. One thread at a time.
#pragma once

#include "gp/src/IStorage.h"
#include "gp/src/MemoryStorage.h"
#include "gp/src/Stream.h"

#include <memory>
#include <vector>

namespace QV::GP
{

class ResourceStorage : public IStorage
{
public:
    ResourceStorage() = default;
    ~ResourceStorage() override;

    // module: a plat::ResourceModule, or null for the current one; type: four characters.
    bool init(const void* module, unsigned id, const char* type);
    void deInit();

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

    const unsigned char* getMemoryBuffer() const { return m_pMemory ? m_collData.data() : nullptr; }
    uint32_t getMemoryBufferSize() const { return m_pMemory ? static_cast<uint32_t>(m_collData.size()) : 0; }

private:
    std::unique_ptr<MemoryStorage> m_pMemory;
    std::vector<unsigned char> m_collData;
};

// A stream that owns a resource storage; little-endian unless the caller sets another order.
class ResourceStream : public Stream
{
public:
    ResourceStream() : Stream(&m_storage) {}
    bool init(const void* module, unsigned id, const char* type) { return m_storage.init(module, id, type); }
    void deInit() { m_storage.deInit(); }

private:
    ResourceStorage m_storage;
};

} // namespace QV::GP
