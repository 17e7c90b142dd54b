/*
 * Walks the chunks of a skin file, matching 3-byte tags and stepping over the payload of chunks
 * that do not match. The forward search from the current position serves the other lookups, which
 * rewind first and so do not depend on where earlier reads left the stream. A skip is made only
 * after its length is checked against the bytes that remain, so a damaged length ends the search
 * with false.
 */
#include "kgl/src/SkinStream_KGL.h"

#include "kgl/src/RecordIO_KGL.h"

#include <cstring>

namespace QV::KGL
{

SkinStream::SkinStream(QV::GP::IStorage* storage) : QV::GP::Stream(storage)
{
    setByteOrder(QV::GP::Endian::eLittleEndian);
}

void SkinStream::rewind()
{
    if (getStorage() != nullptr)
        getStorage()->seek(0, QV::GP::IStorage::eSeekFromStart);
}

bool SkinStream::seekTo(const char* tag)
{
    for (;;)
    {
        char found[3] = {};
        readRaw(found, 3);
        if (!DETAIL::isStreamGood(*this))
            return false;
        if (std::memcmp(found, tag, 3) == 0)
            return true;
        const uint32_t length = readU32();
        if (!DETAIL::isStreamGood(*this) || length > DETAIL::remainingBytes(*this))
            return false;
        getStorage()->seek(static_cast<int>(length), QV::GP::IStorage::eSeekFromCurrent);
    }
}

bool SkinStream::seekToChunkWithID(const char* tag, uint32_t id)
{
    rewind();
    for (;;)
    {
        if (!seekTo(tag))
            return false;
        const uint32_t length = readU32();
        readU32();
        const uint32_t chunkID = readU32();
        if (!DETAIL::isStreamGood(*this) || length < 8)
            return false;
        if (chunkID == id)
            return true;
        // The length counts the two words already read: a chunk of length 108 has 100 bytes left
        // to skip. The test for 8 above keeps the subtraction from wrapping.
        if (length - 8 > DETAIL::remainingBytes(*this))
            return false;
        getStorage()->seek(static_cast<int>(length - 8), QV::GP::IStorage::eSeekFromCurrent);
    }
}

bool SkinStream::seekToPicture(uint32_t id)
{
    return seekToChunkWithID("PIC", id);
}

bool SkinStream::seekToForm(uint32_t id)
{
    return seekToChunkWithID("FRM", id);
}

bool SkinStream::seekToPictureManager()
{
    rewind();
    if (!seekTo("PMA"))
        return false;
    readU32();
    readU32();
    return DETAIL::isStreamGood(*this);
}

} // namespace QV::KGL
