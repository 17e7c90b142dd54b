/*
 * Runs queued jobs one after another in passes. Callers put jobs into m_queue; workerFunc takes
 * the first doable one, publishes it through m_pCurrentJob, executes it and then finishes with it,
 * drops it or queues it again. An abort is a flag that the worker tests between steps, so a caller
 * that needs the real end waits for endPass, which lowers the flag and raises the pass count.
 * Progress travels back from the entries through onProgress to the indicator, which has a mutex of
 * its own.
 */
#include "collection/Scheduler.h"

#include "app/api/IAppBase.h"
#include "app/api/ProgressIndicator.h"
#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ReadJournal.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <chrono>
#include <optional>

namespace
{

// The difference must exceed this. By the default priorities a check (250) interrupts a tag read
// (100), but not a play-time job (220), because 30 is within the margin.
constexpr int kPreemptMargin = 40;
constexpr int kPollMS = 10;

class WriteSection
{
public:
    explicit WriteSection(ReadWriteLock& lock) : m_lock(lock) { m_lock.enterCriticalSection(ReadWriteLock::eWrite); }
    ~WriteSection() { m_lock.leaveCriticalSection(ReadWriteLock::eWrite); }

private:
    ReadWriteLock& m_lock;
};

class ReadSection
{
public:
    explicit ReadSection(ReadWriteLock& lock) : m_lock(lock) { m_lock.enterCriticalSection(ReadWriteLock::eRead); }
    ~ReadSection() { m_lock.leaveCriticalSection(ReadWriteLock::eRead); }

private:
    ReadWriteLock& m_lock;
};

class Section
{
public:
    explicit Section(QV::GP::CriticalSection& cs) : m_cs(cs) { m_cs.enter(); }
    ~Section() { m_cs.leave(); }

private:
    QV::GP::CriticalSection& m_cs;
};

void trace(const char* prefix, const String& label)
{
    Log::log(Log::eTrace, String(prefix) + label);
}

} // namespace

Scheduler::Scheduler(IAppBase* app) : m_pApp(app)
{
    // Comes before the registration, because onProgress enters this section as soon as an
    // indicator is set.
    m_csCurrentJob.init();
    ContentEntry::addCallbackSink(this);
}

Scheduler::~Scheduler()
{
    // Unregistered first: onProgress uses m_csCurrentJob, which is taken down below.
    ContentEntry::removeCallbackSink(this);
    {
        WriteSection lock(m_rwJobs);
        m_queue.clear();
    }
    m_csCurrentJob.deInit();
}

int Scheduler::getDefaultPriority(EJobType type)
{
    switch (type)
    {
    case eJobTypeVerifying:
        return 250;
    case eJobTypeReadingTag:
    case eJobTypeWritingTag:
        return 100;
    case eJobTypeAnalyzing:
        return 1;
    case eJobTypeDeterminingTime:
        return 220;
    }
    // addJob reads a negative answer as "no default" and then keeps the caller's priority.
    return -1;
}

String Scheduler::getJobTypeLabel(EJobType type)
{
    switch (type)
    {
    case eJobTypeVerifying:
        return String("Verifying");
    case eJobTypeReadingTag:
        return String("Reading Tag");
    case eJobTypeWritingTag:
        return String("Writing Tag");
    case eJobTypeAnalyzing:
        return String("Analyzing");
    case eJobTypeDeterminingTime:
        return String("Determining Time");
    }
    return String();
}

bool Scheduler::isRunning(ContentEntry* entry, EJobType type) const
{
    return m_pCurrentJob && m_pCurrentJob->m_eType == type && m_pCurrentJob->m_entry.get() == entry;
}

bool Scheduler::isOnWorkerThread() const
{
    // Until the first pass has stored an id, the default value equals no running thread's id, so
    // the answer is false.
    return m_workerThread.load() == std::this_thread::get_id();
}

bool Scheduler::addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool preempt)
{
    // A priority of -1 for an analysis becomes 1; for a kind without a default the negative value
    // is queued as it is.
    if (priority < 0)
        priority = getDefaultPriority(type) < 0 ? priority : getDefaultPriority(type);
    {
        Section running(m_csCurrentJob);
        // A job that is running already is not queued a second time; the call still reports
        // success.
        if (isRunning(entry.get(), type))
            return true;
    }
    WriteSection lock(m_rwJobs);
    m_queue.add(entry, type, priority);
    if (preempt)
    {
        Section running(m_csCurrentJob);
        // Widened to 64 bits because the difference of two 32-bit priorities can overflow. The
        // abort must not wait here: both locks are held, and the worker needs them to withdraw its
        // current job and to queue it again.
        if (m_pCurrentJob && int64_t(priority) - int64_t(m_pCurrentJob->m_nPriority) > kPreemptMargin)
            abortCurrentJob(false, false);
    }
    return true;
}

bool Scheduler::findJob(SmartPtr<ContentEntry> entry, EJobType type)
{
    ReadSection lock(m_rwJobs);
    return m_queue.contains(entry.get(), type);
}

void Scheduler::removeJob(SmartPtr<ContentEntry> entry, EJobType type, bool wait)
{
    {
        WriteSection lock(m_rwJobs);
        m_queue.remove(entry.get(), type);
    }
    bool running;
    {
        Section section(m_csCurrentJob);
        running = isRunning(entry.get(), type);
    }
    // The wait happens with both locks released, since the worker needs m_csCurrentJob, and for a
    // requeue m_rwJobs, before its pass can end.
    if (running)
        abortCurrentJob(true, wait);
}

void Scheduler::removeJobs(EJobType type, bool wait)
{
    {
        WriteSection lock(m_rwJobs);
        m_queue.removeIf([type](const SmartPtr<ContentEntry>&, int32_t kind) { return kind == type; });
    }
    bool running;
    {
        Section section(m_csCurrentJob);
        running = m_pCurrentJob && m_pCurrentJob->m_eType == type;
    }
    if (running)
        abortCurrentJob(true, wait);
}

void Scheduler::removeJobs(const QV::GP::FileName& file, bool wait)
{
    {
        WriteSection lock(m_rwJobs);
        m_queue.removeIf(
            [&file](const SmartPtr<ContentEntry>& entry, int32_t)
            {
                // Only track entries are compared by file; an entry for which fromEntry gives null
                // stays in the queue.
                const ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry);
                return track && track->getFileName() == file;
            });
    }
    bool running;
    {
        Section section(m_csCurrentJob);
        const ContentEntryTrack* track = m_pCurrentJob ? ContentEntryTrack::fromEntry(m_pCurrentJob->m_entry) : nullptr;
        running = track && track->getFileName() == file;
    }
    if (running)
        abortCurrentJob(true, wait);
}

void Scheduler::abortCurrentJob(bool drop, bool wait)
{
    if (wait && isOnWorkerThread())
    {
        // Waiting here would wait for this very pass.
        Log::log(Log::eWarning, String("Scheduler: an abort on the background thread cannot wait for its own pass."));
        wait = false;
    }
    uint64_t seen;
    {
        std::lock_guard lock(m_passMutex);
        seen = m_nPassCount;
    }
    // Stored before the abort flag: the worker reads it once it has seen the abort, and in the
    // other order it could still find the old choice.
    m_bDropAborted.store(drop);
    m_bAbort.store(true);
    if (!wait)
        return;
    std::unique_lock lock(m_passMutex);
    // The predicate covers spurious wake-ups and a pass that ended before this wait began. With 7
    // seen above, a count of 8 or more lets the caller go on.
    m_passEnded.wait(lock, [&] { return m_nPassCount != seen; });
}

void Scheduler::clear()
{
    if (isOnWorkerThread())
    {
        Log::log(Log::eWarning, String("Scheduler: clear refused on the background thread."));
        return;
    }
    bool running;
    {
        Section section(m_csCurrentJob);
        running = m_pCurrentJob != nullptr;
    }
    if (running)
    {
        // No drop is needed: the worker queues the aborted job again before endPass lowers the
        // flag, so the job is in the queue by the time it is emptied below.
        abortCurrentJob(false, false);
        while (getAbort())
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMS));
    }
    WriteSection lock(m_rwJobs);
    m_queue.clear();
}

// Waits by polling until nothing is queued or running. The queue only drains while dispatch is
// enabled and the worker keeps making passes; otherwise the stall limit is what ends the wait.
bool Scheduler::flush(int lowestKept, std::chrono::milliseconds stall)
{
    if (isOnWorkerThread())
    {
        Log::log(Log::eWarning, String("Scheduler: flush refused on the background thread."));
        return false;
    }
    {
        Section section(m_csCurrentJob);
        // The running job is no longer in the queue, so removeBelow cannot reach it; it is aborted
        // and dropped separately.
        if (m_pCurrentJob && m_pCurrentJob->m_nPriority < lowestKept)
            abortCurrentJob(true, false);
    }
    {
        WriteSection lock(m_rwJobs);
        m_queue.removeBelow(lowestKept);
        Log::logf(Log::eTrace, String("Scheduler flushes %d entries..."), static_cast<int>(m_queue.size()));
    }
    // Progress is a job beginning or ending; a flush that sees none for the stall's length ends.
    uint64_t begun = 0;
    bool running = false;
    auto since = std::chrono::steady_clock::now();
    for (;;)
    {
        // Read before m_csCurrentJob is entered, because it takes m_rwJobs, which comes first in
        // the lock order.
        const size_t queued = getQueuedJobs();
        String stuck;
        bool stalled = false;
        {
            Section section(m_csCurrentJob);
            if (!m_pCurrentJob && queued == 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            // Both values are compared: the counter shows that another job has begun even if the
            // polls saw one running each time, and the running state shows that a job has ended
            // with none after it.
            if (m_nJobsBegun != begun || (m_pCurrentJob != nullptr) != running)
            {
                begun = m_nJobsBegun;
                running = m_pCurrentJob != nullptr;
                since = now;
            }
            else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - since) > stall)
            {
                stalled = true;
                // The text is made under the lock, because m_pCurrentJob points to a local of
                // workerFunc that may be gone once the lock is released.
                if (m_pCurrentJob)
                    stuck = getJobLabel(*m_pCurrentJob);
            }
        }
        if (stalled)
        {
            const int seconds = int(std::chrono::duration_cast<std::chrono::seconds>(stall).count());
            if (stuck.isEmpty())
                Log::logf(Log::eWarning, String("Scheduler: no job ran for %d seconds; %d queued jobs are left."),
                          seconds, int(queued));
            else
                Log::logf(Log::eWarning, String("Scheduler: %ls did not end within %d seconds; it and %d queued jobs are left."),
                          stuck.getBuffer(), seconds, int(queued));
            // Does not wait, since the stuck job may never return. If it does return, the drop
            // flag keeps it from being queued again.
            abortCurrentJob(true, false);
            WriteSection lock(m_rwJobs);
            m_queue.clear();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMS));
    }
    Log::log(Log::eTrace, String("Scheduler flush done."));
    clear();
    return true;
}

size_t Scheduler::getQueuedJobs()
{
    ReadSection lock(m_rwJobs);
    return m_queue.size();
}

uint64_t Scheduler::getPassCount()
{
    std::lock_guard lock(m_passMutex);
    return m_nPassCount;
}

bool Scheduler::getNextJob(Job& job)
{
    // The write side is needed although this looks like a query: takeFirst removes the job it
    // hands out.
    WriteSection lock(m_rwJobs);
    if (!m_bEnabled.load() || m_queue.empty())
        return false;
    return m_queue.takeFirst(
        [&](const SmartPtr<ContentEntry>& candidate, int32_t type, int32_t priority)
        {
            // Filled for each candidate, also for those then refused, so job is meaningful only
            // when the method returns true. The copy also holds the entry after the queue has let
            // go of it.
            job.m_entry = candidate;
            job.m_eType = EJobType(type);
            job.m_nPriority = priority;
            return isJobDoable(job);
        });
}

bool Scheduler::isJobDoable(const Job& job)
{
    // Without an application object, or for an entry that is not a track, there is nothing to wait
    // for and the job counts as doable.
    const ContentEntryTrack* track = m_pApp ? ContentEntryTrack::fromEntry(job.m_entry) : nullptr;
    if (!track)
        return true;
    const QV::GP::FileName file = track->getFileName();
    // A recording still being written is not whole: it waits until the recorder closes it.
    if (m_pApp->isFileBeingRecorded(file))
        return false;
    return job.m_eType != eJobTypeWritingTag || !m_pApp->isFileInUse(file);
}

bool Scheduler::executeJob(const Job& job, const std::atomic<bool>* abort)
{
    // Asked again although getNextJob has asked: the file may have been loaded or a recording
    // begun in between. False makes the worker queue the job again.
    if (!isJobDoable(job))
        return false;
    ContentEntryTrack* track = ContentEntryTrack::fromEntry(job.m_entry);
    // Every job but the check reads the file: a file that ended a process before is passed over,
    // and the others are noted while they are read.
    std::optional<ReadJournal::Note> note;
    // The note is an optional so that it outlives this block and stays in place until the method
    // returns, after the action below.
    if (track && job.m_eType != eJobTypeVerifying)
    {
        // Reported as done, so the worker does not queue the job again.
        if (track->hasPersistentFlag(ContentEntryTrack::ePersistFlagAudioUnreadable))
            return true;
        note.emplace(track->getFileName().getFull());
    }
    switch (job.m_eType)
    {
    case eJobTypeVerifying:
        job.m_entry->isReadable(true);
        break;
    case eJobTypeReadingTag:
        if (track)
            track->readFileTag(false);
        break;
    case eJobTypeWritingTag:
        if (track)
            track->writeFileTag(false);
        break;
    case eJobTypeAnalyzing:
        // The one action that is handed the abort flag; the others run to their end, and an abort
        // takes effect after they return.
        job.m_entry->analyze(true, abort);
        break;
    case eJobTypeDeterminingTime:
        if (track)
            track->determineTime();
        break;
    }
    return true;
}

String Scheduler::getJobLabel(const Job& job) const
{
    String label = getJobTypeLabel(job.m_eType);
    if (label.isEmpty() || !job.m_entry)
        return label;
    switch (job.m_entry->getEntryType())
    {
    case eContentEntryTypeTrack:
        return label + String(" ") +
               String(static_cast<const ContentEntryTrack*>(job.m_entry.get())->getFileName().getName().c_str());
    case eContentEntryTypeList:
        return label + String(" ") +
               String(static_cast<const ContentList*>(job.m_entry.get())->getFileName().getName().c_str());
    default:
        return label;
    }
}

void Scheduler::workerFunc()
{
    // Stored before any job runs, so that an abort, clear or flush called from within a job is
    // recognised as coming from this thread.
    m_workerThread.store(std::this_thread::get_id());
    // An abort raised while no pass is running is still set here: that pass takes no job and goes
    // straight to endPass, which lowers the flag and releases the waiters.
    while (!getAbort())
    {
        Job job;
        if (!getNextJob(job))
            break;
        // The queue gave up its reference when it handed the job out. A count of one is therefore
        // this job's own, and nobody else would see the result.
        if (job.m_entry->getRefCount() <= 1)
        {
            Log::log(Log::eTrace, String("Skipping job for unused entry."));
            continue;
        }
        {
            Section section(m_csCurrentJob);
            m_pCurrentJob = &job;
            ++m_nJobsBegun;
        }
        const String label = getJobLabel(job);
        trace("Scheduler executes: ", label);
        showProgress(&label, 0);
        const bool done = executeJob(job, &m_bAbort);
        {
            // Withdrawn before any requeue: addJob would otherwise find the job still running,
            // return at once and lose it. The pointer must also not outlive the local job.
            Section section(m_csCurrentJob);
            m_pCurrentJob = nullptr;
        }
        // Tested before the result, so a job that finished just as the abort was raised is also
        // dropped or run again.
        if (getAbort())
        {
            trace("Scheduler aborts: ", label);
            if (!m_bDropAborted.load())
                addJob(job.m_entry, job.m_eType, job.m_nPriority, true);
        }
        else if (!done)
        {
            trace("Scheduler postpones: ", label);
            // Goes behind the jobs of the same priority. getNextJob passes over it while it is not
            // doable, so the loop does not spin on it.
            addJob(job.m_entry, job.m_eType, job.m_nPriority, true);
        }
        else
        {
            trace("Scheduler completed: ", label);
        }
    }
    endPass();
}

void Scheduler::endPass()
{
    // Both flags fall before the count rises: a caller released by the count may raise a new abort
    // at once, and a later reset would wipe it out.
    m_bAbort.store(false);
    m_bDropAborted.store(false);
    // The indicator is cleared before the pass counts as ended: whoever waits for the end may
    // then take the indicator away.
    const String none;
    showProgress(&none, 0);
    {
        std::lock_guard lock(m_passMutex);
        ++m_nPassCount;
    }
    m_passEnded.notify_all();
}

void Scheduler::setProgressIndicator(ProgressIndicator* indicator)
{
    std::lock_guard lock(m_indicatorMutex);
    m_pProgressIndicator.store(indicator);
}

// A null label leaves the shown text alone. The indicator is called with m_indicatorMutex held, so
// it must not call setProgressIndicator from there: the mutex is not recursive.
void Scheduler::showProgress(const String* label, int percent)
{
    std::lock_guard lock(m_indicatorMutex);
    ProgressIndicator* indicator = m_pProgressIndicator.load();
    if (indicator == nullptr)
        return;
    if (label != nullptr)
        indicator->setProgressLabel(*label);
    indicator->setProgressRange(100);
    indicator->setProgress(percent);
}

void Scheduler::onProgress(SmartPtr<ContentEntry> entry, EContentEntryTask /*task*/, float percent)
{
    if (m_pProgressIndicator.load() == nullptr)
        return;
    {
        Section section(m_csCurrentJob);
        // Entries also report work that this scheduler did not start; only the running job's entry
        // may move the bar.
        if (!m_pCurrentJob || m_pCurrentJob->m_entry.get() != entry.get())
            return;
    }
    // Called after m_csCurrentJob is released, so that a slow indicator does not hold up callers
    // that ask for the running job. The fraction is cut off: 42.9 shows as 42.
    showProgress(nullptr, static_cast<int>(percent));
}
