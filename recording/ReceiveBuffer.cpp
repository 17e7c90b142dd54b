/*
 * Keeps one growing byte array, with an end that tail and commit advance and a separate position
 * that read and seek move. A read that runs out of bytes returns a short count and sets the
 * end-reached state; a valid seek from the start or the end sets it back to ok, so reading can go
 * on as data arrive.
 */
#include "recording/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace recording
{

namespace
{
// Positions are ints at the storage interface.
constexpr uint64_t kMaxLimit = 0x7FFF0000;
} // namespace

ReceiveBuffer::ReceiveBuffer(uint64_t limit) : m_limit(std::min(limit, kMaxLimit))
{
    m_bytes.resize(1024);
    setAccessMode(eAccessRead);
    setState(eStateOk);
}

unsigned char* ReceiveBuffer::tail(uint32_t count)
{
    const uint64_t needed = m_end + count;
    if (needed > m_limit)
        return nullptr;
    // With 1024 bytes held, needing 1100 grows to 2048 and needing 6000 to exactly 6000. Growing
    // can move the bytes, so a pointer from an earlier tail call is then invalid.
    if (needed > m_bytes.size())
        m_bytes.resize(
            static_cast<size_t>(std::min(std::max<uint64_t>(needed, 2 * m_bytes.size()), m_limit)));
    return m_bytes.data() + m_end;
}

uint32_t ReceiveBuffer::read(void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    const auto got = static_cast<uint32_t>(std::min<uint64_t>(count, m_end - std::min(m_position, m_end)));
    std::memcpy(buffer, m_bytes.data() + m_position, got);
    m_position += got;
    if (got < count)
        setState(eStateEndReached);
    return got;
}

uint32_t ReceiveBuffer::write(const void* /*buffer*/, uint32_t /*count*/)
{
    setState(eStateError);
    return 0;
}

void ReceiveBuffer::seek(int64_t offset, eSeekMode origin)
{
    if (origin == eSeekFromCurrent && !isUsable())
        return;
    const int64_t base = origin == eSeekFromStart ? 0
                         : origin == eSeekFromEnd ? int64_t(m_end)
                                                  : int64_t(m_position);
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m_end))
    {
        setState(eStateError);
        return;
    }
    m_position = static_cast<uint64_t>(target);
    setState(eStateOk);
}

} // namespace recording
