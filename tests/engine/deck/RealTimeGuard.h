// Every render and process call of these tests runs under the real-time guard: an allocation, a
// lock wait, a log write or a file open on the thread is a fault.
#pragma once

#if __has_include("foundation/RealTimeScope.h")
#include "foundation/RealTimeScope.h"
using RealTimeGuard = QV::RealTimeScope;
#else
#include "tests/engine/AllocationCounter.h"

#include <gtest/gtest.h>

// Until the foundation's guard is there: at least no allocation on the audio path.
class RealTimeGuard
{
public:
    ~RealTimeGuard() { EXPECT_EQ(m_counter.allocations(), 0u) << "the audio path allocated"; }

private:
    AllocationCounter m_counter;
};
#endif
