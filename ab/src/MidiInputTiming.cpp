/*
 * Maps a message's time stamp to a frame offset in an audio cycle.
 */
#include "ab/src/MidiInputTiming.h"

namespace QV::AB
{

unsigned int midiInputFrameOffset(int64_t listTimeUs, int64_t stampUs, unsigned int frames, unsigned int rate)
{
    if (rate == 0)
        return 0;
    // frames × 1,000,000 leaves 32 bits above 4,294 frames.
    const auto cycleUs = static_cast<int64_t>(static_cast<uint64_t>(frames) * 1000000u / rate);
    const int64_t start = listTimeUs - cycleUs;
    const int64_t ms = (stampUs - start) / 1000;
    // With 256 frames at 48000 Hz, a stamp 2000 µs before the list time lies 3333 µs after start,
    // cut to 3 ms: frame 144.
    const float x = static_cast<float>(rate) * static_cast<float>(ms) * 0.001f;
    if (!(x > 0.0f))
        return 0;
    return x >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(x);
}

} // namespace QV::AB
