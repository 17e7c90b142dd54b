// The job queue at the size of a large collection (300,000 jobs, as after adding a whole library)
// against a small one (3,000): adding, handing out and removing one job must stay logarithmic,
// at most twice the small queue's cost per operation. The smoke run (DISQORA_BENCH_SMOKE) queues
// 1,500 and 15,000 jobs: still more than a batch.
#include "bench/support/BenchSupport.h"
#include "collection/Scheduler.h"
#include "collection/ContentEntry.h"
#include "tests/support/InertContentEntry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

namespace
{

// A queue of n jobs at priorities spread over 0 to 255, plus a reserve of entries not queued.
struct Queue
{
    explicit Queue(int n) : scheduler(new Scheduler(nullptr))
    {
        std::mt19937 random(7);
        for (int i = 0; i < n; ++i)
        {
            entries.push_back(new testsupport::InertContentEntry);
            priorities.push_back(int(random() % 256));
            scheduler->addJob(entries.back(), eJobTypeVerifying, priorities.back(), false);
        }
        for (size_t i = 0; i < 1024; ++i)
            spare.push_back(new testsupport::InertContentEntry);
        scheduler->setDispatchEnabled(true);
    }
    SmartPtr<Scheduler> scheduler;
    std::vector<SmartPtr<ContentEntry>> entries;
    std::vector<int> priorities;
    std::vector<SmartPtr<ContentEntry>> spare;
};

// Operations are timed in batches of kBatch, and the queue is put back between batches: timing
// each operation alone (pausing the clock around the repair) costs microseconds, far more than
// the operation, and would hide its cost. The reported time is that of a batch, in microseconds:
// the same figure in nanoseconds per operation. It is the thread's processor time, so that time
// spent waiting for a busy machine's processors is not counted.
constexpr size_t kBatch = 1000;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Batch, class Repair> void timeBatches(benchmark::State& state, Batch batch, Repair repair)
{
    for (auto _ : state)
    {
        const double start = threadSeconds();
        batch();
        state.SetIterationTime(threadSeconds() - start);
        repair();
    }
}

// Adds of jobs not queued yet (taken out again between batches).
void BM_AddJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    timeBatches(
        state,
        [&]
        {
            for (size_t i = 0; i < kBatch; ++i)
                queue.scheduler->addJob(queue.spare[i], eJobTypeVerifying, int(i % 256), false);
        },
        [&]
        {
            for (size_t i = 0; i < kBatch; ++i)
                queue.scheduler->removeJob(queue.spare[i], eJobTypeVerifying, false);
        });
}

// Hand-outs of the highest job (queued again between batches).
void BM_NextJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    std::vector<Scheduler::Job> taken(kBatch);
    timeBatches(
        state,
        [&]
        {
            for (Scheduler::Job& job : taken)
                queue.scheduler->getNextJob(job);
        },
        [&]
        {
            for (const Scheduler::Job& job : taken)
                queue.scheduler->addJob(job.m_entry, job.m_eType, job.m_nPriority, false);
        });
}

// Removals of queued jobs picked at random, each once per batch (queued again between batches).
void BM_RemoveJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    std::vector<size_t> order(queue.entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    size_t next = 0;
    std::vector<size_t> picked(kBatch);
    timeBatches(
        state,
        [&]
        {
            for (size_t& i : picked)
            {
                i = order[next++ % order.size()];
                queue.scheduler->removeJob(queue.entries[i], eJobTypeVerifying, false);
            }
        },
        [&]
        {
            for (size_t i : picked)
                queue.scheduler->addJob(queue.entries[i], eJobTypeVerifying, queue.priorities[i], false);
        });
}

const int kSmallQueue = benchsupport::smokeRun() ? 1500 : 3000;
const int kLargeQueue = benchsupport::smokeRun() ? 15000 : 300000;

BENCHMARK(BM_AddJob)->Arg(kSmallQueue)->Arg(kLargeQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextJob)->Arg(kSmallQueue)->Arg(kLargeQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveJob)->Arg(kSmallQueue)->Arg(kLargeQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
