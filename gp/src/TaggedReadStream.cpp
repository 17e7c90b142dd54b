/*
 * Walks nested chunks, each headed by a 4-byte tag and a 4-byte length, with a stack of unread
 * byte counts for the open ones. descend pushes a chunk's length, read lowers it, and ascend pops
 * it and seeks over the rest. Callers attach, match each descend with an ascend, then detach. Once
 * m_bOk is false, these steps no longer move the storage.
 */
#include "gp/src/TaggedReadStream.h"

#include <algorithm>
#include <cstdint>

namespace QV::GP
{

TaggedReadStream::~TaggedReadStream()
{
    // Detaching may seek, so a storage still attached must outlive this object.
    if (isAttached())
        detachStorage();
}

bool TaggedReadStream::attachStorage(IStorage* storage, bool flag)
{
    if (storage == nullptr || !storage->canRead())
        return false;
    preAttachStorage(storage, flag);
    m_bUnnecessary = false;
    if (descend(kRootTag) != 0)
        return true;
    m_pStorage = nullptr;
    return false;
}

void TaggedReadStream::detachStorage()
{
    if (m_bOk)
    {
        const int32_t unread = popStack();
        if (m_bOk && unread > 0)
            seekStorage(unread, IStorage::eSeekFromCurrent);
        // The pop above removed the root's count; anything left means a descend without its
        // ascend.
        if (stackSize() != 0)
            fail();
    }
    m_pStorage = nullptr;
    clearStack();
}

uint32_t TaggedReadStream::readStorage(void* buffer, uint32_t count)
{
    if (m_pStorage == nullptr)
    {
        fail();
        return 0;
    }
    uint32_t got = m_pStorage->read(buffer, count);
    if (!m_pStorage->isUsable())
        fail();
    return got;
}

uint32_t TaggedReadStream::readWord()
{
    unsigned char bytes[4] = {};
    if (readStorage(bytes, 4) != 4)
        fail();
    if (!m_bOk)
        return 0;
    // Assembled lowest byte first whatever the host's order: bytes 10 01 00 00 (hex) give 0x110.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint32_t TaggedReadStream::descend(uint32_t requestedTag)
{
    if (!m_bOk)
        return 0;
    // A data chunk holds no children, so it must be left before another is entered.
    if (m_bInData)
    {
        fail();
        return 0;
    }
    const uint32_t tag = readWord();
    if (requestedTag == kWildcardTag)
    {
        if (tag == kWildcardTag)
            fail();
    }
    else
    {
        // Leaves the top seven bits out of the comparison; the version is tested on its own.
        const uint32_t nameAndKind = 0x01FFFFFF;
        const uint32_t requestedVersion = tagVersion(requestedTag);
        if ((tag & nameAndKind) != (requestedTag & nameAndKind) || tagVersion(tag) < 1 ||
            (requestedVersion != 0 && tagVersion(tag) != requestedVersion))
            fail();
    }
    const uint32_t length = readWord();
    if (!m_bOk)
        return 0;
    // Unread counts are signed 32-bit values; a child must also fit in what remains of its parent.
    if (length > static_cast<uint32_t>(INT32_MAX) - 8 ||
        (stackSize() > 0 && static_cast<int64_t>(length) + 8 > stackTop()))
    {
        fail();
        return 0;
    }
    // Charges header and body to the parent at once: with 100 unread, a child of length 20 leaves
    // 72, however much of the child is read.
    if (stackSize() > 0)
        stackTop() -= static_cast<int32_t>(length) + 8;
    pushStack(static_cast<int32_t>(length));
    m_bInData = tagIsData(requestedTag);
    m_bUnnecessary = false;
    return m_bOk ? tag : 0;
}

bool TaggedReadStream::read(void* buffer, uint32_t count)
{
    if (!m_bOk || !m_bInData || stackSize() == 0)
    {
        fail();
        return false;
    }
    const uint32_t unread = static_cast<uint32_t>(stackTop());
    if (count > unread && !m_bUnnecessary)
    {
        fail();
        return false;
    }
    // Differs from count only after beginUnnecessary: with 3 bytes left and 8 asked for, up to 3
    // are stored and the result is false.
    const uint32_t wanted = std::min(count, unread);
    const uint32_t got = wanted > 0 ? readStorage(buffer, wanted) : 0;
    stackTop() -= static_cast<int32_t>(got);
    return m_bOk && got == count;
}

bool TaggedReadStream::readChars(char* buffer, uint32_t count, eReadCharConversion conversion)
{
    if (conversion != eNoConversion)
    {
        fail();
        return false;
    }
    unsigned char marker = 0;
    if (!read(&marker, 1) || marker != 1)
        return false;
    return read(buffer, count);
}

bool TaggedReadStream::ascend()
{
    // Only containers have children, so the parent returned to is never a data chunk.
    m_bInData = false;
    m_bUnnecessary = false;
    if (!m_bOk)
        return false;
    const int32_t unread = popStack();
    if (m_bOk && unread > 0)
        seekStorage(unread, IStorage::eSeekFromCurrent);
    return m_bOk;
}

} // namespace QV::GP
