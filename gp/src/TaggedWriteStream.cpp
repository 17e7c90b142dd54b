/*
 * Writes nested chunks whose lengths are known only when they close. descend writes the tag and a
 * zero length and pushes the field's position; ascend pops it and fills in the real length. Over a
 * plain storage the stack holds one entry per open chunk. Over a compressed container it holds
 * two, the field's position in the underlying storage (-1 until written out) and its logical
 * position, and m_flushIndex marks where the fields still held in the ring begin.
 */
#include "gp/src/TaggedWriteStream.h"

#include "gp/src/CompressedStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QV::GP
{

namespace
{

// Open length fields this close to the first one of a segment share its uncompressed block.
constexpr int32_t kSegmentJoinDistance = 99;

} // namespace

TaggedWriteStream::~TaggedWriteStream()
{
    // The storage is used here to close the root chunk, so it must outlive the writer.
    if (isAttached())
        detachStorage();
}

bool TaggedWriteStream::attachStorage(IStorage* storage, bool flag)
{
    if (storage == nullptr)
        return false;
    if ((storage->getFlags() & IStorage::kFlagCompressedContainer) != 0)
        return attachCompressedStorage(storage, kDefaultBufferSize, flag);
    if (!storage->canWrite())
        return false;
    // This drops an earlier attachment without closing its chunks; call detachStorage first to
    // finish that stream.
    releaseStorage();
    preAttachStorage(storage, flag);
    if (descend(kRootTag))
        return true;
    releaseStorage();
    return false;
}

bool TaggedWriteStream::attachCompressedStorage(IStorage* container, int32_t bufferSize, bool flag)
{
    if (container == nullptr || !container->canWrite() ||
        (container->getFlags() & IStorage::kFlagCompressedContainer) == 0)
        return false;
    auto* compressed = dynamic_cast<CompressedStorage*>(container);
    if (compressed == nullptr)
        return false;
    releaseStorage();
    preAttachStorage(container, flag);
    m_pContainer = compressed;
    m_pUnderlying = compressed->getUnderlyingStorage();
    m_bufferSize = bufferSize > 0 ? bufferSize : kDefaultBufferSize;
    m_pBuffer.reset(new (std::nothrow) unsigned char[m_bufferSize]);
    if (!m_pBuffer || m_pUnderlying == nullptr)
    {
        releaseStorage();
        return false;
    }
    m_pending = 0;
    m_writeIndex = 0;
    m_flushIndex = 0;
    if (descend(kRootTag))
        return true;
    releaseStorage();
    return false;
}

void TaggedWriteStream::releaseStorage()
{
    // m_bOk is left alone, so setStreamError(false) can still tell after a detach whether the
    // stream was written completely.
    m_pStorage = nullptr;
    m_pContainer = nullptr;
    m_pUnderlying = nullptr;
    m_pBuffer.reset();
    m_bufferSize = 0;
    m_pending = 0;
    m_writeIndex = 0;
    m_flushIndex = 0;
    clearStack();
}

void TaggedWriteStream::detachStorage()
{
    if (m_bOk)
    {
        // One ascend closes one chunk, which should be the root. If a child was left open, the
        // stack is not empty afterwards and the stream counts as failed.
        ascend();
        if (stackSize() != 0)
            fail();
    }
    releaseStorage();
}

void TaggedWriteStream::writeStorage(const void* buffer, uint32_t count)
{
    if (m_pStorage == nullptr)
    {
        fail();
        return;
    }
    // An empty write must not reach a compressed container, where flushOpenBufferSegment uses one
    // to begin a block.
    if (count == 0)
        return;
    if (m_pStorage->write(buffer, count) != count || !m_pStorage->isUsable())
        fail();
}

void TaggedWriteStream::writeWord(uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    if (buffered())
        writeBuffer(bytes, 4);
    else
        writeStorage(bytes, 4);
}

int32_t TaggedWriteStream::logicalPosition()
{
    // Counts the bytes handed to the storage plus those waiting in the ring, so flushing does not
    // change the result.
    return tellStorage() + m_pending;
}

bool TaggedWriteStream::descend(uint32_t tag)
{
    if (!m_bOk)
        return false;
    if (m_bInData || tagVersion(tag) == 0 || (tag & 0x3F) == 63)
    {
        fail();
        return false;
    }
    writeWord(tag);
    if (buffered())
    {
        const int32_t lengthField = logicalPosition();
        // Both entries are pushed before the zero length is written, because writeBuffer keeps
        // bytes in the ring only while bytes are pending or an unwritten field is on the stack.
        // Pushed later, the zero could go straight into a compressed block, beyond patching.
        pushStack(-1);
        pushStack(lengthField);
    }
    else
        pushStack(tellStorage());
    writeWord(0);
    m_bInData = tagIsData(tag);
    return m_bOk;
}

bool TaggedWriteStream::write(const void* buffer, uint32_t count)
{
    if (!m_bOk)
        return false;
    if (!m_bInData)
    {
        fail();
        return false;
    }
    if (buffered())
        writeBuffer(buffer, count);
    else
        writeStorage(buffer, count);
    return m_bOk;
}

bool TaggedWriteStream::writeChars(const char* chars, uint32_t count)
{
    const unsigned char marker = 1;
    return write(&marker, 1) && write(chars, count);
}

bool TaggedWriteStream::ascend()
{
    // The parent can take children again: descend refuses to open a chunk inside a data chunk, so
    // it must be a container.
    m_bInData = false;
    if (!m_bOk)
        return false;
    if (stackSize() == 0)
    {
        fail();
        return false;
    }
    return buffered() ? ascendBuffered() : ascendDirect();
}

bool TaggedWriteStream::ascendDirect()
{
    const int32_t end = tellStorage();
    const int32_t lengthField = popStack();
    // The 4 bytes of the field itself do not count: a field at 4 and an end at 18 give a length of
    // 10.
    const int32_t length = end - lengthField - 4;
    if (!m_bOk || length < 0)
    {
        fail();
        return false;
    }
    seekStorage(lengthField, IStorage::eSeekFromStart);
    if (m_bOk)
        writeWord(static_cast<uint32_t>(length));
    // Back to the end, or the next chunk would overwrite this one's payload.
    if (m_bOk)
        seekStorage(end, IStorage::eSeekFromStart);
    return m_bOk;
}

bool TaggedWriteStream::ascendBuffered()
{
    const int32_t end = logicalPosition();
    const int32_t lengthField = popStack();
    const int32_t underlyingField = popStack();
    // Tested after both pops. With two chunks open and m_flushIndex 2, closing the inner one
    // leaves a stack of 2, so its field is still in the ring; with m_flushIndex 4 it was written
    // out, and the index drops back to 2.
    const bool writtenOut = m_flushIndex > stackSize();
    if (writtenOut)
        m_flushIndex = stackSize();
    const int32_t length = end - lengthField - 4;
    if (!m_bOk || length < 0)
    {
        fail();
        return false;
    }
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    if (writtenOut)
    {
        // The field lies in an uncompressed block: patch it in the underlying storage directly.
        const int32_t resume = m_pUnderlying->getPos();
        m_pUnderlying->seek(underlyingField, IStorage::eSeekFromStart);
        bool ok = resume >= 0 && underlyingField >= 0 && m_pUnderlying->isUsable() &&
                  m_pUnderlying->write(bytes, 4) == 4;
        m_pUnderlying->seek(resume, IStorage::eSeekFromStart);
        if (!ok || !m_pUnderlying->isUsable())
            fail();
        return m_bOk;
    }
    if (static_cast<int64_t>(length) + 4 > m_pending)
    {
        fail(); // the field is no longer among the pending bytes
        return false;
    }
    // The field lies length + 4 bytes behind the write index. The remainder can be negative, hence
    // the second modulo: size 100, index 3 and length 10 give -11, then 89. The field may itself
    // wrap, so its bytes are stored one by one.
    int32_t at = ((m_writeIndex - length - 4) % m_bufferSize + m_bufferSize) % m_bufferSize;
    for (int i = 0; i < 4; ++i)
    {
        m_pBuffer[at] = bytes[i];
        at = (at + 1) % m_bufferSize;
    }
    // No length in the ring is still unknown, so everything pending can go to the container.
    // Otherwise an outer field is still open and the bytes must stay behind it.
    if (!openChunkAboveFlushIndex())
        flushBufferBytes(m_pending);
    return m_bOk;
}

// The caller must have checked that count fits the free space, or pending bytes are overwritten.
// Data reaching the ring's end continues at its start.
void TaggedWriteStream::copyToBufferPosUnsafe(const void* buffer, uint32_t count)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    const uint32_t first = std::min<uint32_t>(count, static_cast<uint32_t>(m_bufferSize - m_writeIndex));
    std::memcpy(m_pBuffer.get() + m_writeIndex, bytes, first);
    if (count > first)
        std::memcpy(m_pBuffer.get(), bytes + first, count - first);
    m_writeIndex = static_cast<int32_t>((m_writeIndex + static_cast<int64_t>(count)) % m_bufferSize);
    m_pending += static_cast<int32_t>(count);
}

void TaggedWriteStream::writeBuffer(const void* buffer, uint32_t count)
{
    // Each pass writes out at least one open field, until the data fits or the ring is empty. With
    // size 100 and 60 pending, 50 more bytes force a pass.
    while (m_bOk && static_cast<int64_t>(count) > m_bufferSize - m_pending && m_pending > 0)
        flushOpenBufferSegment();
    if (!m_bOk)
        return;
    // With nothing pending and every open field written out, the data skips the ring, so a single
    // write may be larger than the ring.
    if (m_pending > 0 || openChunkAboveFlushIndex())
    {
        if (static_cast<int64_t>(count) > m_bufferSize - m_pending)
        {
            fail();
            return;
        }
        copyToBufferPosUnsafe(buffer, count);
    }
    else
        writeStorage(buffer, count);
}

void TaggedWriteStream::flushBufferBytes(int32_t count)
{
    if (count < 0 || count > m_pending)
    {
        fail();
        return;
    }
    if (count == 0)
        return;
    // The oldest pending byte. Size 100, write index 10 and 30 pending give -20, then 80: 20 bytes
    // go out from 80 and 10 from the start.
    const int32_t start = ((m_writeIndex - m_pending) % m_bufferSize + m_bufferSize) % m_bufferSize;
    const int32_t first = std::min(count, m_bufferSize - start);
    writeStorage(m_pBuffer.get() + start, static_cast<uint32_t>(first));
    if (count > first)
        writeStorage(m_pBuffer.get(), static_cast<uint32_t>(count - first));
    m_pending -= count;
}

void TaggedWriteStream::flushOpenBufferSegment()
{
    if (!openChunkAboveFlushIndex())
    {
        fail();
        return;
    }
    const CompressedStorage::eCompressionMethod saved = m_pContainer->getCompressionMethod();
    m_pContainer->setCompressionMethod(CompressedStorage::eMethodNone);
    // A write of nothing begins the uncompressed block, so the underlying position is now where
    // its data starts.
    m_pContainer->write(nullptr, 0);
    const int32_t blockData = m_pUnderlying->getPos();
    if (!m_pContainer->isUsable() || blockData < 0)
    {
        fail();
        return;
    }
    // The ring's oldest byte is this field's first byte, so distances from here are also offsets
    // into the pending bytes.
    const int32_t first = stackAt(m_flushIndex + 1);
    int32_t segmentEnd = first + 4;
    int32_t limit;
    for (;;)
    {
        // Where ascendBuffered will patch this field. With fields at 100 and 150, the first is at
        // blockData and the second, with segmentEnd 154, at blockData + 50.
        stackAt(m_flushIndex) = blockData + (segmentEnd - first) - 4;
        m_flushIndex += 2;
        if (!openChunkAboveFlushIndex())
        {
            limit = logicalPosition();
            break;
        }
        const int32_t next = stackAt(m_flushIndex + 1);
        // Measured from the first field, not the previous one, which bounds the size of the
        // uncompressed block.
        if (next - first > kSegmentJoinDistance)
        {
            limit = next;
            break;
        }
        segmentEnd = next + 4;
    }
    // In the example, with a third field at 300, 54 bytes go out uncompressed. The method is then
    // restored and the 146 bytes up to 300 follow under it, leaving the third field as the ring's
    // oldest byte.
    flushBufferBytes(segmentEnd - first);
    m_pContainer->setCompressionMethod(saved);
    if (m_pContainer->getState() == IStorage::eStateError)
        fail();
    flushBufferBytes(limit - segmentEnd);
}

} // namespace QV::GP
