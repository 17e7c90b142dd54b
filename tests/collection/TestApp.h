// An application double for the collection tests: a scheduler that records the jobs it is given,
// fixed local date and time, and none of the other services.
#pragma once

#include "tests/support/AppBaseDouble.h"
#include "collection/Scheduler.h"

#include <mutex>
#include <vector>

class RecordingScheduler : public Scheduler
{
public:
    struct Job
    {
        SmartPtr<ContentEntry> entry;
        EJobType type;
        int priority;
        bool preempt;
    };

    RecordingScheduler() : Scheduler(nullptr) {}

    bool addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool preempt) override;
    void abortWorkerFunc() override {}
    void setDispatchEnabled(bool enabled) override { m_bDispatch = enabled; }
    bool isDispatchEnabled() const override { return m_bDispatch; }

    std::vector<Job> getJobs();

private:
    std::mutex m_mutex;
    std::vector<Job> m_jobs;
    bool m_bDispatch = false;
};

class TestApp : public AppBaseDouble
{
public:
    Scheduler* getScheduler() override { return &m_scheduler; }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override;
    SmartPtr<ContentListManager> getContentListManager() override;
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override;
    // 14 March 2026, 21:30:15.
    bool getLocalDate(int& day, int& month, int& year) override;
    bool getLocalTime(int& second, int& minute, int& hour) override;

    RecordingScheduler m_scheduler;
};
