// The clock the recorders and streams time their retries and timeouts by.
#pragma once

#include <chrono>
#include <cstdint>

namespace recording
{

// Milliseconds of the monotonic clock: never set back, so a wait never runs negative.
inline int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace recording
