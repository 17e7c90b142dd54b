// The main window's progress display, as the background work of the collection and the lists
// drives it.
#pragma once

#include "foundation/String.h"

class ProgressIndicator
{
public:
    virtual ~ProgressIndicator() = default;

    virtual void setProgressLabel(const String& label) = 0;
    virtual void setProgressRange(int range) = 0;
    virtual void setProgress(int position) = 0;
};
