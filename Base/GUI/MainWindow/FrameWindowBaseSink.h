// An observer of the main window's screen set: told the selected layout and the layout on screen
// whenever either changes. User-interface thread.
#pragma once

#include "Base/GUI/MainWindow/ScreenSet.h"

namespace Base::GUI::MainWindow
{

class FrameWindowBaseSink
{
public:
    virtual void onScreenSetChanged(int /*index*/, const ScreenSet& /*set*/) {}

protected:
    ~FrameWindowBaseSink() = default;
};

} // namespace Base::GUI::MainWindow
