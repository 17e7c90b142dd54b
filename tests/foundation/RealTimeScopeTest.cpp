/*
 * Checks which calls are reported when a thread makes them inside a RealTimeScope and which ones
 * pass. A table entry is prepared outside any scope, called inside one while a FaultCatcher
 * records, and undone outside again; the first recorded name is then compared with the expected
 * one. The allocating entries share s_pSink, so each has to free its memory before the next one
 * overwrites the pointer. With no catcher in place a guarded call ends the process, which the
 * death test relies on.
 */
#include "foundation/RealTimeScope.h"

#include "foundation/Log.h"
#include "foundation/ReadWriteLock.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/FileName.h"
#include "gp/src/FileStorage.h"
#include "gp/src/HEvent.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>

// Weak: null where the sanitizer runtimes, which see every C allocation, are not linked.
extern "C" __attribute__((weak)) int
__sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                          void (*freeHook)(const volatile void*));

using QV::RealTimeScope;

namespace
{

// Kept where the optimiser cannot prove the allocation unused.
void* volatile s_pSink = nullptr;

struct Case
{
    const char* name;
    std::function<void()> call; // made outside the scope: its own storage is not the fault
    const char* expected;       // the first guarded call it makes; null: none
    void (*before)();           // prepares the call outside the scope; may be null
    void (*after)();            // undoes the call outside the scope; may be null
};

// Serves as the guarded call itself and as preparation for the release case. A plain function fits
// both the std::function and the function pointer fields of Case.
void allocateSink()
{
    s_pSink = ::operator new(24);
}

void releaseSink()
{
    ::operator delete(s_pSink);
}

// Memory from the aligned operator new must go back through the aligned delete with the same
// alignment, here 64.
void releaseAlignedSink()
{
    ::operator delete(s_pSink, std::align_val_t{64});
}

void mallocSink()
{
    s_pSink = std::malloc(24);
}

void freeSink()
{
    std::free(s_pSink);
}

std::mutex s_mutex;
std::recursive_mutex s_recursiveMutex;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's builds keep its own lock interceptor: standard locks pass there unguarded.
constexpr const char* kStandardLock = nullptr;
#else
// The name expected for both standard lock cases. Where it is null instead, expectFirstFaults()
// demands that nothing is reported.
constexpr const char* kStandardLock = "pthread_mutex_lock";
#endif

void unlockMutex()
{
    s_mutex.unlock();
}

// Runs the call inside a scope and answers the first guarded call it made.
const char* firstFault(const std::function<void()>& call)
{
    // The catcher is set up before the scope and outlives it, so a guarded call is recorded and
    // the process goes on. The name is returned after the catcher is gone, so guard() must be
    // given strings that live on, such as literals.
    RealTimeScope::FaultCatcher catcher;
    {
        RealTimeScope scope;
        call();
    }
    return catcher.getFirstCall();
}

void expectFirstFaults(std::span<const Case> cases)
{
    for (const Case& c : cases)
    {
        // Adds the entry's name to any failure below, since all entries fail on the same lines.
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const char* first = firstFault(c.call);
        // The message is only built when the check fails, and then first is not null.
        if (c.expected == nullptr)
            EXPECT_EQ(first, nullptr) << first;
        else
            EXPECT_STREQ(first, c.expected);
        // Runs even after a failed expectation, so one bad entry does not leave its memory or lock
        // to the next.
        if (c.after)
            c.after();
    }
}

} // namespace

TEST(RealTimeScope, CatchesEveryCallThatMayBlockAndLetsTheOthersPass)
{
    QV::GP::CriticalSection lock;
    ASSERT_TRUE(lock.init());
    ReadWriteLock readWrite;
    QV::GP::HEvent event;
    ASSERT_TRUE(event.create(false));
    testsupport::TempDir folder;
    // The file is never created: the attempt to open it is enough to be reported.
    const QV::GP::FileName file((folder / "take.bin").string());
    QV::GP::FileStorage storage;
    // Static so that the placement case can use it without a capture.
    alignas(64) static char buffer[64];

    // The plain, array, aligned and nothrow forms of new are all reported as "operator new". What
    // counts for the others is whether the call may block: waiting 1 on the event is reported
    // while polling it with 0 is not, and a lock is reported where a try-lock passes. Deleting
    // null releases nothing and placement new allocates nothing, so both pass.
    const Case cases[] = {
        {"allocation", [] { s_pSink = ::operator new(24); }, "operator new", nullptr, releaseSink},
        {"array allocation", [] { s_pSink = ::operator new[](24); }, "operator new", nullptr,
         [] { ::operator delete[](s_pSink); }},
        {"aligned allocation", [] { s_pSink = ::operator new(24, std::align_val_t{64}); }, "operator new", nullptr,
         releaseAlignedSink},
        {"nothrow allocation", [] { s_pSink = ::operator new(24, std::nothrow); }, "operator new", nullptr, releaseSink},
        {"release", [] { releaseSink(); }, "operator delete", allocateSink, nullptr},
        {"lock wait", [&] { lock.enter(); }, "CriticalSection::enter", nullptr, nullptr},
        {"read section", [&] { readWrite.enterCriticalSection(ReadWriteLock::eRead); },
         "ReadWriteLock::enterCriticalSection", nullptr, nullptr},
        {"event wait", [&] { event.wait(1); }, "HEvent::wait", nullptr, nullptr},
        {"log write", [] { Log::log(Log::eError, String()); }, "Log::log", nullptr, nullptr},
        {"file open", [&] { storage.open(file, QV::GP::IStorage::eAccessRead); }, "FileStorage::open", nullptr, nullptr},
        {"standard mutex lock", [] { s_mutex.lock(); }, kStandardLock, nullptr, unlockMutex},
        {"scoped standard lock", [] { std::lock_guard hold(s_recursiveMutex); }, kStandardLock, nullptr, nullptr},
        {"try-lock", [&] { lock.tryEnter(); }, nullptr, nullptr, nullptr},
        {"standard try-lock", [] { (void)s_mutex.try_lock(); }, nullptr, nullptr, unlockMutex},
        {"event poll", [&] { event.wait(0); }, nullptr, nullptr, nullptr},
        {"release of nothing", [] { ::operator delete(nullptr); }, nullptr, nullptr, nullptr},
        {"placement", [] { s_pSink = new (buffer) int(3); }, nullptr, nullptr, nullptr},
    };
    // The entries run in order and some keep what they entered. The lock wait case leaves lock
    // held, so the later try-lock enters it a second time from the same thread, and two leaves are
    // needed below.
    expectFirstFaults(cases);
    // Leave what the cases entered (the try-lock too), outside any scope.
    lock.leave();
    lock.leave();
    readWrite.leaveCriticalSection(ReadWriteLock::eRead);
    event.destroy();
    lock.deInit();
}

// The allocations the engine's C libraries make: seen through the sanitizer runtime, so the
// test builds catch them.
TEST(RealTimeScope, CatchesCAllocationsAndReleases)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "C allocations are seen through the sanitizer runtime";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's allocator calls the hooks for fewer calls (none for aligned_alloc); "
                    "the AddressSanitizer build checks C allocations";
#endif
    // The catcher first: a call guarded in every build reaches it.
    ASSERT_STREQ(firstFault(allocateSink), "operator new");
    releaseSink();
    // An empty call must report nothing. This shows that opening and closing the scope makes no C
    // allocation that would be blamed on the cases below.
    ASSERT_EQ(firstFault([] {}), nullptr);

    // The allocating entries, strdup() included, are expected under the one name "malloc". The
    // realloc entry starts from a 24 byte block made outside the scope and grows it to 4096; it
    // may also release the old block, but only the first report is compared.
    const Case cases[] = {
        {"malloc", mallocSink, "malloc", nullptr, freeSink},
        {"calloc", [] { s_pSink = std::calloc(3, 8); }, "malloc", nullptr, freeSink},
        {"realloc", [] { s_pSink = std::realloc(s_pSink, 4096); }, "malloc", mallocSink, freeSink},
        {"aligned_alloc", [] { s_pSink = std::aligned_alloc(64, 64); }, "malloc", nullptr, freeSink},
        {"allocation inside the C library", [] { s_pSink = strdup("deck"); }, "malloc", nullptr, freeSink},
        {"free", freeSink, "free", mallocSink, nullptr},
        {"free of nothing", [] { std::free(nullptr); }, nullptr, nullptr, nullptr},
    };
    expectFirstFaults(cases);
}

TEST(RealTimeScope, GuardsOnlyWhileAliveAndNests)
{
    RealTimeScope::FaultCatcher catcher;
    // A real allocation and release outside any scope, which must not be counted although a
    // catcher is in place.
    s_pSink = ::operator new(8);
    ::operator delete(s_pSink);
    RealTimeScope::guard("outside");
    EXPECT_EQ(catcher.getCount(), 0u);
    {
        RealTimeScope outer;
        {
            // The end of an inner scope must not end the outer one: the thread is still inside
            // afterwards.
            RealTimeScope inner;
        }
        EXPECT_TRUE(RealTimeScope::isInside());
        RealTimeScope::guard("inside");
    }
    EXPECT_FALSE(RealTimeScope::isInside());
    RealTimeScope::guard("outside");
    // Of the three guard() calls only the middle one ran inside a scope, so the count is 1 and the
    // name is "inside".
    EXPECT_EQ(catcher.getCount(), 1u);
    EXPECT_STREQ(catcher.getFirstCall(), "inside");
}

TEST(RealTimeScopeDeathTest, AbortsWithTheCallsNameInTestBuilds)
{
    // In this style the child process runs the test binary afresh up to the death test, which does
    // not depend on the state of other threads at a fork.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // No catcher here, so the allocation aborts. The statement runs in the child process, and the
    // text is matched against what the child writes to its error output.
    EXPECT_DEATH(
        {
            RealTimeScope scope;
            s_pSink = ::operator new(16);
        },
        "real-time fault: operator new");
}
