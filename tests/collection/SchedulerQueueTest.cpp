// The scheduler's job queue against a plain model of it: long random runs of adds, priority
// raises, removals, hand-outs that pass over some jobs, removals by predicate and by priority,
// enough to grow and shrink the table and to sweep dead places out of the order many times.
#include "collection/ContentEntry.h"
#include "collection/SchedulerQueue.h"
#include "tests/support/InertContentEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

// The queue as the scheduler's rules state it: one job per (entry, kind); the order is by
// priority, highest first, then by when the job last entered its priority.
struct QueueModelJob
{
    // Held as a bare pointer; the test's own list of entries keeps the object alive for as long as
    // the model names it.
    ContentEntry* entry;
    int32_t type;
    int32_t priority;
    // Clock value taken when the job was added or last raised. No two jobs share one, so two jobs
    // of equal priority still have a definite order.
    uint64_t entered;
};

// Keeps the jobs unsorted, finds them by linear search and sorts a copy when an order is wanted.
// It has no table and no dead places, so it cannot go wrong in the same way as the queue it
// checks.
class QueueModel
{
public:
    // Only a strictly higher priority touches a job that is already there. A job at 49 added again
    // at 99 goes behind those already at 99; adding it once more at 99 or at 49 leaves both its
    // priority and its place.
    void add(ContentEntry* entry, int32_t type, int32_t priority)
    {
        auto it = find(entry, type);
        if (it == m_jobs.end())
            m_jobs.push_back({entry, type, priority, m_clock++});
        else if (priority > it->priority)
            *it = {entry, type, priority, m_clock++};
    }
    bool remove(ContentEntry* entry, int32_t type)
    {
        auto it = find(entry, type);
        if (it == m_jobs.end())
            return false;
        m_jobs.erase(it);
        return true;
    }
    bool contains(ContentEntry* entry, int32_t type) { return find(entry, type) != m_jobs.end(); }
    std::vector<QueueModelJob> ordered() const
    {
        std::vector<QueueModelJob> jobs = m_jobs;
        // std::sort is not stable, but the comparison never ties between two different jobs, so
        // the result is fully determined.
        std::sort(jobs.begin(), jobs.end(),
                  [](const QueueModelJob& a, const QueueModelJob& b)
                  { return a.priority != b.priority ? a.priority > b.priority : a.entered < b.entered; });
        return jobs;
    }
    std::vector<QueueModelJob> m_jobs;

private:
    std::vector<QueueModelJob>::iterator find(ContentEntry* entry, int32_t type)
    {
        return std::find_if(m_jobs.begin(), m_jobs.end(),
                            [&](const QueueModelJob& job) { return job.entry == entry && job.type == type; });
    }
    uint64_t m_clock = 0;
};

TEST(SchedulerQueueTest, RandomRunsKeepTheModelsJobsAndOrder)
{
    // 400 entries times 5 kinds give 2000 possible jobs, few enough for 20000 steps to hit the
    // same job many times and so exercise raises and successful removals.
    std::vector<SmartPtr<ContentEntry>> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back(new testsupport::InertContentEntry);
    // Fixed seeds make a failing run repeat with the same steps.
    for (unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        SchedulerQueue queue;
        QueueModel model;
        auto pick = [&] { return entries[random() % entries.size()]; };
        for (int step = 0; step < 20000; ++step)
        {
            // Out of 100 steps about 45 add, 35 remove one job, 15 hand out, 3 remove a whole
            // kind, 1 cuts by priority and 1 only asks.
            const unsigned op = random() % 100;
            // Few priorities, so that each level gathers many dead places between sweeps.
            const int32_t priority = int32_t(random() % 6) * 50 - 1;
            const int32_t type = int32_t(random() % 5);
            if (op < 45)
            {
                SmartPtr<ContentEntry> entry = pick();
                queue.add(entry, type, priority);
                model.add(entry.get(), type, priority);
            }
            else if (op < 80)
            {
                SmartPtr<ContentEntry> entry = pick();
                // The assertion evaluates each argument once, so this one line removes the job
                // from both sides and compares what they report.
                ASSERT_EQ(queue.remove(entry.get(), type), model.remove(entry.get(), type));
            }
            else if (op < 95)
            {
                // Hand-out that passes over the jobs of one kind (as a tag write waits for its file).
                const int32_t waiting = int32_t(random() % 5);
                ContentEntry* taken = nullptr;
                int32_t takenType = -1;
                int32_t takenPriority = 0;
                const bool any = queue.takeFirst(
                    [&](const SmartPtr<ContentEntry>& entry, int32_t kind, int32_t level)
                    {
                        // Returning false leaves the job queued and moves on to the next;
                        // returning true takes it out.
                        if (kind == waiting)
                            return false;
                        taken = entry.get();
                        takenType = kind;
                        takenPriority = level;
                        return true;
                    });
                // Sorted before the model drops the job, so the first job of another kind in this
                // order is the one the queue had to give.
                const std::vector<QueueModelJob> order = model.ordered();
                auto expected = std::find_if(order.begin(), order.end(),
                                             [&](const QueueModelJob& job) { return job.type != waiting; });
                ASSERT_EQ(any, expected != order.end());
                if (any)
                {
                    ASSERT_EQ(taken, expected->entry);
                    ASSERT_EQ(takenType, expected->type);
                    ASSERT_EQ(takenPriority, expected->priority);
                    model.remove(taken, takenType);
                }
            }
            else if (op < 98)
            {
                const int32_t kind = int32_t(random() % 5);
                queue.removeIf([&](const SmartPtr<ContentEntry>&, int32_t t) { return t == kind; });
                std::erase_if(model.m_jobs, [&](const QueueModelJob& job) { return job.type == kind; });
            }
            else if (op < 99)
            {
                // Jobs at exactly this priority stay. With -1, the lowest level drawn, nothing
                // goes; with 249 only the top level is left.
                queue.removeBelow(priority);
                std::erase_if(model.m_jobs, [&](const QueueModelJob& job) { return job.priority < priority; });
            }
            else
            {
                SmartPtr<ContentEntry> entry = pick();
                ASSERT_EQ(queue.contains(entry.get(), type), model.contains(entry.get(), type));
            }
            // Compared after each step, so a lost or doubled job shows up where it happens and not
            // only when the queue is drained.
            ASSERT_EQ(queue.size(), model.m_jobs.size()) << "step " << step;
        }
        // Drained in the model's order.
        for (const QueueModelJob& job : model.ordered())
        {
            ContentEntry* taken = nullptr;
            // Takes whatever is offered first: the assignment stores the entry and its non-null
            // value accepts the job.
            ASSERT_TRUE(queue.takeFirst([&](const SmartPtr<ContentEntry>& entry, int32_t, int32_t)
                                        { return (taken = entry.get()) != nullptr; }));
            ASSERT_EQ(taken, job.entry);
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(SchedulerQueueTest, TheQueueHoldsOneReferencePerJobAndReleasesIt)
{
    SmartPtr<ContentEntry> entry = new testsupport::InertContentEntry;
    // Measured rather than assumed, so the checks below count only the queue's own references.
    const int alone = entry->getRefCount();
    {
        SchedulerQueue queue;
        queue.add(entry, 0, 10);
        queue.add(entry, 1, 10);
        queue.add(entry, 1, 20); // a raise keeps the one reference
        // Three adds but two jobs, kinds 0 and 1, hence two references.
        EXPECT_EQ(entry->getRefCount(), alone + 2);
        EXPECT_TRUE(queue.remove(entry.get(), 0));
        EXPECT_EQ(entry->getRefCount(), alone + 1);
        queue.add(entry, 2, 5);
        // Drops kind 2 at 5 and keeps kind 1 at 20.
        queue.removeBelow(6);
        EXPECT_EQ(entry->getRefCount(), alone + 1);
        queue.takeFirst([](const SmartPtr<ContentEntry>&, int32_t, int32_t) { return true; });
        EXPECT_EQ(entry->getRefCount(), alone);
        // Left in the queue on purpose, so that the destructor has a reference to give back.
        queue.add(entry, 3, 1);
    }
    EXPECT_EQ(entry->getRefCount(), alone) << "the queue's last job goes with it";
}

} // namespace
