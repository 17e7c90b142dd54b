// Where a time-stamped MIDI input message falls in the audio cycle that takes it.
#pragma once

#include <cstdint>

namespace QV::AB
{

// Frame offset of a message stamped stampUs (host time in microseconds) in a cycle of frames
// frames at rate Hz whose event list was stamped listTimeUs before the cycle. Messages are placed
// one cycle after they arrived, at millisecond resolution; the cycle's duration is computed in 64
// bits, so every buffer size the host allows (up to 8,192 frames, and far beyond) is exact.
// Audio thread.
unsigned int midiInputFrameOffset(int64_t listTimeUs, int64_t stampUs, unsigned int frames,
                                  unsigned int rate);

} // namespace QV::AB
