// A few helper threads for one long pass over the collection (reading a large list file,
// searching every track), which the calling thread joins before it goes on.
//
// The helpers are started once, by the first pass that shares its work, and then wait for the
// next pass: a search runs on every key the user types, and starting threads for each cost about
// as much as the search itself and touched fresh stack memory every time. A pass waits only for
// the helpers that joined it; one the system had not yet woken when the work ran out is not
// waited for, since it has nothing left to do.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace helperthreads
{

// Beyond four a pass gains little: the memory it walks is shared.
constexpr unsigned sc_nMaxThreads = 4;

namespace detail
{

// One pass: its batches handed out one after another by one counter, to whichever thread asks.
struct Pass
{
    void (*call)(void* work, size_t first, size_t last);
    void* work;
    size_t items;
    size_t batch;
    std::atomic<size_t> next{0};

    void take()
    {
        for (;;)
        {
            const size_t first = next.fetch_add(batch, std::memory_order_relaxed);
            if (first >= items)
                return;
            call(work, first, std::min(items, first + batch));
        }
    }
};

// Runs the pass on the calling thread and on the helpers that join it, and returns once every
// batch has returned. False, with nothing run, when there are no helpers (one core, or the
// system refused to start any) or they are on another pass (another thread's, or the one this
// call is made from): the caller then runs the pass alone.
bool share(Pass& pass);

} // namespace detail

// Calls work(first, last) for consecutive batches of `batch` items that together cover
// [0, items), each batch once. Below `minItems` every call is made on the calling thread; above,
// the calls are shared by the calling thread and up to sc_nMaxThreads - 1 helpers (as many as the
// processor has cores), in no set order. Returns once every call has returned. The helpers run
// with the scheduling of the thread that made the first shared pass.
template <class Work> void forEachBatch(size_t items, size_t minItems, size_t batch, Work&& work)
{
    using Callable = std::remove_reference_t<Work>;
    detail::Pass pass{[](void* callable, size_t first, size_t last) { (*static_cast<Callable*>(callable))(first, last); },
                      const_cast<void*>(static_cast<const void*>(std::addressof(work))), items, batch};
    if (items < minItems || !detail::share(pass))
        pass.take();
}

} // namespace helperthreads
