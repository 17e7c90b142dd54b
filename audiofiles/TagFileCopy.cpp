/*
 * Copies in pieces of one megabyte, seeking the output over a piece of zeros unless it is the last
 * one.
 */
#include "audiofiles/TagFileCopy.h"

#include "gp/src/Stream.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kTagCopyPiece = 1u << 20;

// A zero first byte, with each byte equal to the one after it, means that all are zero.
bool isHole(const char* bytes, uint32_t count)
{
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

} // namespace

bool copyTagFileBytes(QV::GP::Stream& out, QV::GP::Stream& in, int64_t count, std::vector<char>& buffer)
{
    // Only grows the buffer, so repeated calls do not allocate again.
    buffer.resize(std::max<size_t>(buffer.size(), kTagCopyPiece));
    while (count > 0)
    {
        const uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(count, kTagCopyPiece));
        if (in.readRaw(buffer.data(), piece) != piece)
            return false;
        count -= piece;
        if (count > 0 && isHole(buffer.data(), piece))
        {
            // Nothing is written here, so the output must hold no older data at this place.
            out.getStorage()->seek(piece, QV::GP::IStorage::eSeekFromCurrent);
            if (!out.getStorage()->isUsable())
                return false;
        }
        else if (out.writeRaw(buffer.data(), piece) != piece)
            return false;
    }
    return true;
}
