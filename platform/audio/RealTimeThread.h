// Raising a device thread to the real-time policy where the process may.
#pragma once

namespace plat::audio
{

// Calling thread: SCHED_FIFO at priority when RLIMIT_RTPRIO allows it, else unchanged.
void tryRealTimePriority(int priority);

} // namespace plat::audio
