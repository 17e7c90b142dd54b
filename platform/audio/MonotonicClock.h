// The one clock that audio cycles and MIDI time stamps share.
#pragma once

#include <cstdint>

namespace plat::audio
{

// CLOCK_MONOTONIC in microseconds. Any thread, real-time safe.
uint64_t monotonicMicros();

} // namespace plat::audio
