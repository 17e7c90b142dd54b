/*
 * Holds the state shared by the chunk reader and writer: a sticky ok flag, a growable stack of
 * integers and a storage pointer it does not own. A new stream is in error until preAttachStorage
 * clears the flag, so pushes and pops do nothing before an attach. After each storage call the
 * storage's state is checked, and a failure there becomes the stream's own error.
 */
#include "gp/src/TaggedStream.h"

#include <algorithm>
#include <new>

namespace QV::GP
{

TaggedStream::TaggedStream()
    : m_pStack(new (std::nothrow) int32_t[kStackStep]), m_stackCapacity(m_pStack ? kStackStep : 0)
{
}

bool TaggedStream::setStreamError(bool force)
{
    if (force)
        m_bOk = false;
    return !m_bOk;
}

void TaggedStream::pushStack(int32_t value)
{
    if (!m_bOk)
        return;
    if (m_stackSize == m_stackCapacity)
    {
        // Capacity grows in steps of 50, so 50 becomes 100. If the constructor's allocation
        // failed, capacity is 0 and the first push tries again here.
        int32_t capacity = m_stackCapacity + kStackStep;
        std::unique_ptr<int32_t[]> grown(new (std::nothrow) int32_t[capacity]);
        if (!grown)
        {
            fail();
            return;
        }
        std::copy(m_pStack.get(), m_pStack.get() + m_stackSize, grown.get());
        m_pStack = std::move(grown);
        m_stackCapacity = capacity;
    }
    m_pStack[m_stackSize++] = value;
}

int32_t TaggedStream::popStack()
{
    if (!m_bOk)
        return 0;
    if (m_stackSize == 0)
    {
        fail();
        return 0;
    }
    return m_pStack[--m_stackSize];
}

int32_t TaggedStream::tellStorage()
{
    if (m_pStorage == nullptr)
    {
        fail();
        return 0;
    }
    int32_t position = m_pStorage->getPos();
    // A negative position is still returned, so callers must test m_bOk before using it.
    if (!m_pStorage->isUsable() || position < 0)
        fail();
    return position;
}

void TaggedStream::seekStorage(int32_t offset, IStorage::eSeekMode origin)
{
    if (m_pStorage == nullptr)
    {
        fail();
        return;
    }
    m_pStorage->seek(offset, origin);
    if (!m_pStorage->isUsable())
        fail();
}

void TaggedStream::preAttachStorage(IStorage* storage, bool flag)
{
    m_bOk = true;
    m_bInData = false;
    m_pStorage = storage;
    m_bAttachFlag = flag;
    clearStack();
    if (!storage->isUsable())
        fail();
}

} // namespace QV::GP
