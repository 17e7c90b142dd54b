// A media stream that decodes a byte storage into float sample blocks.
#pragma once

#include "ab/src/AudioBlock.h"
#include "media/AudioStream.h"

#include <cstdint>
#include <string>

namespace QV::MEDIA
{

// Order of use: init, analyse, any number of getSamples and seekToSample, deInit. One thread at a
// time.
class AudioDecoderStream : public virtual AudioStream
{
public:
    // Learns rate, channels and length from the stream; needs random access.
    virtual bool analyse() = 0;
    virtual bool getMetaData(const char* key, void* data, uint32_t length) = 0;
    // What the stream refused or found damaged, for the owner's log line that names the file; empty
    // when nothing was.
    virtual std::string trouble() const { return {}; }
    ~AudioDecoderStream() override = default;

    // Frames written from the block's first frame: the block's length, fewer only at the end of
    // the data or after a decoding failure.
    uint32_t getSamples(QV::AB::AudioBlock& block);

protected:
    // Decodes at most the block's length into its start; 0 when nothing more can be had.
    virtual uint32_t implGetSamples(QV::AB::AudioBlock& block) = 0;
};

} // namespace QV::MEDIA
