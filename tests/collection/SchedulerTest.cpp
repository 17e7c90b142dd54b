// The job scheduler on a real background thread: order, pre-emption, skipping, removal, flush
// and the waits that must neither return early nor hang.
#include "app/api/ProgressIndicator.h"
#include "collection/ContentEntryTrack.h"
#include "collection/Scheduler.h"
#include "foundation/BackgroundThread.h"
#include "foundation/Log.h"
#include "gp/src/Registry.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// Log lines from every thread.
class LogCollector : public LogSink
{
public:
    // The fixture builds the collector before SetUp restarts the log, so the tests' log checks
    // rely on the registration lasting through that restart.
    LogCollector() { Log::addCallbackSink(this); }
    // Runs before the members are destroyed, so the sink is taken off while its mutex and lines
    // still exist.
    ~LogCollector() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(static_cast<const char*>(entry.getLine()));
    }
    // Looks for a part of a line among all lines since the fixture was built. A match says that
    // something was logged at some time, not when or how often.
    bool contains(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Everything the entries' actions did, in order, from any thread.
struct Journal
{
    // Open to the tests, since one of them locks it to clear the events between its cases.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const std::string& event)
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    // Hands out a copy made under the lock, so a test can index and compare it while the
    // background thread goes on writing.
    std::vector<std::string> get()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// A folder-like entry whose verification and analysis the test watches; an analysis may be
// held until the test lets it go, and may run a hook on the background thread.
class ProbeEntry : public ContentEntry
{
public:
    // The journal is kept by reference and must outlive the entry; the fixture owns it.
    ProbeEntry(IAppBase* app, Journal& journal, std::string name) : ContentEntry(app), m_journal(journal), m_name(name) {}

    EContentEntryTypes getEntryType() const override { return eContentEntryTypeDir; }
    bool matchRegularExpression(const SearchExpression&) const override { return false; }
    bool serialize(QV::XML::Node&, bool, int) override { return false; }
    bool analyze(bool, const std::atomic<bool>* abort) override
    {
        m_journal.add("analyze " + m_name);
        // Set after the journal line, so a test that has seen this flag also finds the "analyze"
        // event.
        m_bStarted = true;
        if (m_hook)
            m_hook();
        // With m_bHonourAbort set, either the abort flag or clearing m_bHold ends the wait.
        // Without it only clearing m_bHold does, which lets a test decide exactly when the pass
        // may end.
        while (m_bHold && !(m_bHonourAbort && abort->load()))
            std::this_thread::sleep_for(1ms);
        // Records the flag as it stood when the analysis ended; a later run of the same entry
        // overwrites it.
        m_bSawAbort = abort->load();
        // True after an abort as well, so the result does not tell the scheduler that the work was
        // cut short.
        return true;
    }
    bool isAnalyzed() override { return false; }
    bool verify() override { return true; }
    bool isVerified() override { return true; }
    // A verifying job shows in the journal through this call; verify() and isVerified() write
    // nothing.
    bool isReadable(bool) override
    {
        m_journal.add("verify " + m_name);
        return true;
    }

    Journal& m_journal;
    std::string m_name;
    std::atomic<bool> m_bHold{false};
    std::atomic<bool> m_bHonourAbort{true};
    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bSawAbort{false};
    std::function<void()> m_hook;
};

// Answers whether a file is loaded or being recorded from one file name each. The test thread sets
// the names while the scheduler asks from the background thread, so both go through the mutex.
class SchedulerApp : public AppBaseDouble
{
public:
    bool isFileInUse(const QV::GP::FileName& file) override
    {
        std::lock_guard lock(m_mutex);
        return m_inUse && file == *m_inUse;
    }
    // Null clears the name, after which no file counts as in use. Otherwise the name is copied, so
    // the caller's object need not stay.
    void setInUse(const QV::GP::FileName* file)
    {
        std::lock_guard lock(m_mutex);
        m_inUse.reset(file ? new QV::GP::FileName(*file) : nullptr);
    }
    bool isFileBeingRecorded(const QV::GP::FileName& file) override
    {
        std::lock_guard lock(m_mutex);
        return m_recording && file == *m_recording;
    }
    void setRecording(const QV::GP::FileName* file)
    {
        std::lock_guard lock(m_mutex);
        m_recording.reset(file ? new QV::GP::FileName(*file) : nullptr);
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<QV::GP::FileName> m_inUse;
    std::unique_ptr<QV::GP::FileName> m_recording;
};

// Keeps each position but only the latest label, so a test can look for a value that was shown in
// passing and for the label left at the end.
class SchedulerRecordingIndicator : public ProgressIndicator
{
public:
    void setProgressLabel(const String& label) override
    {
        std::lock_guard lock(m_mutex);
        m_label = static_cast<const char*>(label);
    }
    void setProgressRange(int range) override { m_range = range; }
    void setProgress(int position) override
    {
        std::lock_guard lock(m_mutex);
        m_positions.push_back(position);
    }
    std::string label()
    {
        std::lock_guard lock(m_mutex);
        return m_label;
    }
    std::vector<int> positions()
    {
        std::lock_guard lock(m_mutex);
        return m_positions;
    }

    std::atomic<int> m_range{0};

private:
    std::mutex m_mutex;
    std::string m_label;
    std::vector<int> m_positions;
};

// Runs a scheduler pass on each tick of a real background thread, as the application does.
class SchedulerTest : public TempFolderTest, public BackgroundThreadSink
{
protected:
    // The order matters: the configuration folder is set before the registry starts, and the
    // verbosity before the log starts again. The scheduler is made last, once both are in place.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The scheduler speaks at the trace level: read it from the registry as the log does.
        setenv("XDG_CONFIG_HOME", (m_dir.path().string() + "/config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::Registry::set("Log.Verbosity", 3);
        Log::deInit();
        Log::init(QV::GP::FileName());
        m_scheduler = new Scheduler(&m_app);
    }
    // The thread goes first, because its ticks call through m_scheduler, which the next line sets
    // to null.
    void TearDown() override
    {
        stopThread();
        m_scheduler = nullptr;
        Log::deInit();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        Log::init(QV::GP::FileName());
        unsetenv("XDG_CONFIG_HOME");
        TempFolderTest::TearDown();
    }

    // Called on the background thread, one scheduler pass for each tick.
    void onBackgroundThreadIdle(BackgroundThread*) override { m_scheduler->workerFunc(); }
    void onBackgroundThreadExit(BackgroundThread*) override {}

    // Passes can begin as soon as the sink is added. Tests that need a complete queue before the
    // first pass therefore add their jobs first or keep dispatch off.
    void startThread()
    {
        m_thread = new BackgroundThread(&m_app);
        m_thread->addCallbackSink(this);
    }
    // Does nothing when no thread was started, as in the test that runs its passes by hand.
    void stopThread()
    {
        if (m_thread)
            m_thread->terminate();
        m_thread = nullptr;
    }

    SmartPtr<ProbeEntry> probe(const std::string& name) { return new ProbeEntry(&m_app, m_journal, name); }

    // Waits (without a time limit of its own; the test run has one) until pred holds.
    static void waitFor(const std::function<bool()>& pred)
    {
        while (!pred())
            std::this_thread::sleep_for(2ms);
    }
    // Counts from the present number of passes. A pass already under way may be the first to be
    // counted, so at least two are needed to be sure that a whole pass began after the call.
    void waitForPasses(uint64_t passes)
    {
        const uint64_t target = m_scheduler->getPassCount() + passes;
        waitFor([&] { return m_scheduler->getPassCount() >= target; });
    }
    // A job leaves the queue when it is handed out, so an empty queue can still mean one job at
    // work. The two further passes cover its end.
    void waitIdle()
    {
        waitFor([&] { return m_scheduler->getQueuedJobs() == 0; });
        waitForPasses(2);
    }

    // The app, journal and log come before the scheduler and thread that use them; members are
    // destroyed in reverse order, so the users go first.
    SchedulerApp m_app;
    Journal m_journal;
    LogCollector m_log;
    SmartPtr<Scheduler> m_scheduler;
    SmartPtr<BackgroundThread> m_thread;
};

TEST_F(SchedulerTest, JobsRunByPriorityFirstInFirstOutAndAtTheirKindsDefault)
{
    // These pointers also keep the entries in use; a job whose entry is held by the queue alone
    // would be skipped.
    auto a = probe("a"), b = probe("b"), c = probe("c"), d = probe("d"), e = probe("e"), f = probe("f");
    startThread();
    m_scheduler->addJob(a, eJobTypeVerifying, 10, false);
    m_scheduler->addJob(b, eJobTypeVerifying, 10, false);
    m_scheduler->addJob(c, eJobTypeVerifying, 10, false);
    m_scheduler->addJob(d, eJobTypeVerifying, -1, false);   // 250
    m_scheduler->addJob(e, eJobTypeAnalyzing, -7, false);   // 1
    m_scheduler->addJob(f, eJobTypeVerifying, 5, false);
    // Raised to 10: behind the jobs already waiting at 10. Equal or lower changes nothing.
    m_scheduler->addJob(f, eJobTypeVerifying, 10, false);
    m_scheduler->addJob(a, eJobTypeVerifying, 3, false);
    EXPECT_TRUE(m_scheduler->findJob(a, eJobTypeVerifying));
    EXPECT_FALSE(m_scheduler->findJob(a, eJobTypeAnalyzing));

    // Nothing is handed out before dispatch is enabled, though every pass still ends.
    waitForPasses(2);
    EXPECT_TRUE(m_journal.get().empty());
    // Eight calls but six jobs: the second adds of f and a found their jobs already queued.
    EXPECT_EQ(m_scheduler->getQueuedJobs(), 6u);

    m_scheduler->setDispatchEnabled(true);
    waitIdle();
    // d runs first at 250, then a, b, c and f at 10, and e last at 1. a keeps the front place
    // among the tens although it was added again at 3, and f comes last there because it was
    // raised after the others.
    EXPECT_EQ(m_journal.get(),
              (std::vector<std::string>{"verify d", "verify a", "verify b", "verify c", "verify f", "analyze e"}));
    EXPECT_TRUE(m_log.contains("Scheduler completed: Verifying"));
}

TEST_F(SchedulerTest, DefaultPrioritiesOfTheKinds)
{
    EXPECT_EQ(Scheduler::getDefaultPriority(eJobTypeVerifying), 250);
    EXPECT_EQ(Scheduler::getDefaultPriority(eJobTypeReadingTag), 100);
    EXPECT_EQ(Scheduler::getDefaultPriority(eJobTypeWritingTag), 100);
    EXPECT_EQ(Scheduler::getDefaultPriority(eJobTypeAnalyzing), 1);
    EXPECT_EQ(Scheduler::getDefaultPriority(eJobTypeDeterminingTime), 220);
    // A kind without a default gives -1.
    EXPECT_EQ(Scheduler::getDefaultPriority(static_cast<EJobType>(9)), -1);
}

TEST_F(SchedulerTest, PreemptionNeedsMoreThanFortyAboveTheRunningJob)
{
    struct Case
    {
        int priority;
        bool preempt;
        bool aborted;
    };
    // The running job has priority 1. At 41 the newcomer is exactly 40 above and has to wait; at
    // 42 it is 41 above and pre-empts. At 255 the distance is ample, but the caller did not ask
    // for pre-emption.
    const Case cases[] = {{41, true, false}, {42, true, true}, {255, false, false}};
    startThread();
    m_scheduler->setDispatchEnabled(true);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.priority);
        auto analysed = probe("long");
        auto other = probe("other");
        // Set before the job is added, since the thread is already running and could finish the
        // analysis at once.
        analysed->m_bHold = true;
        m_scheduler->addJob(analysed, eJobTypeAnalyzing, 1, false);
        // The cases below compare with the running job, so the analysis must have been handed out
        // first.
        waitFor([&] { return analysed->m_bStarted.load(); });
        // The same job as the running one is neither queued nor does it pre-empt.
        m_scheduler->addJob(analysed, eJobTypeAnalyzing, 255, true);
        EXPECT_FALSE(m_scheduler->findJob(analysed, eJobTypeAnalyzing));

        m_scheduler->addJob(other, eJobTypeVerifying, test.priority, test.preempt);
        if (test.aborted)
        {
            // Aborted, queued again, and run once more after the other job.
            waitFor([&] { return m_journal.get().size() >= 3; });
            // The second analysis is still held at this point, so the flag still shows what the
            // first one saw.
            EXPECT_TRUE(analysed->m_bSawAbort);
            EXPECT_EQ(m_journal.get()[1], "verify other");
            EXPECT_TRUE(m_log.contains("Scheduler aborts: Analyzing"));
        }
        else
        {
            // Nothing happening cannot be waited for as an event, so the scheduler gets 150 ms in
            // which it could wrongly abort. Only the first "analyze" may be in the journal after
            // that.
            std::this_thread::sleep_for(150ms);
            EXPECT_EQ(m_journal.get().size(), 1u);
        }
        analysed->m_bHold = false;
        waitIdle();
        {
            // The cases share one journal and count its events from zero. Clearing comes after
            // waitIdle, when no job is left that could still write.
            std::lock_guard lock(m_journal.mutex);
            m_journal.events.clear();
        }
    }
}

TEST_F(SchedulerTest, AJobWhoseEntryNobodyHoldsIsSkipped)
{
    // The pointer is a temporary that ends with this statement, which leaves the queue as the only
    // holder of the entry.
    m_scheduler->addJob(probe("orphan"), eJobTypeVerifying, -1, false);
    m_scheduler->setDispatchEnabled(true);
    // Started only after the temporary is gone; an earlier pass could find the entry still held
    // and run the job.
    startThread();
    waitIdle();
    EXPECT_TRUE(m_journal.get().empty());
    EXPECT_TRUE(m_log.contains("Skipping job for unused entry."));
}

TEST_F(SchedulerTest, AbortWithWaitReturnsOnlyAfterTheRunningPassEnded)
{
    startThread();
    m_scheduler->setDispatchEnabled(true);
    // Idle passes have ended (and signalled) before the job starts.
    waitForPasses(3);
    auto stubborn = probe("stubborn");
    stubborn->m_bHold = true;
    // Makes the pass last until the test releases it, whatever the abort flag says.
    stubborn->m_bHonourAbort = false;
    m_scheduler->addJob(stubborn, eJobTypeAnalyzing, 1, false);
    waitFor([&] { return stubborn->m_bStarted.load(); });

    std::atomic<bool> returned{false};
    std::thread aborter([&] {
        // The first argument drops the job instead of queuing it again, the second waits for the
        // pass to end. The call blocks, hence the thread of its own.
        m_scheduler->abortCurrentJob(true, true);
        returned = true;
    });
    // Time enough for a wait that is wrongly satisfied to return.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned) << "the wait was satisfied by an earlier pass";
    stubborn->m_bHold = false;
    aborter.join();
    EXPECT_TRUE(returned);
    // Dropped, not queued again.
    EXPECT_FALSE(m_scheduler->findJob(stubborn, eJobTypeAnalyzing));
    EXPECT_EQ(m_journal.get().size(), 1u);
}

TEST_F(SchedulerTest, AnAbortRaisedWhileIdleEndsOnlyTheNextPass)
{
    auto a = probe("a");
    m_scheduler->addJob(a, eJobTypeVerifying, -1, false);
    m_scheduler->setDispatchEnabled(true);
    // No thread runs in this test, so the passes are exactly the two calls below. The abort finds
    // no pass to end and is kept: the first pass hands out nothing, and the second runs the job.
    m_scheduler->abortWorkerFunc();
    m_scheduler->workerFunc();
    EXPECT_TRUE(m_journal.get().empty());
    m_scheduler->workerFunc();
    EXPECT_EQ(m_journal.get(), std::vector<std::string>{"verify a"});
}

TEST_F(SchedulerTest, WaitingCallsOnTheBackgroundThreadAreRefusedNotHung)
{
    auto inside = probe("inside");
    auto queued = probe("queued");
    std::atomic<bool> once{false};
    // The abort at the end queues this job again, so the hook runs a second time. Without the
    // guard that run would abort itself too, and the job would never finish.
    inside->m_hook = [&] {
        if (once.exchange(true))
            return;
        m_scheduler->clear();
        m_scheduler->flush(255);
        // False for the first argument means the job is to be queued again. The wait is refused,
        // since it would be for the very pass that makes the call.
        m_scheduler->abortCurrentJob(false, true);
    };
    m_scheduler->addJob(inside, eJobTypeAnalyzing, 10, false);
    m_scheduler->addJob(queued, eJobTypeVerifying, 5, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    waitFor([&] { return inside->m_bStarted.load(); });
    waitForPasses(2);
    EXPECT_TRUE(m_log.contains("clear refused on the background thread"));
    EXPECT_TRUE(m_log.contains("flush refused on the background thread"));
    EXPECT_TRUE(m_log.contains("cannot wait for its own pass"));
    // The refused clear and flush left the queue alone; the abort itself went through.
    waitIdle();
    // The aborted job comes back at its own priority of 10, so it runs again before the job at 5.
    EXPECT_EQ(m_journal.get(), (std::vector<std::string>{"analyze inside", "analyze inside", "verify queued"}));
}

TEST_F(SchedulerTest, FlushDropsWhatIsBelowTheThresholdAndWaitsForTheRest)
{
    auto running = probe("running"), low = probe("low"), kept = probe("kept"), top = probe("top");
    // Never cleared in this test, so the analysis can end only through the abort that the flush
    // raises.
    running->m_bHold = true;
    m_scheduler->addJob(running, eJobTypeAnalyzing, 1, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    waitFor([&] { return running->m_bStarted.load(); });
    // Switched off while the analysis is held, so that the three jobs added next are still queued
    // when the flush looks at them.
    m_scheduler->setDispatchEnabled(false);
    m_scheduler->addJob(low, eJobTypeVerifying, 100, false);
    // Exactly at the threshold, which is enough to be kept.
    m_scheduler->addJob(kept, eJobTypeVerifying, 255, false);
    m_scheduler->addJob(top, eJobTypeVerifying, 300, false);

    // The flush blocks until the kept jobs have run, and this thread has to enable dispatch for
    // that, so it runs elsewhere.
    auto flushed = std::async(std::launch::async, [&] { m_scheduler->flush(255); });
    waitFor([&] { return m_log.contains("Scheduler flushes 2 entries..."); });
    // Dispatch is off: the flush waits until the jobs it keeps have run.
    EXPECT_EQ(flushed.wait_for(100ms), std::future_status::timeout);
    m_scheduler->setDispatchEnabled(true);
    flushed.get();
    EXPECT_TRUE(m_log.contains("Scheduler flush done."));
    EXPECT_EQ(m_scheduler->getQueuedJobs(), 0u);
    // The aborted analysis at 1 is dropped and not queued again, and low at 100 never runs. The
    // two kept jobs run in order of priority, 300 before 255.
    EXPECT_EQ(m_journal.get(), (std::vector<std::string>{"analyze running", "verify top", "verify kept"}));
}

TEST_F(SchedulerTest, AFlushLeavesAJobThatMakesNoProgressAndTheJobsQueuedBehindIt)
{
    // A kept job held in a reader that ignores the abort, as an open of a file that never answers.
    auto stuck = probe("stuck"), behind = probe("behind");
    stuck->m_bHold = true;
    stuck->m_bHonourAbort = false;
    m_scheduler->addJob(stuck, eJobTypeAnalyzing, 255, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    waitFor([&] { return stuck->m_bStarted.load(); });
    m_scheduler->addJob(behind, eJobTypeVerifying, 255, false);

    // The second argument limits how long the flush waits for a job that makes no progress; false
    // reports that it gave up on one.
    auto flushed = std::async(std::launch::async, [&] { return m_scheduler->flush(255, 200ms); });
    const bool returned = flushed.wait_for(std::chrono::milliseconds(testsupport::kPatienceMs)) == std::future_status::ready;
    // Released before the assertion that may leave the test: the destructor of a future from
    // std::async waits for its task, so a flush still hanging on the stuck job would hang the test
    // there.
    stuck->m_bHold = false;
    ASSERT_TRUE(returned) << "the flush waited for the stuck job";
    EXPECT_FALSE(flushed.get());
    EXPECT_TRUE(m_log.contains("did not end within"));
    // The job behind has the threshold's priority and would normally be kept; it is dropped
    // because the flush gave up.
    EXPECT_EQ(m_scheduler->getQueuedJobs(), 0u);
    waitIdle();
    EXPECT_EQ(m_journal.get(), std::vector<std::string>{"analyze stuck"}) << "the left job was queued again, or the one behind it ran";
}

TEST_F(SchedulerTest, TrackJobsWaitForTheirFileAndAreRemovedByFileName)
{
    const QV::GP::FileName file = name("song.mp3");
    SmartPtr<ContentEntry> track = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    static_cast<ContentEntryTrack*>(track.get())->setFileName(file);
    auto folder = probe("folder");
    auto later = probe("later");
    m_app.setInUse(&file);

    // Ahead of the other job by priority, 200 against 100, so the other one can run first only if
    // this one is passed over.
    m_scheduler->addJob(track, eJobTypeWritingTag, 200, false);
    m_scheduler->addJob(later, eJobTypeVerifying, 100, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    // The tag write is passed over while its file is loaded; later jobs run.
    waitFor([&] { return m_journal.get().size() == 1; });
    waitForPasses(2);
    EXPECT_TRUE(m_scheduler->findJob(track, eJobTypeWritingTag));

    // Keeps the jobs added next in the queue, so that their removal can be checked.
    m_scheduler->setDispatchEnabled(false);
    m_scheduler->addJob(track, eJobTypeReadingTag, 10, false);
    m_scheduler->addJob(track, eJobTypeDeterminingTime, 10, false);
    m_scheduler->addJob(folder, eJobTypeVerifying, 10, false);
    // Takes the track's jobs of all three kinds, whatever their priority. The folder's job stays,
    // as it does not belong to this file.
    m_scheduler->removeJobs(file, false);
    EXPECT_FALSE(m_scheduler->findJob(track, eJobTypeWritingTag));
    EXPECT_FALSE(m_scheduler->findJob(track, eJobTypeReadingTag));
    EXPECT_FALSE(m_scheduler->findJob(track, eJobTypeDeterminingTime));
    EXPECT_TRUE(m_scheduler->findJob(folder, eJobTypeVerifying));

    // This overload goes by kind and takes the folder's job, the last one left.
    m_scheduler->removeJobs(eJobTypeVerifying, false);
    EXPECT_EQ(m_scheduler->getQueuedJobs(), 0u);
}

TEST_F(SchedulerTest, EveryJobOnAFileStillBeingRecordedWaitsUntilTheRecorderClosesIt)
{
    const QV::GP::FileName file = name("Recording_2026-01-02_9h05m07.wav");
    testsupport::writeFile(m_dir.path() / "Recording_2026-01-02_9h05m07.wav", "RIFF");
    SmartPtr<ContentEntry> recording = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    m_app.setRecording(&file);
    static_cast<ContentEntryTrack*>(recording.get())->setFileName(file);
    auto other = probe("other");
    const EJobType kinds[] = {eJobTypeVerifying, eJobTypeReadingTag, eJobTypeAnalyzing, eJobTypeDeterminingTime};
    for (EJobType kind : kinds)
        m_scheduler->addJob(recording, kind, 250, false);
    // Far below the recording's jobs at 250, so its running shows that all of them were passed
    // over. It is also the only probe here, hence the single journal event.
    m_scheduler->addJob(other, eJobTypeVerifying, 10, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    // Passed over pass after pass while the other job runs.
    waitFor([&] { return m_journal.get().size() == 1; });
    waitForPasses(3);
    for (EJobType kind : kinds)
        EXPECT_TRUE(m_scheduler->findJob(recording, kind)) << kind;
    EXPECT_FALSE(recording->isVerified());

    // Closed: every job runs.
    m_app.setRecording(nullptr);
    // The recording is a real track and writes nothing to the journal, so its state is read once
    // the queue is empty.
    waitIdle();
    EXPECT_TRUE(recording->isVerified());
    EXPECT_TRUE(recording->isReadable(false));
}

TEST_F(SchedulerTest, RemovingTheRunningJobAbortsItWithoutQueuingItAgain)
{
    auto running = probe("running");
    // Never cleared, so only the abort can end this analysis.
    running->m_bHold = true;
    m_scheduler->addJob(running, eJobTypeAnalyzing, 1, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    waitFor([&] { return running->m_bStarted.load(); });
    EXPECT_FALSE(m_scheduler->findJob(running, eJobTypeAnalyzing));
    // The last argument waits for the running pass to end, which is why the next line can read the
    // flag straight away.
    m_scheduler->removeJob(running, eJobTypeAnalyzing, true);
    EXPECT_TRUE(running->m_bSawAbort);
    // Two further passes would have run the job a second time had it been queued again.
    waitForPasses(2);
    EXPECT_EQ(m_journal.get().size(), 1u);
    EXPECT_EQ(m_scheduler->getQueuedJobs(), 0u);
}

TEST_F(SchedulerTest, LabelsNameTheTrackFileAndOnlyTheRunningEntryShowsProgress)
{
    const QV::GP::FileName file = name("Deep House.mp3");
    SmartPtr<ContentEntry> track = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    static_cast<ContentEntryTrack*>(track.get())->setFileName(file);
    auto folder = probe("folder");
    EXPECT_EQ(std::string(m_scheduler->getJobLabel(Scheduler::Job(track, eJobTypeVerifying, 0))),
              "Verifying Deep House.mp3");
    // A folder has no track file to name, so the label is the kind alone; a kind without a label
    // gives an empty text.
    EXPECT_EQ(std::string(m_scheduler->getJobLabel(Scheduler::Job(folder, eJobTypeVerifying, 0))), "Verifying");
    EXPECT_EQ(std::string(m_scheduler->getJobLabel(Scheduler::Job(folder, static_cast<EJobType>(7), 0))), "");

    SchedulerRecordingIndicator indicator;
    m_scheduler->setProgressIndicator(&indicator);
    auto other = probe("other");
    // Runs inside the folder's analysis on the background thread. The first call reports progress
    // for an entry that is not running and must not reach the indicator.
    folder->m_hook = [&] {
        ContentEntry::notifyProgress(SmartPtr<ContentEntry>(other.get()), EContentEntryTask(0), 99.0f);
        ContentEntry::notifyProgress(SmartPtr<ContentEntry>(folder.get()), EContentEntryTask(0), 42.7f);
    };
    m_scheduler->addJob(folder, eJobTypeAnalyzing, 1, false);
    // A reading-tag job on a folder does nothing and completes.
    m_scheduler->addJob(folder, eJobTypeReadingTag, 1, false);
    m_scheduler->setDispatchEnabled(true);
    startThread();
    waitIdle();
    const std::vector<int> positions = indicator.positions();
    // 42.7 arrives as 42: the fraction is cut off, where rounding would give 43.
    EXPECT_NE(std::find(positions.begin(), positions.end(), 42), positions.end());
    EXPECT_EQ(std::find(positions.begin(), positions.end(), 99), positions.end());
    // The label is cleared again once the jobs are done.
    EXPECT_EQ(indicator.label(), "");
    EXPECT_TRUE(m_log.contains("Scheduler completed: Reading Tag"));
    // The indicator is a local object and the scheduler lives until TearDown, so it has to be
    // detached before it goes out of scope.
    m_scheduler->setProgressIndicator(nullptr);
}

} // namespace
