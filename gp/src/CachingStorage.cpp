/*
 * Gathers written bytes in a ring and hands them to the storage below when room runs out, on a
 * seek, on flushCache or at shutdown. m_cached counts the bytes still waiting: write raises it,
 * and flushCache lowers it by what the storage below accepted. Reads and positions bypass the
 * ring, so call flushCache first if they must reflect earlier writes.
 */
#include "gp/src/CachingStorage.h"

#include <algorithm>

namespace QV::GP
{

CachingStorage::~CachingStorage()
{
    deInit();
}

bool CachingStorage::init(uint32_t cacheSize, IStorage* below, bool ownsBelow)
{
    deInit();
    m_pCache = std::make_unique<RingBuffer<unsigned char>>(static_cast<int>(cacheSize), 1);
    m_cached = 0;
    m_pBelow = below;
    m_bOwnsBelow = ownsBelow;
    setAccessMode(below != nullptr ? below->getAccessMode() : eAccessNone);
    setState(eStateOk);
    return true;
}

void CachingStorage::deInit()
{
    // Must come before the ring is dropped and the storage below is deleted, since it needs both.
    if (m_pBelow != nullptr)
        flushCache();
    m_pCache.reset();
    m_cached = 0;
    if (m_bOwnsBelow)
        delete m_pBelow;
    m_pBelow = nullptr;
    m_bOwnsBelow = false;
    markClosed();
}

bool CachingStorage::flushCache(uint32_t count)
{
    if (m_pBelow == nullptr || !m_pCache)
        return m_cached == 0;
    uint32_t toWrite = count != 0 ? std::min(count, m_cached) : m_cached;
    while (toWrite > 0)
    {
        const uint32_t run = std::min(m_pCache->getReadableSize(), toWrite);
        const uint32_t written = m_pBelow->write(m_pCache->getReadPointer(0), run);
        m_pCache->didRead(written);
        m_cached -= written;
        toWrite -= written;
        if (written < run)
            return false;
    }
    return true;
}

uint32_t CachingStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable() || m_pBelow == nullptr)
        return 0;
    const uint32_t size = capacity();
    // Flushing count bytes is enough when they fit the ring: with size 100, 80 cached and count
    // 30, 30 go out and 50 stay, leaving room for 50. A count above size needs an empty ring.
    if (size - m_cached < count && !flushCache(count > size ? 0 : count))
        return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    if (count > size)
    {
        // The cache is empty now, so writing the head straight through keeps the order.
        const uint32_t head = count - size;
        const uint32_t written = m_pBelow->write(bytes, head);
        if (written < head)
            return written;
        bytes += head;
        count = size;
        m_cached += m_pCache->write(&bytes, count);
        return head + count;
    }
    m_cached += m_pCache->write(&bytes, count);
    return count;
}

uint32_t CachingStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable() || m_pBelow == nullptr)
        return 0;
    return m_pBelow->read(buffer, count);
}

int64_t CachingStorage::getPos() const
{
    return m_pBelow != nullptr && isOpen() ? m_pBelow->getPos() : -1;
}

void CachingStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!isOpen() || m_pBelow == nullptr)
        return;
    if (origin == eSeekFromCurrent && !isUsable())
        return;
    // Cached bytes belong at the position before the move, so they go out first.
    if (!flushCache())
    {
        setState(eStateError);
        return;
    }
    m_pBelow->seek(offset, origin);
    if (origin != eSeekFromCurrent && m_pBelow->isUsable())
        setState(eStateOk);
}

} // namespace QV::GP
