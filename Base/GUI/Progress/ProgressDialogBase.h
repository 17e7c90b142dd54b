// A modal window that runs one job on a worker thread and closes itself on the first refresh tick
// (every 300 ms) after the job has ended. The job may ask the user through the message service
// from its thread: the window's modal loop serves the question. Used once.
//
// With a show delay the window waits that long for the job before it opens, so a quick job runs
// without a window flashing up: meanwhile the main thread only waits (the input made meanwhile
// stays queued for the windows it was meant for), and the window opens at once when the job asks
// the user something.
//
// Threads: run() and what it calls run on the worker; everything else on the main thread. The
// toolkit's controls belong to the main thread, so a job never touches them: it hands its status
// over and applyStatus() shows it on the main thread at each frame.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "uia/src/events/EventData.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace QV::GP
{
class Thread;
}

namespace Base::GUI::Progress
{

class ProgressDialogBase : public app::DisqoraDialogBase
{
public:
    static constexpr int kRefreshMS = 300;

    ProgressDialogBase();
    ~ProgressDialogBase() override;

    // Runs the job with the window. False, with the window closed at once, when the worker thread
    // cannot be started (the job then never runs).
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // Before doDialog: how long the window waits for the job before it opens (0, the default:
    // it opens at once).
    void setShowDelay(int milliseconds) { m_iShowDelayMS = milliseconds; }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    // The job, on the worker thread.
    virtual void run() = 0;
    // Called by jobs between steps; does nothing here.
    virtual void yield() {}
    // The worker's last act: marks the job done.
    virtual void destroyProgressDialogBase() { m_bJobDone.store(true, std::memory_order_release); }

    QV::UIA::HEventTimer getRefreshTimer() const { return m_hRefreshTimer; }

protected:
    // Main thread, at every frame and refresh tick: shows what the job has handed over.
    virtual void applyStatus() {}

private:
    class MyThread;

    // Main thread: waits up to the show delay for the worker; true when it ended meanwhile.
    bool jobEndedBeforeShowing();
    void workerEnded();

    QV::UIA::HEventTimer m_hRefreshTimer = nullptr;
    std::atomic<bool> m_bJobDone{false};
    int m_iShowDelayMS = 0;
    std::mutex m_workerLock;
    std::condition_variable m_workerEndedSignal;
    bool m_bWorkerEnded = false;
};

} // namespace Base::GUI::Progress
