#include "gp/src/EmulatedSeekingStorage.h"

#include <algorithm>
#include <cstdint>

namespace QV::GP
{

namespace
{

constexpr uint32_t kSkipPiece = 102400;
// Shared by every instance: what lands here is thrown away, so concurrent seeks do no harm.
unsigned char s_skipBuffer[kSkipPiece];

} // namespace

void EmulatedSeekingStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!isOpen())
        return;
    if (origin == eSeekFromCurrent && !isUsable())
        return;
    int64_t current = getPos();
    int64_t target;
    switch (origin)
    {
    case eSeekFromStart:
        target = offset;
        break;
    case eSeekFromCurrent:
        target = current + offset;
        break;
    case eSeekFromEnd:
        setState(eStateError);
        return;
    default:
        target = current;
        break;
    }
    if (target < 0)
    {
        setState(eStateError);
        return;
    }
    int64_t toSkip = target - current;
    // An absolute seek is the way out of the error state, so it starts again from the beginning.
    if (target < current || !isUsable())
    {
        rewind();
        if (!isUsable())
            return;
        toSkip = target;
    }
    while (toSkip > 0)
    {
        uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(toSkip, kSkipPiece));
        if (read(s_skipBuffer, piece) != piece)
        {
            setState(eStateError);
            return;
        }
        toSkip -= piece;
    }
}

} // namespace QV::GP
