// The nested tagged chunk format: shared state of its reader and writer.
#pragma once

#include "gp/src/IStorage.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{

// A tagged stream is one root chunk; every chunk is a 32-bit tag, a 32-bit payload length (both
// little-endian) and the payload: raw bytes for a data chunk, child chunks for a container chunk.
// Tag bits: four 6-bit characters (code minus 32, the first in bits 0-5), bit 24 the data flag,
// bits 25-31 the version (1 to 127 when written; 0 in a requested tag accepts any version).
// Errors are sticky: once the stream is in error every operation fails until the next attach.
class TaggedStream
{
public:
    static constexpr uint32_t kRootTag = 43207098;    // "ZFTD", container, version 1
    static constexpr uint32_t kWildcardTag = 8255455; // container, version 0: matches any chunk
    static constexpr uint32_t kDataFlag = 1u << 24;

    // name: four characters from space to underscore.
    static constexpr uint32_t makeTag(const char (&name)[5], bool isData, uint32_t version)
    {
        uint32_t tag = 0;
        for (int i = 0; i < 4; ++i)
            tag |= (static_cast<uint32_t>(static_cast<unsigned char>(name[i]) - 32) & 0x3F) << (6 * i);
        return tag | (isData ? kDataFlag : 0) | ((version & 0x7F) << 25);
    }
    static constexpr uint32_t tagVersion(uint32_t tag) { return tag >> 25; }
    static constexpr bool tagIsData(uint32_t tag) { return (tag & kDataFlag) != 0; }

    TaggedStream();
    TaggedStream(const TaggedStream&) = delete;
    TaggedStream& operator=(const TaggedStream&) = delete;
    virtual ~TaggedStream() = default;

    // true forces the error state; false only asks. Returns whether the stream is in error.
    bool setStreamError(bool force);
    bool isAttached() const { return m_pStorage != nullptr; }
    bool isOpen() const { return m_pStorage != nullptr && m_pStorage->isOpen(); }

protected:
    void pushStack(int32_t value);
    // An empty stack is an error and gives 0.
    int32_t popStack();
    int32_t& stackTop() { return m_pStack[m_stackSize - 1]; }
    int32_t stackSize() const { return m_stackSize; }
    int32_t& stackAt(int32_t index) { return m_pStack[index]; }
    void clearStack() { m_stackSize = 0; }

    // Storage steps that turn a storage state other than 1 or 2 into the stream's error.
    int32_t tellStorage();
    void seekStorage(int32_t offset, IStorage::eSeekMode origin);
    void preAttachStorage(IStorage* storage, bool flag);
    void fail() { m_bOk = false; }

    bool m_bOk = false;
    bool m_bAttachFlag = true;
    bool m_bInData = false;
    IStorage* m_pStorage = nullptr;

private:
    static constexpr int32_t kStackStep = 50;

    std::unique_ptr<int32_t[]> m_pStack;
    int32_t m_stackSize = 0;
    int32_t m_stackCapacity = 0;
};

} // namespace QV::GP
