// Latency from a post on a worker thread to the delivery on the main thread.
#include "platform/events/EventLoop.h"
#include "uia/src/AsyncEventTarget.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace QV::UIA;

namespace
{
// Measures one post at a time between two threads. The main thread raises a request counter, the
// worker notes the time and posts, and the main thread runs the event loop until the receiver has
// counted the delivery. The atomics carry this handshake.
struct Receiver : EventTarget
{
    std::atomic<int> received{0};
    bool onEvent(uint32_t, EventData*) override
    {
        ++received;
        return true;
    }
};
} // namespace

static void BM_PostFromWorkerToMainThread(benchmark::State& state)
{
    if (!AsyncEventTargetImpl::init())
    {
        state.SkipWithError("event loop did not start");
        return;
    }
    {
        AsyncEventTarget<Receiver> target;
        std::atomic<int> requested{0};
        std::atomic<bool> stop{false};
        std::atomic<int64_t> postedAt{0};
        std::thread worker(
            [&]
            {
                int done = 0;
                while (!stop)
                {
                    if (requested.load() == done)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    ++done;
                    // Stamped before the post, so the cost of posting counts, but the worker's
                    // wait for the request does not.
                    postedAt = std::chrono::steady_clock::now().time_since_epoch().count();
                    target.postEvent(1);
                }
            });
        int expected = 0;
        for (auto _ : state)
        {
            ++expected;
            requested = expected;
            while (target.received.load() < expected)
                plat::EventLoop::runOnce(1);
            auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            // No new request goes out before the delivery is counted, so postedAt still belongs to
            // this post.
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::duration(now - postedAt)).count());
        }
        // The worker uses the target and the atomics by reference, so it must end before this
        // scope destroys them.
        stop = true;
        worker.join();
    }
    AsyncEventTargetImpl::deInit();
}
BENCHMARK(BM_PostFromWorkerToMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);
