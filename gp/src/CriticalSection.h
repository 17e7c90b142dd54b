// The recursive lock of the whole system. Its state block, a QV::GP::DA::CriticalSection
// (gp/src/DACriticalSection.h), comes from a shared pool.
#pragma once

#include "gp/src/DACriticalSection.h"
#include "gp/src/RegularAllocator.h"

namespace QV::GP
{

// Recursive lock whose state block comes from one shared pool. Constructed empty; init() makes it
// usable and deInit() gives the block back; the destructor gives it back too while the pool is
// still there. Uncontended enter and leave make no system call.
class CriticalSection
{
public:
    constexpr CriticalSection() {}
    ~CriticalSection()
    {
        if (s_heap.isInitialised())
            deInit();
    }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // True at once when already initialised; false when no block or semaphore can be had.
    bool init();
    void deInit();
    bool isInitialised() const { return m_pBlock != nullptr; }

    void enter() { m_pBlock->enter(); }
    void leave() { m_pBlock->leave(); }
    bool tryEnter() { return m_pBlock->tryEnter(); }
    bool isOwnedByCurrentThread() const { return m_pBlock != nullptr && m_pBlock->isOwnedByCurrentThread(); }

    // Set up and release the pool of state blocks: by the foundation library's start-up and
    // shutdown. init() sets the pool up itself when the start-up has not run yet.
    static bool staticInit();
    static void staticDeInit();

    // The pool of state blocks; its own lock guards every allocation and release. It lives as
    // long as the process, so that locks destroyed at exit can still give their blocks back.
    static DA::RegularAllocator& s_heap;

private:
    DA::CriticalSection* m_pBlock = nullptr;
};

} // namespace QV::GP
