// The bytes of an Internet radio stream as they arrive, readable as a storage whose end moves:
// reads and seeks stop at the bytes received so far, as at the end of a file. It grows by
// doubling up to a limit, so a stream that never ends cannot take all memory.
#pragma once

#include "gp/src/IStorage.h"

#include <cstdint>
#include <vector>

namespace recording
{

// Not locked: the radio stream's lock covers appending (socket thread) and reading (deck).
class ReceiveBuffer : public QV::GP::IStorage
{
public:
    explicit ReceiveBuffer(uint64_t limit);

    // Room for count bytes after the end, or null when that would pass the limit. commit then
    // moves the end over the bytes written there.
    unsigned char* tail(uint32_t count);
    void commit(uint32_t count) { m_end += count; }
    uint64_t getEnd() const { return m_end; }
    uint64_t getLimit() const { return m_limit; }

    uint32_t read(void* buffer, uint32_t count) override;
    // A write-through of the stream is done with tail and commit; write itself is refused.
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override { return static_cast<int64_t>(m_position); }
    // A target beyond the end fails (state 3) and leaves the position.
    void seek(int64_t offset, eSeekMode origin) override;

private:
    std::vector<unsigned char> m_bytes;
    uint64_t m_end = 0;
    uint64_t m_position = 0;
    uint64_t m_limit;
};

} // namespace recording
