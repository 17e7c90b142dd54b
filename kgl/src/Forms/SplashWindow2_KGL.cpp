#include "kgl/src/Forms/SplashWindow2_KGL.h"

#include "platform/events/EventLoop.h"
#include "platform/window/NativeWindow.h"

#include <cstring>

namespace QV::KGL
{

namespace
{

// A display that shows nothing needs no pumping to show the splash.
bool splashDisplayShows()
{
    const char* driver = plat::NativeWindow::videoDriver();
    return driver != nullptr && driver[0] != '\0' && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "offscreen") != 0;
}

} // namespace

bool SplashWindow2::create(QV::UIA::WindowBase* parent, const QV::GP::Point& topLeft)
{
    QV::UIA::WindowBase::CreateData data;
    data.setTitle("");
    data.setStyle(0x80);
    data.setRect(QV::GP::Rect(topLeft.x, topLeft.y, topLeft.x, topLeft.y));
    uint32_t flags = 0x62 | QV::UIA::WindowBase::CreateData::ePositionGiven;
    if (parent != nullptr)
        data.setParent(parent);
    else
        flags &= ~static_cast<uint32_t>(QV::UIA::WindowBase::CreateData::eParentGiven);
    data.setFlags(flags);
    return Window::create(data);
}

void SplashWindow2::forceRedraw()
{
    FormManager* manager = getFormManager();
    manager->onDraw(manager->getDrawPicture(), false);
    invalidate();
    update();
    if (!splashDisplayShows())
        return;
    // The start-up has no main loop yet: what is waiting is delivered here, so the window is
    // painted before the caller goes on.
    while (plat::EventLoop::runOnce(0))
    {
    }
}

} // namespace QV::KGL
