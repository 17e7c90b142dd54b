#include "platform/window/DisplayLoss.h"

#include "platform/msgbox/MessageBox.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace plat
{

namespace
{

// Looked up at run time: Xlib has exit handlers from 1.7 on, and the program also runs on older ones.
using ExitHandler = void (*)(Display*, void*);
using SetExitHandler = void (*)(Display*, ExitHandler, void*);

std::atomic<bool> s_lost{false};
std::atomic<bool> s_toldResuming{false};
std::mutex s_guard;
std::function<void(bool)> s_onLost;
std::vector<Display*> s_connections;
pid_t s_owner = 0;
XErrorHandler s_previousErrorHandler = nullptr;

bool isRegistered(Display* display)
{
    std::lock_guard lock(s_guard);
    return std::find(s_connections.begin(), s_connections.end(), display) != s_connections.end();
}

void tell(bool resumes)
{
    std::function<void(bool)> onLost;
    {
        std::lock_guard lock(s_guard);
        onLost = s_onLost;
    }
    if (onLost)
        onLost(resumes);
}

// Xlib's call that noticed the loss returns once this has returned.
void resumeAfterLoss(Display*, void*)
{
}

int onIOError(Display* display)
{
    // A child the program forked with the handlers installed (a helper showing a box) has nothing
    // of the program's to keep.
    if (getpid() != s_owner)
        _exit(DisplayLoss::kExitStatus);
    s_lost = true;
    msgbox::setDisplayGone(true);
    if (isRegistered(display))
    {
        if (!s_toldResuming.exchange(true))
            tell(true);
        return 0;
    }
    tell(false);
    std::fflush(nullptr);
    _exit(DisplayLoss::kExitStatus);
}

// A request's error that arrives on a connection after the loss (it was on its way when the
// server went) concerns nothing any more; Xlib's default would end the process.
int onError(Display* display, XErrorEvent* error)
{
    if (s_lost.load() || s_previousErrorHandler == nullptr)
        return 0;
    return s_previousErrorHandler(display, error);
}

} // namespace

void DisplayLoss::watch(std::function<void(bool resumes)> onLost)
{
    std::lock_guard lock(s_guard);
    s_onLost = std::move(onLost);
    s_owner = getpid();
    XSetIOErrorHandler(&onIOError);
    // Before the video system starts: its own handler passes errors on to the one it found.
    if (XErrorHandler previous = XSetErrorHandler(&onError); previous != &onError)
        s_previousErrorHandler = previous;
}

void DisplayLoss::registerConnection(void* display)
{
    static const auto setExitHandler = reinterpret_cast<SetExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
    if (display == nullptr || setExitHandler == nullptr)
        return;
    auto* connection = static_cast<Display*>(display);
    {
        std::lock_guard lock(s_guard);
        if (std::find(s_connections.begin(), s_connections.end(), connection) != s_connections.end())
            return;
        s_connections.push_back(connection);
    }
    setExitHandler(connection, &resumeAfterLoss, nullptr);
}

void DisplayLoss::forgetConnections()
{
    std::lock_guard lock(s_guard);
    s_connections.clear();
}

bool DisplayLoss::happened()
{
    return s_lost.load();
}

void DisplayLoss::resetForTest()
{
    std::lock_guard lock(s_guard);
    s_connections.clear();
    s_onLost = nullptr;
    s_lost = false;
    s_toldResuming = false;
    msgbox::setDisplayGone(false);
}

} // namespace plat
