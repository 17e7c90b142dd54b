/*
 * Moves the calling thread to SCHED_FIFO if the soft limit permits; a refused change is ignored,
 * so callers learn nothing of it.
 */
#include "platform/audio/RealTimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace plat::audio
{

void tryRealTimePriority(int priority)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < static_cast<rlim_t>(priority))
        return;
    sched_param param{};
    param.sched_priority = priority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace plat::audio
