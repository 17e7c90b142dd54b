// The periodic worker for slow housekeeping off the main thread.
#pragma once

#include "foundation/RefCount.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"
#include "gp/src/Thread.h"

#include <atomic>
#include <set>

class BackgroundThread;
class IAppBase;

class BackgroundThreadSink
{
public:
    // On the worker thread, about every 50 ms, without the worker's lock held.
    virtual void onBackgroundThreadIdle(BackgroundThread* thread) = 0;
    // Once, on the thread that stops the worker, after the worker has ended.
    virtual void onBackgroundThreadExit(BackgroundThread* thread) = 0;

protected:
    ~BackgroundThreadSink() = default;
};

// Calls its sinks on its own thread, sleeping 50 ms after each pass; starts at construction and
// stops in terminate() or at the last release. Sinks may be added from any thread, also from
// inside a sink: additions made during a pass are applied after it. A sink must not terminate or
// drop the last reference to the worker from inside its idle call.
class BackgroundThread : public RefCount, public QV::GP::Thread
{
public:
    explicit BackgroundThread(IAppBase* app);
    ~BackgroundThread() override;

    void addCallbackSink(BackgroundThreadSink* sink);
    // Stops the worker: sets the stop flag, wakes the worker from its sleep and waits for it to
    // end, then tells each sink once. Later calls do nothing.
    void terminate();

    IAppBase* getAppBase() const { return m_pApp; }
    bool isStopped() const { return m_bStop.load(); }

    static constexpr int kPeriodMS = 50;

protected:
    void run() override;

private:
    // Under m_lock.
    void applyPendingAdditions();

    std::set<BackgroundThreadSink*> m_sinks;
    bool m_bIterating = false;
    QV::GP::CriticalSection m_lock;
    std::set<BackgroundThreadSink*> m_pendingAdditions;
    IAppBase* m_pApp;
    // Written by the stopping thread, read by the worker on every pass.
    std::atomic<bool> m_bStop{false};
    // Cuts the worker's sleep short when it is told to stop.
    QV::GP::HEvent m_wake;
};
