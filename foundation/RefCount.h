// Base of every shared object: an intrusive, thread-safe reference count.
#pragma once

#include <atomic>

// addRef and release may be called from any thread; the object is deleted on the thread of
// the release that brings the count to 0. An object that nobody ever referenced is deleted
// by its creator.
class RefCount
{
public:
    RefCount() = default;
    // A copy is a new object: it starts without holders.
    RefCount(const RefCount&) {}
    RefCount& operator=(const RefCount&) { return *this; }
    virtual ~RefCount() = default;

    // Adds a holder; answers the new count.
    int addRef();
    // Drops a holder and deletes the object when the last one goes; answers the new count.
    // The object must not be used after a release that answered 0.
    int release();

    int getRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_nRefCount{0};
};
