// The quit's watchdog with short bounds and an end the test records: a shutdown that never reaches
// its stores, or never ends them, gets them made by the watchdog and then ends; one that stores and
// then hangs ends a while later, with the status of a quit that stored; one that ends in time, or
// a watchdog never armed, ends nothing.
#include "app/QuitWatchdog.h"

#include "tests/support/WaitFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

struct Ends
{
    std::mutex lock;
    std::string reason;
    int status = -1;
    int count = 0;
    std::string get()
    {
        std::lock_guard guard(lock);
        return reason;
    }
};

// Waits until the watchdog ended the "process", at most a few seconds of the ordinary build.
bool ended(const std::shared_ptr<Ends>& ends)
{
    const auto limit = std::chrono::steady_clock::now() + 10s * testsupport::kSlowBuildFactor;
    while (std::chrono::steady_clock::now() < limit)
    {
        if (!ends->get().empty())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

app::QuitWatchdog::End recorder(const std::shared_ptr<Ends>& ends)
{
    return [ends](const std::string& reason, int status)
    {
        std::lock_guard guard(ends->lock);
        ends->reason = reason;
        ends->status = status;
        ++ends->count;
    };
}

TEST(QuitWatchdogTest, AShutdownThatNeverReachesItsStoresIsStoredByTheWatchdogAndEnded)
{
    auto ends = std::make_shared<Ends>();
    auto stored = std::make_shared<std::atomic<bool>>(false);
    app::QuitWatchdog watchdog(recorder(ends), 50ms, 50ms);
    watchdog.arm();
    watchdog.begin([stored] { *stored = true; });
    ASSERT_TRUE(ended(ends));
    EXPECT_TRUE(*stored) << "ended before storing";
    EXPECT_NE(ends->get().find("stored what it could"), std::string::npos) << ends->get();
    EXPECT_EQ(ends->status, 1);
}

TEST(QuitWatchdogTest, StoresThatNeverEndAreMadeByTheWatchdogAndEnded)
{
    auto ends = std::make_shared<Ends>();
    auto stored = std::make_shared<std::atomic<bool>>(false);
    app::QuitWatchdog watchdog(recorder(ends), 10min, 10min, 50ms);
    watchdog.arm();
    watchdog.begin([stored] { *stored = true; });
    // The shutdown's stores began and then wait on something that never comes.
    watchdog.storesBegun();
    ASSERT_TRUE(ended(ends));
    EXPECT_TRUE(*stored) << "ended before storing";
    EXPECT_NE(ends->get().find("stored what it could"), std::string::npos) << ends->get();
    EXPECT_EQ(ends->status, 1);
}

TEST(QuitWatchdogTest, AShutdownThatStoredAndThenHangsIsEndedAWhileLater)
{
    auto ends = std::make_shared<Ends>();
    app::QuitWatchdog watchdog(recorder(ends), 10min, 50ms);
    watchdog.arm();
    watchdog.begin([] { ADD_FAILURE() << "the shutdown stored by itself"; });
    watchdog.storesBegun();
    watchdog.storesDone();
    ASSERT_TRUE(ended(ends));
    EXPECT_NE(ends->get().find("after storing everything"), std::string::npos) << ends->get();
    EXPECT_EQ(ends->status, 0) << "everything was stored";
}

TEST(QuitWatchdogTest, AShutdownThatEndsInTimeOrAWatchdogNeverArmedEndsNothing)
{
    auto ends = std::make_shared<Ends>();
    {
        // Stores that take longer than the start bound are waited for: only their start is bounded.
        app::QuitWatchdog watchdog(recorder(ends), 20ms, 10min);
        watchdog.arm();
        watchdog.begin([] { ADD_FAILURE() << "stored although the shutdown's stores ran"; });
        watchdog.storesBegun();
        std::this_thread::sleep_for(100ms);
        watchdog.storesDone();
    }
    {
        app::QuitWatchdog unarmed(recorder(ends), 1ms, 1ms);
        unarmed.begin({});
        unarmed.storesDone();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(ends->count, 0) << ends->get();
}

} // namespace
