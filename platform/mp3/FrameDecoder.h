// A Layer III frame decoder: whole frames in (header and body), interleaved floats of full scale
// 1.0 out, one frame's samples per frame. Backed by libmpg123 fed frame by frame.
#pragma once

#include <cstdint>

namespace plat::mp3
{

struct FrameDecoder;

// Creates an instance in *decoder; false (and null) when the library cannot make one.
bool decoderInit(FrameDecoder** decoder);
// Forgets all decoding state: the bit reservoir and the filter bank start empty.
void decoderReset(FrameDecoder* decoder);
// Checks that bytes hold a decodable Layer III header; 0 when ready, non-zero otherwise.
int decoderInitInfo(FrameDecoder* decoder, const unsigned char* bytes, uint32_t length);
// Decodes one frame into pcm. Returns 0 and sets valueCount to the floats written; a frame the
// library cannot decode (a broken body, a reservoir lost after a reset) gives the frame's length
// of silence so that sample positions stay exact. Non-zero when the header itself is unusable.
int decoderDecodeFrame(FrameDecoder* decoder, const unsigned char* frame, uint32_t length, float* pcm,
                       uint32_t capacity, uint32_t& valueCount);
void decoderFree(FrameDecoder** decoder);

} // namespace plat::mp3
