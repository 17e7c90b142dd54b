/*
 * Gives each initialised CriticalSection a lock block from one shared pool, s_heap. The pool is
 * set up at library start-up or by the first lock's init, whichever comes first; s_setupMutex
 * keeps two callers from doing so at once, and the pool's own lock guards allocate and deallocate.
 * The globals are constinit, so they are ready before constructors of static objects run.
 */
#include "gp/src/CriticalSection.h"

#include "gp/src/ProcessLifetime.h"

#include <atomic>
#include <mutex>
#include <new>

namespace QV::GP
{

namespace
{
constinit ProcessLifetime<DA::RegularAllocator> s_sectionHeapStorage;
}

constinit DA::RegularAllocator& CriticalSection::s_heap = s_sectionHeapStorage.value;

namespace
{
constexpr int kFirstPacketCount = 40;
constexpr int kMaxPacketBytes = 20480;

// Guards the pool's set-up, so that a lock made before the library start-up (or by a test that
// runs without it) still finds its pool.
constinit std::mutex s_setupMutex;
constinit std::atomic<bool> s_bHeapReady{false};

bool ensureHeap()
{
    // Pairs with the release store in staticInit: a thread that sees true also sees the finished
    // pool, without taking the mutex.
    if (s_bHeapReady.load(std::memory_order_acquire))
        return true;
    return CriticalSection::staticInit();
}
} // namespace

bool CriticalSection::staticInit()
{
    std::lock_guard<std::mutex> guard(s_setupMutex);
    if (!s_heap.isInitialised() &&
        !s_heap.init(static_cast<int>(sizeof(DA::CriticalSection)), kFirstPacketCount, kMaxPacketBytes, 0))
        return false;
    s_bHeapReady.store(true, std::memory_order_release);
    return true;
}

void CriticalSection::staticDeInit()
{
    std::lock_guard<std::mutex> guard(s_setupMutex);
    s_bHeapReady.store(false, std::memory_order_release);
    s_heap.deInit();
}

bool CriticalSection::init()
{
    if (m_pBlock != nullptr)
        return true;
    if (!ensureHeap())
        return false;
    void* memory = nullptr;
    s_heap.getLock().enter();
    // A bad_alloc must not skip the leave below, or the pool would stay locked for other threads.
    try
    {
        memory = s_heap.allocate(static_cast<int>(sizeof(DA::CriticalSection)));
    }
    catch (const std::bad_alloc&)
    {
        memory = nullptr;
    }
    s_heap.getLock().leave();
    if (memory == nullptr)
        return false;
    auto* block = new (memory) DA::CriticalSection;
    if (!block->init())
    {
        // The block goes back to the pool and m_pBlock stays null, so init can be tried again.
        block->~CriticalSection();
        s_heap.getLock().enter();
        s_heap.deallocate(memory);
        s_heap.getLock().leave();
        return false;
    }
    m_pBlock = block;
    return true;
}

void CriticalSection::deInit()
{
    if (m_pBlock == nullptr)
        return;
    m_pBlock->deInit();
    m_pBlock->~CriticalSection();
    s_heap.getLock().enter();
    s_heap.deallocate(m_pBlock);
    s_heap.getLock().leave();
    m_pBlock = nullptr;
}

} // namespace QV::GP
