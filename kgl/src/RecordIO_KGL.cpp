/*
 * Checks the sizes a record claims against the bytes its stream still holds, before a reader loops
 * or allocates on them.
 */
#include "kgl/src/RecordIO_KGL.h"

#include <string>

#include "foundation/Log.h"
#include "foundation/String.h"

namespace QV::KGL::DETAIL
{

uint32_t remainingBytes(QV::GP::Stream& stream)
{
    QV::GP::IStorage* storage = stream.getStorage();
    // Comes before the storage is used, since it also covers a null storage.
    if (!isStreamGood(stream))
        return 0;
    const int pos = storage->getPos();
    storage->seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int end = storage->getPos();
    storage->seek(pos, QV::GP::IStorage::eSeekFromStart);
    return end > pos ? static_cast<uint32_t>(end - pos) : 0;
}

bool countFits(QV::GP::Stream& stream, uint32_t count, uint32_t minBytes)
{
    // Multiplied in 64 bits: 0x20000000 entries of 8 bytes make 0x100000000, which would wrap to 0
    // in 32 bits and pass.
    return static_cast<uint64_t>(count) * minBytes <= remainingBytes(stream);
}

bool readBoundedString(QV::GP::Stream& stream, std::string& text)
{
    text.clear();
    const uint32_t length = stream.readU32();
    if (!isStreamGood(stream) || length > remainingBytes(stream))
        return false;
    // The length is already bounded by the remaining bytes, so a damaged count cannot force a huge
    // allocation.
    text.resize(length);
    return stream.readRaw(text.data(), length) == length;
}

bool rejectRecordVersion(const char* source, const char* message, uint32_t version)
{
    Log::log(Log::eError, String(message) + String(" (version ") + String(std::to_string(version).c_str()) +
                              String(", ") + String(source) + String(")"));
    return false;
}

} // namespace QV::KGL::DETAIL
