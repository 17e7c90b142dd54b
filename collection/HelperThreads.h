// A few short-lived threads for one long pass over the collection (reading a large list file,
// searching every track), which the calling thread joins before it goes on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace helperthreads
{

// Beyond four a pass gains little: the memory it walks is shared.
constexpr unsigned sc_nMaxThreads = 4;

// Calls work(first, last) for consecutive batches of `batch` items that together cover
// [0, items), each batch once. Below `minItems` every call is made on the calling thread; above,
// the calls are shared by the calling thread and up to sc_nMaxThreads - 1 helpers (as many as the
// processor has cores), in no set order. Returns once every call has returned. A helper the
// system refuses to start only leaves more batches to the others.
template <class Work> void forEachBatch(size_t items, size_t minItems, size_t batch, Work&& work)
{
    std::atomic<size_t> next{0};
    auto take = [&]
    {
        for (;;)
        {
            const size_t first = next.fetch_add(batch, std::memory_order_relaxed);
            if (first >= items)
                return;
            work(first, std::min(items, first + batch));
        }
    };
    const unsigned threads =
        items < minItems ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, sc_nMaxThreads);
    std::vector<std::thread> helpers;
    try
    {
        for (unsigned i = 1; i < threads; ++i)
            helpers.emplace_back(take);
    }
    catch (const std::system_error&)
    {
    }
    take();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace helperthreads
