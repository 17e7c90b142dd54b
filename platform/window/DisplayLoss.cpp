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

constexpr int kErrorsTold = 8;
std::atomic<bool> s_lost{false};
std::atomic<bool> s_toldResuming{false};
std::mutex s_guard;
std::function<void(bool)> s_onLost;
std::vector<Display*> s_connections;
pid_t s_owner = 0;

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

// Xlib's default handler ends the process at any request's error, before anything is stored: a
// window another program destroyed under us is enough. The error is told on the terminal and the
// program goes on; one that arrives after the loss (it was on its way when the server went)
// concerns nothing any more.
int onError(Display* display, XErrorEvent* error)
{
    if (s_lost.load())
        return 0;
    // A window drawn at every frame would repeat its error for ever: the first few are told.
    static std::atomic<int> told{0};
    const int count = ++told;
    if (count > kErrorsTold)
        return 0;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error ignored: %s (request %d.%d on 0x%lx)%s\n", text, int(error->request_code),
                 int(error->minor_code), static_cast<unsigned long>(error->resourceid),
                 count == kErrorsTold ? "; further X errors are not told" : "");
    return 0;
}

} // namespace

void DisplayLoss::watch(std::function<void(bool resumes)> onLost)
{
    std::lock_guard lock(s_guard);
    s_onLost = std::move(onLost);
    s_owner = getpid();
    XSetIOErrorHandler(&onIOError);
    // Before the video system starts: its own handler passes errors on to the one it found.
    XSetErrorHandler(&onError);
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
