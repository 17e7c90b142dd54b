// The splash's popup window: a toolkit window over a popup window that can paint its form at once,
// while the program is still starting and no main loop runs. User-interface thread only.
#pragma once

#include "kgl/src/Forms/Window_KGL.h"
#include "uia/src/Window.h"

namespace QV::KGL
{

class SplashWindow2 : public Window<QV::UIA::PopupWindow>
{
public:
    SplashWindow2() : Window(nullptr, nullptr, true) {}
    ~SplashWindow2() override = default;

    // A frameless popup of the forms' size with its top-left corner at the point.
    bool create(QV::UIA::WindowBase* parent, const QV::GP::Point& topLeft);
    // Draws the forms now and lets the window system show them before returning; events already
    // waiting are delivered inside this call. With a headless display nothing is pumped.
    void forceRedraw();
};

} // namespace QV::KGL
