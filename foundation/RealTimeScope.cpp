#include "foundation/RealTimeScope.h"

#include "foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace QV
{

namespace
{
constinit thread_local RealTimeScope::FaultCatcher* t_pCatcher = nullptr;

// The release builds' count: written by audio threads, read by the reporting thread.
constinit std::atomic<uint32_t> s_uFaults{0};
constinit std::atomic<uint32_t> s_uReported{0};
constinit std::atomic<const char*> s_pLastCall{nullptr};

#if defined(DISQORA_RT_ABORT) || !defined(NDEBUG)
constexpr bool c_bAbort = true;
#else
constexpr bool c_bAbort = false;
#endif

// Straight to the descriptor: stdio may lock or allocate.
void writeError(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}
} // namespace

RealTimeScope::FaultCatcher::FaultCatcher() noexcept : m_pOuter(t_pCatcher)
{
    t_pCatcher = this;
}

RealTimeScope::FaultCatcher::~FaultCatcher()
{
    t_pCatcher = m_pOuter;
}

void RealTimeScope::fault(const char* call) noexcept
{
    if (FaultCatcher* catcher = t_pCatcher)
    {
        if (catcher->m_uCount++ == 0)
            catcher->m_pFirstCall = call;
        return;
    }
    if constexpr (c_bAbort)
    {
        writeError("real-time fault: ");
        writeError(call);
        writeError(" called inside a RealTimeScope\n");
        std::abort();
    }
    s_pLastCall.store(call, std::memory_order_relaxed);
    s_uFaults.fetch_add(1, std::memory_order_relaxed);
}

uint32_t RealTimeScope::reportFaults()
{
    const uint32_t uCount = s_uFaults.load(std::memory_order_relaxed);
    const uint32_t uNew = uCount - s_uReported.exchange(uCount);
    if (uNew != 0)
    {
        const char* call = s_pLastCall.load(std::memory_order_relaxed);
        char text[256];
        std::snprintf(text, sizeof(text), "%u calls that may block on the audio thread (%u in all), the last: %s",
                      uNew, uCount, call ? call : "?");
        Log::log(Log::eWarning, String(text));
    }
    return uNew;
}

} // namespace QV

#if defined(DISQORA_RT_ABORT)
// What the guarded calls above do not see: C allocations (the engine's libraries allocate with
// malloc) and standard mutex locks, in the builds that run the tests.

// Weak: a build without the sanitizer runtimes leaves it null and C allocations unguarded.
extern "C" __attribute__((weak)) int
__sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                          void (*freeHook)(const volatile void*));

namespace
{

// The sanitizer runtime calls these on every allocation and release: malloc, calloc, realloc,
// aligned ones, and operator new (which allocates with malloc, so a scope sees it twice).
void guardCAllocation(const volatile void*, size_t)
{
    QV::RealTimeScope::guard("malloc");
}

void guardCRelease(const volatile void*)
{
    QV::RealTimeScope::guard("free");
}

[[maybe_unused]] const bool s_bCAllocationsGuarded =
    __sanitizer_install_malloc_and_free_hooks != nullptr &&
    __sanitizer_install_malloc_and_free_hooks(guardCAllocation, guardCRelease) != 0;

} // namespace

// ThreadSanitizer intercepts the same function to follow every lock; its builds keep its own, so
// standard locks are guarded in the AddressSanitizer build only.
#if !defined(__SANITIZE_THREAD__)
namespace
{
using MutexLock = int (*)(pthread_mutex_t*);
constinit std::atomic<MutexLock> s_nextMutexLock{nullptr};
} // namespace

// Defined in the program, this one is found before the C library's for every caller, the shared
// libraries' included; it hands on to the next definition. Looked up on first use: a library's
// start-up may lock before this file's statics are made. Try-locks are not guarded: they never wait.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    QV::RealTimeScope::guard("pthread_mutex_lock");
    MutexLock next = s_nextMutexLock.load(std::memory_order_relaxed);
    if (next == nullptr)
    {
        next = reinterpret_cast<MutexLock>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        s_nextMutexLock.store(next, std::memory_order_relaxed);
    }
    return next(mutex);
}
#endif
#endif

// The program's global allocation functions. They live in this file, whose guard every guarded
// call references, so that every program linking the library uses them, AddressSanitizer's
// included; they allocate with malloc and free, which the sanitizer intercepts.
namespace
{

void* allocate(std::size_t size)
{
    QV::RealTimeScope::guard("operator new");
    if (size == 0)
        size = 1;
    for (;;)
    {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    QV::RealTimeScope::guard("operator new");
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a whole number of alignments.
    size = size == 0 ? align : (size + align - 1) & ~(align - 1);
    for (;;)
    {
        if (void* p = std::aligned_alloc(align, size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    QV::RealTimeScope::guard("operator delete");
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
