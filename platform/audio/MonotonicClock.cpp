/*
 * Turns the monotonic clock's seconds and nanoseconds into whole microseconds, dropping the
 * remainder.
 */
#include "platform/audio/MonotonicClock.h"

#include <time.h>

namespace plat::audio
{

uint64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

} // namespace plat::audio
