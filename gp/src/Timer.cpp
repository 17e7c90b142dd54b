/*
 * Reads the monotonic clock as one nanosecond count: 2 s and 5 ns give 2,000,000,005.
 */
#include "gp/src/Timer.h"

#include <ctime>

namespace QV::GP
{

uint64_t Timer::getCurrentTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace QV::GP
