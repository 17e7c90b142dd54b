// What observers of a progress window do: the job itself (on the worker thread) when the window
// has none of its own, and the reaction to the user's cancel (on the main thread).
#pragma once

namespace Base::GUI::Progress
{

class ProgressDialog;

class ProgressDialogSink
{
public:
    virtual ~ProgressDialogSink() = default;
    virtual void onProgressDialogRun(ProgressDialog* dialog) {}
    virtual void onProgressDialogCanceled(ProgressDialog* dialog) {}
};

} // namespace Base::GUI::Progress
