#include "foundation/BackgroundThread.h"

BackgroundThread::BackgroundThread(IAppBase* app) : m_pApp(app)
{
    m_lock.init();
    m_wake.create(false);
    // A worker that cannot start leaves the object without a thread: no sink is ever called
    // idle, and terminate() still tells them of the exit.
    create(Priority(ePriorityBackground));
}

BackgroundThread::~BackgroundThread()
{
    terminate();
    m_wake.destroy();
    m_lock.deInit();
}

void BackgroundThread::addCallbackSink(BackgroundThreadSink* sink)
{
    m_lock.enter();
    if (m_bIterating)
        m_pendingAdditions.insert(sink);
    else
        m_sinks.insert(sink);
    m_lock.leave();
}

void BackgroundThread::run()
{
    while (!m_bStop.load())
    {
        m_lock.enter();
        m_bIterating = true;
        // The set does not change while the flag is up: additions wait in m_pendingAdditions.
        for (BackgroundThreadSink* sink : m_sinks)
        {
            m_lock.leave();
            sink->onBackgroundThreadIdle(this);
            m_lock.enter();
        }
        m_bIterating = false;
        applyPendingAdditions();
        m_lock.leave();
        m_wake.wait(kPeriodMS);
    }
}

void BackgroundThread::terminate()
{
    if (m_bStop.exchange(true))
        return;
    // The worker ends before anyone hears of the exit, so that no exit notice runs while a sink
    // is still inside its idle call.
    m_wake.signal();
    m_hThread.waitTermination();
    m_hThread.close();

    m_lock.enter();
    m_bIterating = true;
    for (BackgroundThreadSink* sink : m_sinks)
    {
        m_lock.leave();
        sink->onBackgroundThreadExit(this);
        m_lock.enter();
    }
    m_bIterating = false;
    applyPendingAdditions();
    m_lock.leave();
}

void BackgroundThread::applyPendingAdditions()
{
    m_sinks.insert(m_pendingAdditions.begin(), m_pendingAdditions.end());
    m_pendingAdditions.clear();
}
