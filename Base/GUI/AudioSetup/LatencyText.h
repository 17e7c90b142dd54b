// Latencies as the audio pages show and offer them: a buffer of frames as milliseconds in half
// steps, and the buffer sizes a device offers on a grid of 64 frames.
#pragma once

#include <string>
#include <vector>

namespace Base::GUI::AudioSetup
{

// frames x 2000 / rate in unsigned 32-bit arithmetic, halved and formatted "%5.1f ms": half a
// millisecond steps, rounded down ("  5.0 ms" for 256 frames at 48 kHz, " 11.5 ms" for 512 at
// 44.1 kHz). "--" for a rate of 0.
std::string latencyText(unsigned frames, unsigned rate);

// The multiples of 64 from the smallest buffer (rounded up, at least 64) to the largest (rounded
// down, at most 4096); empty when the range holds none.
std::vector<unsigned> latencyGrid(unsigned minFrames, unsigned maxFrames);

} // namespace Base::GUI::AudioSetup
