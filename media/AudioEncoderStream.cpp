/*
 * Feeds a block to an encoder that may take less than it is offered, by offering the rest again.
 */
#include "media/AudioEncoderStream.h"

namespace QV::MEDIA
{

uint32_t AudioEncoderStream::putSamples(const QV::AB::ConstAudioBlock& block)
{
    const uint32_t total = block.getNumFrames();
    uint32_t taken = 0;
    QV::AB::ConstAudioBlock rest;
    while (taken < total)
    {
        // After 400 of 1024 frames are taken, the next view starts at 400 and holds 624.
        rest.setView(block, taken, total - taken);
        const uint32_t now = implPutSamples(rest);
        if (now == 0)
            break;
        taken += now;
    }
    return taken;
}

} // namespace QV::MEDIA
