// Window geometry read from the settings is made to fit the screens that exist now: a damaged
// value or a screen since unplugged never leaves the window off-screen or larger than the desktop.
#pragma once

#include "gp/src/Rect.h"

#include <vector>

namespace Base::GUI::MainWindow
{

// The screen the window belongs to is the one it overlaps most (the first screen when it overlaps
// none). Its size is raised to the minimum and then cut to that screen; its position moves it
// wholly onto the screen. Without screens (no video) nothing changes.
void fitWindowToScreens(const std::vector<QV::GP::Rect>& screens, QV::GP::Point minimum, QV::GP::Point& position,
                        QV::GP::Point& size);

// The first start, with no geometry stored: the window takes the whole of the first screen (the
// primary one), as a DJ sets up a live set, never less than the minimum where the screen allows it.
// Without screens nothing changes.
void firstStartGeometry(const std::vector<QV::GP::Rect>& screens, QV::GP::Point minimum, QV::GP::Point& position,
                        QV::GP::Point& size);

} // namespace Base::GUI::MainWindow
