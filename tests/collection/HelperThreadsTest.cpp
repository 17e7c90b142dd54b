// The helper threads of a long pass over the collection: every batch once, whoever runs it; the
// helpers' writes seen by the caller once the pass returns; passes started at once, or from
// inside a batch, never wait on one another.
#include "collection/HelperThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Runs one pass and checks that each item was covered once, by a batch with the right bounds.
void expectEveryBatchOnce(size_t items, size_t minItems, size_t batch)
{
    std::vector<int> seen(items, 0);
    std::atomic<bool> badBounds{false};
    helperthreads::forEachBatch(items, minItems, batch,
                                [&](size_t first, size_t last)
                                {
                                    if (first % batch != 0 || last != std::min(items, first + batch) || first >= last)
                                        badBounds = true;
                                    for (size_t i = first; i < last; ++i)
                                        ++seen[i];
                                });
    EXPECT_FALSE(badBounds) << items << " items in batches of " << batch;
    for (size_t i = 0; i < items; ++i)
        ASSERT_EQ(seen[i], 1) << "item " << i << " of " << items << " in batches of " << batch;
}

// Waits, up to a generous bound so that a fault shows as a failure and not a hang.
template <class Condition> bool waitFor(std::mutex& lock, std::condition_variable& changed, Condition condition)
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), condition);
}

TEST(HelperThreads, CoversEveryItemOnceInBatches)
{
    struct Case
    {
        size_t items, minItems, batch;
    };
    const Case cases[] = {
        {0, 0, 4},          // nothing to do
        {3, 0, 8},          // fewer items than one batch
        {1000, 10000, 64},  // below the threshold: the calling thread alone
        {100000, 0, 4096},  // shared, the last batch short
        {65536, 0, 4096},   // shared, whole batches
        {50, 0, 1},         // a batch per item
    };
    for (const Case& c : cases)
        expectEveryBatchOnce(c.items, c.minItems, c.batch);
    // The same helpers serve pass after pass.
    for (int round = 0; round < 200; ++round)
        expectEveryBatchOnce(20000 + static_cast<size_t>(round), 0, 512);
}

TEST(HelperThreads, HelpersTakeBatchesOfALargePass)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: every pass runs on the calling thread";
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable changed;
    bool helped = false;
    // A batch the caller takes holds on until a helper has taken another.
    helperthreads::forEachBatch(64, 0, 1,
                                [&](size_t, size_t)
                                {
                                    if (std::this_thread::get_id() == caller)
                                    {
                                        waitFor(lock, changed, [&] { return helped; });
                                        return;
                                    }
                                    {
                                        std::lock_guard guard(lock);
                                        helped = true;
                                    }
                                    changed.notify_all();
                                });
    EXPECT_TRUE(helped);
}

TEST(HelperThreads, PassesAtOnceAndFromInsideABatchRunAlone)
{
    // A pass whose batch stays in progress holds the helpers; passes started meanwhile, from
    // other threads and from inside that batch, finish on their own.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::thread holder(
        [&]
        {
            helperthreads::forEachBatch(8, 0, 1,
                                        [&](size_t first, size_t)
                                        {
                                            if (first != 0)
                                                return;
                                            expectEveryBatchOnce(30000, 0, 1024);
                                            {
                                                std::lock_guard guard(lock);
                                                holding = true;
                                            }
                                            changed.notify_all();
                                            waitFor(lock, changed, [&] { return release; });
                                        });
        });
    ASSERT_TRUE(waitFor(lock, changed, [&] { return holding; }));
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back(
            []
            {
                for (int round = 0; round < 20; ++round)
                    expectEveryBatchOnce(30000, 0, 1024);
            });
    for (std::thread& other : others)
        other.join();
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    holder.join();
    // The helpers are free again afterwards.
    expectEveryBatchOnce(100000, 0, 4096);
}

} // namespace
