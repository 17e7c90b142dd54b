/*
 * Replaces the global operator new and delete with malloc and free versions that count each call
 * of new on the calling thread. A counter object stores that thread's total when built and reports
 * the growth since, so counters can nest but must be read on the thread that built them.
 */
#include "tests/engine/fx/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local size_t s_uAllocations = 0;
}

// Replacements of the plain global allocation functions for this test program.
void* operator new(size_t size)
{
    ++s_uAllocations;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++s_uAllocations;
    return std::malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

AllocationCounter::AllocationCounter() : m_uStart(s_uAllocations) {}

size_t AllocationCounter::allocations() const
{
    return s_uAllocations - m_uStart;
}
