// A progress dialog as long-running work drives it from its worker thread: a label, one step at
// a time, and the user's cancel.
#pragma once

#include "foundation/String.h"

class ProgressDialog
{
public:
    virtual ~ProgressDialog() = default;

    virtual void setProgressLabel(const String& label) = 0;
    // Advances the bar by one step.
    virtual void progress() = 0;
    // True once the user has cancelled; the work stops at its next step.
    virtual bool isCancelled() = 0;
};
