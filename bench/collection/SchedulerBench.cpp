// The job queue at the size of a large collection (300,000 jobs, as after adding a whole library)
// against a small one (3,000): adding, handing out and removing one job must stay logarithmic,
// at most twice the small queue's cost per operation.
#include "collection/Scheduler.h"
#include "collection/ContentEntry.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

class BenchEntry : public ContentEntry
{
public:
    BenchEntry() : ContentEntry(nullptr) {}
    EContentEntryTypes getEntryType() const override { return eContentEntryTypeDir; }
    bool matchRegularExpression(const SearchExpression&) const override { return false; }
    bool serialize(QV::XML::Node&, bool, int) override { return false; }
    bool analyze(bool, volatile bool*) override { return true; }
    bool isAnalyzed() override { return true; }
    bool verify() override { return true; }
    bool isVerified() override { return true; }
    bool isReadable(bool) override { return true; }
};

// A queue of n jobs at priorities spread over 0 to 255, plus a reserve of entries not queued.
struct Queue
{
    explicit Queue(int n) : scheduler(new Scheduler(nullptr))
    {
        std::mt19937 random(7);
        for (int i = 0; i < n; ++i)
        {
            entries.push_back(new BenchEntry);
            priorities.push_back(int(random() % 256));
            scheduler->addJob(entries.back(), eJobTypeVerifying, priorities.back(), false);
        }
        for (int i = 0; i < 1024; ++i)
            spare.push_back(new BenchEntry);
        scheduler->setDispatchEnabled(true);
    }
    SmartPtr<Scheduler> scheduler;
    std::vector<SmartPtr<ContentEntry>> entries;
    std::vector<int> priorities;
    std::vector<SmartPtr<ContentEntry>> spare;
};

// One add of a job not queued yet (then taken out again outside the timing).
void BM_AddJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
    {
        const SmartPtr<ContentEntry>& entry = queue.spare[i++ % queue.spare.size()];
        queue.scheduler->addJob(entry, eJobTypeVerifying, int(i % 256), false);
        state.PauseTiming();
        queue.scheduler->removeJob(entry, eJobTypeVerifying, false);
        state.ResumeTiming();
    }
}

// One hand-out of the highest job (queued again outside the timing).
void BM_NextJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    Scheduler::Job job;
    for (auto _ : state)
    {
        queue.scheduler->getNextJob(job);
        state.PauseTiming();
        queue.scheduler->addJob(job.m_entry, job.m_eType, job.m_nPriority, false);
        state.ResumeTiming();
    }
}

// One removal of a queued job (queued again outside the timing).
void BM_RemoveJob(benchmark::State& state)
{
    Queue queue(int(state.range(0)));
    std::mt19937 random(11);
    for (auto _ : state)
    {
        const size_t i = random() % queue.entries.size();
        queue.scheduler->removeJob(queue.entries[i], eJobTypeVerifying, false);
        state.PauseTiming();
        queue.scheduler->addJob(queue.entries[i], eJobTypeVerifying, queue.priorities[i], false);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_AddJob)->Arg(3000)->Arg(300000);
BENCHMARK(BM_NextJob)->Arg(3000)->Arg(300000);
BENCHMARK(BM_RemoveJob)->Arg(3000)->Arg(300000);

} // namespace
