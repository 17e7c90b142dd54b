// The application's long jobs behind their modal progress window (form 5015): the window's worker
// thread runs the job while the main thread keeps the windows drawn and serves the job's
// questions; the window closes by itself once the job has returned. The window opens only when
// the job takes longer than half a second or asks the user something. Main thread.
#pragma once

#include <functional>

class ContentListManager;

namespace Base::GUI::Progress
{
class ProgressDialog;
}

namespace app
{

struct ProgressJob
{
    enum : int
    {
        eLoadCollection = 1,
        eStoreCollection = 2,
        eFlushScheduler = 3,
    };

    int id = 0;
    const char* title = "";
    // The text line the job shows; none when null.
    const char* text = nullptr;
    bool cancelButton = false;
    // A list manager whose every entry read or written advances the bar (it cycles through 300).
    ContentListManager* entries = nullptr;
    // The job reads a large file first: the bar's first three quarters move with its bytes, so the
    // long read before the first entry shows as progress.
    bool fileBytes = false;
};

// Runs work(window) on the window's worker thread and returns when it has ended; cancelled runs
// on the main thread at each press of the window's cancel button (or Escape). False when no window
// can be shown (no dialog skin, no display to answer on): nothing ran, the caller runs the work
// itself.
bool runInProgressWindow(const ProgressJob& job, const std::function<void(Base::GUI::Progress::ProgressDialog&)>& work,
                         const std::function<void()>& cancelled = {});

} // namespace app
