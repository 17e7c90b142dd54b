// When the running program writes its lists: a quiet while after the last change, at the latest a
// while after the first unstored one, not at all while nothing is unstored, and no sooner than a
// while after a failed store; a user's edit a quiet while after it, whatever a playing deck
// measures meanwhile.
#include "app/AutoStoreClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using app::AutoStoreClock;
using namespace std::chrono_literals;

struct Step
{
    std::chrono::milliseconds at;
    std::uint64_t changes;
    std::uint64_t edits;
    bool unstored;
    bool due;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

TEST(AutoStoreClockTest, StoresAQuietWhileAfterTheLastChangeAndAtTheLatestAfterTheFirst)
{
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(AutoStoreClock::kQuiet);
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(AutoStoreClock::kLongest);
    const Case cases[] = {
        {"nothing unstored is never due", {{0ms, 0, 0, false, false}, {longest * 2, 5, 5, false, false}}},
        {"one edit: due a quiet while after it",
         {{0ms, 1, 1, true, false}, {quiet - 100ms, 1, 1, true, false}, {quiet, 1, 1, true, true}}},
        {"each further edit restarts the quiet while",
         {{0ms, 1, 1, true, false},
          {quiet - 100ms, 2, 2, true, false},
          {quiet + 100ms, 2, 2, true, false},
          {quiet * 2 - 100ms, 2, 2, true, true}}},
        {"edits that never stop: due at the latest after the longest while",
         {{0ms, 1, 1, true, false},
          {longest / 3, 2, 2, true, false},
          {longest * 2 / 3, 3, 3, true, false},
          {longest - 100ms, 4, 4, true, false},
          {longest, 5, 5, true, true}}},
        {"stored meanwhile by another path: nothing due, and a new edit starts afresh",
         {{0ms, 1, 1, true, false}, {quiet - 100ms, 1, 1, false, false}, {quiet, 2, 2, true, false}, {quiet * 2, 2, 2, true, true}}},
        {"a deck that measures all the time does not postpone an edit",
         {{0ms, 1, 0, true, false},
          {1s, 2, 0, true, false},
          {2s, 3, 1, true, false},
          {2s + quiet - 100ms, 40, 1, true, false},
          {2s + quiet, 41, 1, true, true}}},
        {"measurements alone: due a quiet while after the last, at the latest after the longest while",
         {{0ms, 1, 0, true, false}, {quiet - 100ms, 1, 0, true, false}, {quiet, 1, 0, true, true}}},
        {"measurements that never stop: due after the longest while",
         {{0ms, 1, 0, true, false},
          {quiet, 2, 0, true, false},
          {longest - 100ms, 3, 0, true, false},
          {longest, 4, 0, true, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AutoStoreClock clock;
        const auto start = AutoStoreClock::Clock::time_point() + 1h;
        for (const Step& step : c.steps)
            EXPECT_EQ(clock.tick(step.changes, step.edits, step.unstored, start + step.at), step.due) << step.at.count() << " ms";
    }
}

TEST(AutoStoreClockTest, AfterADueStoreTheNextChangeWaitsItsOwnQuietWhileAndAFailureWaitsTheLongest)
{
    AutoStoreClock clock;
    const auto t0 = AutoStoreClock::Clock::time_point() + 1h;
    EXPECT_FALSE(clock.tick(1, 1, true, t0));
    ASSERT_TRUE(clock.tick(1, 1, true, t0 + AutoStoreClock::kQuiet));
    // The store ran and failed: the list is still unstored, but nothing is due for the longest while.
    clock.failed(t0 + AutoStoreClock::kQuiet);
    EXPECT_FALSE(clock.tick(1, 1, true, t0 + AutoStoreClock::kQuiet + 1s));
    EXPECT_FALSE(clock.tick(1, 1, true, t0 + AutoStoreClock::kQuiet * 3));
    EXPECT_TRUE(clock.tick(1, 1, true, t0 + AutoStoreClock::kQuiet + AutoStoreClock::kLongest));
}

} // namespace
