// The main window's row layout manager: its process-wide switch of floating hints, which the
// settings set before any window exists. Header only: the switch needs no library of its own.
#pragma once

namespace Base::GUI::MainWindow
{

class PanelFormManager
{
public:
    // Whether floating hints appear at all; from the setting "View.FloatingTooltips". Main thread.
    static inline bool s_bFloatingTooltipsEnabled = true;
};

} // namespace Base::GUI::MainWindow
