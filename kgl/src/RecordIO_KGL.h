// Helpers every record reader and writer of the toolkit shares: the success test, and the bounds
// that keep a damaged record from asking for more entries or bytes than its resource holds.
#pragma once

#include "gp/src/Stream.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace QV::KGL::DETAIL
{

// True when the stream has a storage in state ok or end reached.
inline bool isStreamGood(const QV::GP::Stream& stream)
{
    const QV::GP::IStorage* storage = stream.getStorage();
    return storage != nullptr && storage->isUsable();
}

// The bytes between the position and the end; 0 for a stream that is not good.
uint32_t remainingBytes(QV::GP::Stream& stream);

// Whether count entries of at least minBytes bytes each can still follow in the stream.
bool countFits(QV::GP::Stream& stream, uint32_t count, uint32_t minBytes);

// A U32 byte count and the bytes; false (text cleared) when the count exceeds what is left.
bool readBoundedString(QV::GP::Stream& stream, std::string& text);

// Positions, sizes, gaps and offsets a record gives, bounded so that sums and differences of a few
// of them never overflow: no form is anywhere near this many pixels.
inline constexpr int32_t kRecordCoordinateLimit = 1 << 20;
inline int32_t readBoundedS32(QV::GP::Stream& stream)
{
    return std::clamp(static_cast<int32_t>(stream.readU32()), -kRecordCoordinateLimit, kRecordCoordinateLimit);
}
inline uint32_t readBoundedU32(QV::GP::Stream& stream)
{
    return std::min(stream.readU32(), static_cast<uint32_t>(kRecordCoordinateLimit));
}

// A record newer than its reader: logged with the reader's source ("kgl/src/<folder>/<Class>_KGL")
// and refused, so that the read fails and the damaged resource is not used. Always false.
bool rejectRecordVersion(const char* source, const char* message, uint32_t version);

} // namespace QV::KGL::DETAIL
