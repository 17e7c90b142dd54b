/*
 * Forwards storage calls to one main storage and, after a read or write, hands the bytes it
 * reported as moved to the matching listener list. m_lock guards those two lists but not m_pMain,
 * so init has to come before the hub is shared between threads. Without a main storage, reads and
 * writes return 0 and a seek does nothing.
 */
#include "recording/StorageHub.h"

#include <algorithm>

namespace recording
{

bool StorageHub::init(QV::GP::IStorage* main)
{
    m_pMain = main;
    if (main == nullptr)
    {
        markClosed();
        return false;
    }
    setAccessMode(main->getAccessMode());
    setState(eStateOk);
    return true;
}

void StorageHub::addListener(QV::GP::IStorage* listener, unsigned flags)
{
    if (listener == nullptr)
        return;
    std::lock_guard lock(m_lock);
    for (auto [flag, set] : {std::pair{eListenRead, &m_readListeners}, std::pair{eListenWrite, &m_writeListeners}})
        if ((flags & flag) != 0 && std::find(set->begin(), set->end(), listener) == set->end())
            set->push_back(listener);
}

void StorageHub::removeListener(QV::GP::IStorage* listener, unsigned flags)
{
    std::lock_guard lock(m_lock);
    if ((flags & eListenRead) != 0)
        std::erase(m_readListeners, listener);
    if ((flags & eListenWrite) != 0)
        std::erase(m_writeListeners, listener);
}

void StorageHub::copyTo(const std::vector<QV::GP::IStorage*>& listeners, const void* bytes, uint32_t count)
{
    if (count == 0)
        return;
    for (QV::GP::IStorage* listener : listeners)
        listener->write(bytes, count);
}

uint32_t StorageHub::read(void* buffer, uint32_t count)
{
    if (m_pMain == nullptr)
        return 0;
    // The listeners get what was moved, not what was asked for: if 4096 bytes are requested and
    // 1000 arrive, each gets 1000.
    const uint32_t moved = m_pMain->read(buffer, count);
    setState(m_pMain->getState());
    // Stays locked while the listeners write, so a listener must not call addListener or
    // removeListener from its write: the mutex is not recursive.
    std::lock_guard lock(m_lock);
    copyTo(m_readListeners, buffer, moved);
    return moved;
}

uint32_t StorageHub::write(const void* buffer, uint32_t count)
{
    if (m_pMain == nullptr)
        return 0;
    const uint32_t moved = m_pMain->write(buffer, count);
    setState(m_pMain->getState());
    std::lock_guard lock(m_lock);
    copyTo(m_writeListeners, buffer, moved);
    return moved;
}

int64_t StorageHub::getPos() const
{
    return m_pMain != nullptr ? m_pMain->getPos() : 0;
}

void StorageHub::seek(int64_t offset, eSeekMode origin)
{
    if (m_pMain == nullptr)
        return;
    m_pMain->seek(offset, origin);
    setState(m_pMain->getState());
}

} // namespace recording
