// Writes a tagged chunk stream, patching each chunk's length when it closes.
#pragma once

#include "gp/src/TaggedStream.h"

#include <memory>

namespace QV::GP
{

class CompressedStorage;

// Over a plain storage the writer seeks back to patch lengths. Over a block-compressed container,
// which cannot seek back into compressed data, it keeps the bytes of open chunks in a ring and
// writes them once they close; when the ring would overflow, the oldest open length fields are
// written out in small uncompressed blocks where they can still be patched in place.
class TaggedWriteStream : public TaggedStream
{
public:
    static constexpr int32_t kDefaultBufferSize = 200000;

    TaggedWriteStream() = default;
    ~TaggedWriteStream() override;

    // Buffered when the storage is a block-compressed container, else direct. The storage must be
    // open for writing. Opens the root chunk.
    bool attachStorage(IStorage* storage, bool flag = true);
    // A size of 0 or less means the default.
    bool attachCompressedStorage(IStorage* container, int32_t bufferSize, bool flag = true);
    // Closes the root chunk and releases the storage (a container still needs its own deInit).
    void detachStorage();

    // Opens a child chunk. Tags of version 0 or a first character '_' cannot be written.
    bool descend(uint32_t tag);
    bool write(const void* buffer, uint32_t count);
    // The marker byte 1, then the characters, with no length and no terminator.
    bool writeChars(const char* chars, uint32_t count);
    bool ascend();

protected:
    void writeStorage(const void* buffer, uint32_t count);
    void writeBuffer(const void* buffer, uint32_t count);
    void flushBufferBytes(int32_t count);
    void flushOpenBufferSegment();
    void copyToBufferPosUnsafe(const void* buffer, uint32_t count);

private:
    bool buffered() const { return m_pBuffer != nullptr; }
    // True when some open chunk's length field has not been written out yet.
    bool openChunkAboveFlushIndex() const { return m_flushIndex < stackSize(); }
    int32_t logicalPosition();
    void writeWord(uint32_t value);
    bool ascendDirect();
    bool ascendBuffered();
    void releaseStorage();

    std::unique_ptr<unsigned char[]> m_pBuffer;
    int32_t m_bufferSize = 0;
    int32_t m_pending = 0;
    int32_t m_writeIndex = 0;
    int32_t m_flushIndex = 0;
    CompressedStorage* m_pContainer = nullptr;
    IStorage* m_pUnderlying = nullptr;
};

} // namespace QV::GP
