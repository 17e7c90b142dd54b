// A dialog on a real X server (Xvfb): the test in the normal run starts its program again under
// xvfb-run; the child opens the dialog, grabs its window once it is drawn, keeps the shot beside
// the program and compares chosen pixels with the same form drawn headless, so what the screen
// shows is what the form draws. Header only: the program links tests/uia/ScreenGrab.cpp and X11.
#pragma once

#include "tests/Base/GUI/DialogTestSupport.h"
#include "tests/support/XvfbScreenshot.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialogtest
{

// Child side, called by a timer while the dialog runs: grabs the dialog's window, writes the shot
// to path and fills shot with it and drawn with the form drawn headless. False when the window
// never showed the form's pixels.
inline bool grabDialog(app::DisqoraDialogBase& dialog, QV::KGL::Form& form, const char* path,
                       QV::UIA::Picture& shot, QV::UIA::Picture& drawn)
{
    const QV::GP::Point size = form.getSize();
    drawn.setSize(size.x, size.y, true);
    form.onDraw(drawn, QV::GP::Region(QV::GP::Rect(0, 0, size.x, size.y)));
    std::vector<uint32_t> pixels;
    const bool shown = xvfbshot::grabWhenShown(
        [&]
        {
            QV::GP::Point at(0, 0);
            dialog.getWindowBase()->toScreen(at);
            return at;
        },
        size.x, size.y, pixels,
        [&](const std::vector<uint32_t>& p)
        {
            // The corner and the middle as the form draws them.
            return p[size_t(size.x) + 1] == drawn.getPixel(1, 1) &&
                   p[size_t(size.y / 2) * size_t(size.x) + size_t(size.x / 2)] == drawn.getPixel(size.x / 2, size.y / 2);
        });
    shot.setSize(size.x, size.y, true);
    if (pixels.size() == size_t(size.x) * size_t(size.y))
        std::copy(pixels.begin(), pixels.end(), shot.getPixels());
    xvfbshot::writePPM(path, shot.getPixels(), size.x, size.y);
    return shown;
}

// The chosen points of a shot equal the headless drawing.
inline void expectSameAt(const QV::UIA::Picture& shot, const QV::UIA::Picture& drawn,
                         const std::vector<QV::GP::Point>& points)
{
    for (const QV::GP::Point& p : points)
        EXPECT_EQ(shot.getPixel(p.x, p.y), drawn.getPixel(p.x, p.y)) << "at " << p.x << "," << p.y;
}

// The fixture of the child side: shows a dialog, grabs it once drawn and ends it.
class ScreenshotFixture : public DialogFixture
{
protected:
    // before runs once the dialog is up, ahead of the grab, and after right after it (a job that
    // holds a progress window lets go there). False when the window never showed the form.
    template <class D>
    bool shoot(D& dialog, const std::string& path, const char* title, QV::UIA::Picture& shot, QV::UIA::Picture& drawn,
               const std::function<void()>& before = {}, const std::function<void()>& after = {})
    {
        bool shown = false;
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase&)
            {
                if (before)
                    before();
                shown = grabDialog(dialog, dialog.getForm(), path.c_str(), shot, drawn);
                if (after)
                    after();
                dialog.endDialog();
                return true;
            });
        dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(title)});
        plat::EventLoop::removeTimer(timer);
        return shown;
    }
};

} // namespace dialogtest
