// The queue of background work on collection entries, as the collection model and the lists
// use it: they queue jobs and never wait for them.
#pragma once

#include "collection/ContentEntrySink.h"

// The kinds of background job on an entry.
enum EJobType : std::int32_t
{
    eJobTypeVerifying = 0,
    eJobTypeReadingTag = 1,
    eJobTypeWritingTag = 2,
    eJobTypeAnalyzing = 3,
    eJobTypeDeterminingTime = 4,
};

// Any thread may queue; the application's background thread runs the jobs. The job queue itself
// implements this interface.
class Scheduler : public RefCount, public ContentEntrySink
{
public:
    // A negative priority selects the kind's default. Jobs are unique per entry and kind; with
    // preempt, a running job whose priority is lower by more than 40 is aborted. Always true.
    virtual bool addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool preempt) = 0;
    // Makes the worker return soon by aborting its current job.
    virtual void abortWorkerFunc() = 0;
    // The switch for handing out jobs: off until the collection has loaded, and off for the
    // length of a synchronous list load.
    virtual void setDispatchEnabled(bool enabled) = 0;
    virtual bool isDispatchEnabled() const = 0;
};
