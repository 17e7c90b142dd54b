// A storage over one memory buffer: the caller's (fixed size) or its own (growing).
#pragma once

#include "gp/src/IStorage.h"

#include <cstdint>

namespace QV::GP
{

// There is no count of bytes in use: the size is the caller's length or the allocated size of an
// owned buffer, and reading returns whatever lies below it.
class MemoryStorage : public IStorage
{
public:
    MemoryStorage() = default;
    ~MemoryStorage() override;

    // Borrows the caller's buffer, which must outlive the storage; it never grows. Always true.
    bool init(eAccessMode mode, void* buffer, uint32_t size);
    // Owns a buffer of initialSize bytes (growStep when initialSize is 0) that grows in multiples of
    // growStep. False when the allocation failed.
    bool init(eAccessMode mode, uint32_t initialSize, uint32_t growStep);
    // Owns a buffer of initialSize bytes that grows by growFactor times its size per step.
    // A zero initial size could never grow this way and is refused.
    bool init(eAccessMode mode, uint32_t initialSize, float growFactor);
    void deInit();

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

    // True when the size is at least total afterwards.
    bool reserve(uint32_t total);
    // Room for count bytes at the position, for the caller to fill before moving on with a relative
    // seek. The buffer does not move until unlockArea. Null (state 3) when the room cannot be made.
    unsigned char* lockArea(uint32_t count);
    void unlockArea() { m_bAreaLocked = false; }

    const unsigned char* getBuffer() const { return m_pBuffer; }
    uint32_t getSize() const { return m_size; }

private:
    bool allocateOwned(eAccessMode mode, uint32_t size);
    // Makes room for extra bytes at the position; returns the bytes that fit. New bytes read as zero,
    // except the extra bytes themselves when the caller is about to write every one of them.
    uint32_t growFor(uint32_t extra, bool callerWritesExtra);

    bool m_bOwnsBuffer = false;
    bool m_bAreaLocked = false;
    unsigned char* m_pBuffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_growStep = 0;
    float m_growFactor = 0.0f;
    int32_t m_position = 0;
};

} // namespace QV::GP
