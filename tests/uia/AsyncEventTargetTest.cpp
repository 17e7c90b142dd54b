/*
 * Posts events from worker threads, from the test's own thread and from inside a delivery, and
 * checks which targets hear them, in what order and on which thread. A post names its target by
 * handle and waits in plat::EventLoop until pumpUntil runs the loop on the test's thread, where
 * the recorder's onEvent notes the id. Handles must be taken after init and given back before
 * deInit, which the fixture wraps around each test.
 */
#include "uia/src/AsyncEventTarget.h"
#include "platform/events/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace QV::UIA;

namespace
{

class AsyncEventTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AsyncEventTargetImpl::init());
        AsyncEventTargetImpl::setNextHandler(
            [this](const plat::InputEvent& e)
            {
                uint32_t code, value;
                const void* marker;
                // Input that readPosted does not accept leaves the counter alone, so foreign
                // counts posted events and no others.
                if (plat::EventLoop::readPosted(e, code, value, marker))
                    ++foreign;
            });
    }
    void TearDown() override { AsyncEventTargetImpl::deInit(); }

    // Runs the loop until the condition holds or a generous bound passes.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        // A lost event therefore fails the caller's assertion after ten seconds instead of hanging
        // the run.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            plat::EventLoop::runOnce(20);
        // Asked once more, so a condition met in the last round before the bound still counts.
        return done();
    }

    int foreign = 0;
};

struct AsyncRecorder : EventTarget
{
    std::vector<uint32_t> ids;
    std::function<void(uint32_t)> action;
    bool onEvent(uint32_t id, EventData* data) override
    {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        // Noted before the action runs, so an id is already in the list while its action is still
        // at work.
        ids.push_back(id);
        if (action)
            action(id);
        return true;
    }
    // Taken at construction, so a recorder that is to receive events must be built on the thread
    // that pumps the loop.
    std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace

TEST_F(AsyncEventTargetTest, EventsFromWorkerThreadsArriveOnTheMainThreadInOrder)
{
    AsyncEventTarget<AsyncRecorder> target;
    // Ids are t * 1000 + i, so kEach must not exceed 1000 or two threads would share ids. Thread
    // 2's item 37 is 2037, which splits back into t = 2 and i = 37.
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kEach; ++i)
                    target.postEvent(uint32_t(t * 1000 + i));
            });
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(pumpUntil([&] { return target.ids.size() == kThreads * kEach; }));
    // Per thread, the ids arrive in the order they were posted.
    std::vector<int> last(kThreads, -1);
    for (uint32_t id : target.ids)
    {
        int t = int(id / 1000), i = int(id % 1000);
        // With last starting at -1, each thread must begin at 0 and go up by one; a lost, doubled
        // or swapped event breaks this. No order between threads is asked for.
        EXPECT_EQ(i, last[t] + 1);
        last[t] = i;
    }
}

TEST_F(AsyncEventTargetTest, EventForReleasedHandleIsDroppedAndHandlesAreNotReused)
{
    AsyncRecorder survivor;
    uint32_t first = AsyncEventTargetImpl::getHandle(&survivor);
    {
        AsyncEventTarget<AsyncRecorder> gone;
        EXPECT_GT(gone.getAsyncHandle(), first);
        // The loop does not run before the block ends, so this event is still queued when its
        // target is destroyed.
        gone.postEvent(7);
    }
    uint32_t later = AsyncEventTargetImpl::getHandle(&survivor);
    // The destroyed target had at least first + 1, so a greater number shows that its handle was
    // not given out again.
    EXPECT_GT(later, first + 1);
    AsyncEventTargetImpl::postEvent(first, 8);
    ASSERT_TRUE(pumpUntil([&] { return !survivor.ids.empty(); }));
    // One more round gives a wrongly kept event the chance to show up before the exact comparison.
    plat::EventLoop::runOnce(0);
    EXPECT_EQ(survivor.ids, std::vector<uint32_t>{8});
    AsyncEventTargetImpl::releaseHandle(first);
    AsyncEventTargetImpl::releaseHandle(later);
}

TEST_F(AsyncEventTargetTest, ForeignPostedEventsGoToTheNextHandler)
{
    int other = 0;
    plat::EventLoop::post(1, 2, &other);
    ASSERT_TRUE(pumpUntil([&] { return foreign == 1; }));
}

TEST_F(AsyncEventTargetTest, HandlerMayPostGetAndReleaseHandles)
{
    AsyncEventTarget<AsyncRecorder> target;
    target.action = [&](uint32_t id)
    {
        if (id == 1)
        {
            // Same thread: get, release and post from inside the delivery.
            AsyncRecorder tmp;
            uint32_t h = AsyncEventTargetImpl::getHandle(&tmp);
            AsyncEventTargetImpl::releaseHandle(h);
            target.postEvent(2);
            // Another thread that gets and releases handles while this handler waits for it.
            std::thread worker(
                []
                {
                    AsyncRecorder r;
                    AsyncEventTargetImpl::releaseHandle(AsyncEventTargetImpl::getHandle(&r));
                });
            // The join happens inside a delivery. If the delivery held a lock that getHandle or
            // releaseHandle needs on another thread, neither thread could go on.
            worker.join();
        }
    };
    target.postEvent(1);
    ASSERT_TRUE(pumpUntil([&] { return target.ids.size() == 2; }));
    EXPECT_EQ(target.ids, (std::vector<uint32_t>{1, 2}));
}

TEST_F(AsyncEventTargetTest, ReleaseOnAnotherThreadWaitsForTheDeliveryInProgress)
{
    AsyncRecorder target;
    uint32_t handle = AsyncEventTargetImpl::getHandle(&target);
    std::atomic<bool> inHandler{false}, handlerDone{false}, releasedEarly{false};
    target.action = [&](uint32_t)
    {
        inHandler = true;
        // The pause keeps the delivery open long enough for the releaser, started by inHandler, to
        // reach releaseHandle. handlerDone is set last, so a release that returns before it did
        // not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        handlerDone = true;
    };
    std::thread releaser(
        [&]
        {
            while (!inHandler)
                std::this_thread::yield();
            AsyncEventTargetImpl::releaseHandle(handle);
            releasedEarly = !handlerDone;
        });
    AsyncEventTargetImpl::postEvent(handle, 3);
    ASSERT_TRUE(pumpUntil([&] { return handlerDone.load(); }));
    releaser.join();
    EXPECT_FALSE(releasedEarly);
}
