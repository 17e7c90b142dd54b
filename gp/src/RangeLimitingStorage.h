// A window onto a byte range of another storage, so that a reader cannot pass its end.
#pragma once

#include "gp/src/IStorage.h"

#include <cstdint>

namespace QV::GP
{

// Positions are relative to the start of the range. Writes are not limited (a block writer uses an
// unbounded range). A length of 0 means the range has no end.
class RangeLimitingStorage : public IStorage
{
public:
    RangeLimitingStorage() = default;
    ~RangeLimitingStorage() override;

    // The storage below must already stand inside the range; it is never moved there. On failure an
    // owned storage below is deleted.
    bool init(uint32_t start, uint32_t length, IStorage* below, bool ownsBelow);
    void deInit();

    // Reads go to the storage below, cut to the range; this storage's state is not changed by them.
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    // -1 when the storage below stands outside the range.
    int64_t getPos() const override;
    // From the end, a positive offset counts backwards from the end of the range.
    void seek(int64_t offset, eSeekMode origin) override;

    // True with the position relative to the range when the storage below stands inside it,
    // else false with its absolute position.
    bool getStoragePos(int& position) const;

private:
    bool inside(int64_t position) const;

    IStorage* m_pBelow = nullptr;
    bool m_bOwnsBelow = false;
    uint32_t m_start = 0;
    uint32_t m_length = 0;
};

} // namespace QV::GP
