// The base of the streams that encode float sample blocks onto a storage. The encoders themselves
// belong to broadcasting; the decoder factory only creates, initialises and deletes them.
#pragma once

#include "ab/src/AudioBlock.h"
#include "media/AudioStream.h"

#include <cstdint>

namespace QV::MEDIA
{

class AudioEncoderStream : public virtual AudioStream
{
public:
    virtual bool analyse() { return true; }
    // Frames taken from the block.
    virtual uint32_t implPutSamples(const QV::AB::ConstAudioBlock& block) = 0;
    ~AudioEncoderStream() override = default;

    // Hands the block to implPutSamples until every frame is taken or a call takes none; returns
    // the frames taken in all.
    uint32_t putSamples(const QV::AB::ConstAudioBlock& block);
};

} // namespace QV::MEDIA
