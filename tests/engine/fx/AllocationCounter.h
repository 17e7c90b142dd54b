#pragma once

#include <cstddef>

// Counts the calls of the global operator new on this thread while alive.
class AllocationCounter
{
public:
    AllocationCounter();
    size_t allocations() const;

private:
    size_t m_uStart;
};
