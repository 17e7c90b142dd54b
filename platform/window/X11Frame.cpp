/*
 * Asks the X server and the window manager about a window by its raw id, blocking on the caller's
 * display until an answer comes. A window may vanish between two calls, so queries that name it
 * run under an ErrorTrap, which turns the server's error into a plain false. request sends the
 * window manager a message and then polls read until the frame is announced or the wait runs out.
 */
#include "platform/window/X11Frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace plat::x11frame
{

namespace
{

// Time a window manager gets to estimate the frame of a window it has not mapped yet.
constexpr auto kRequestWait = std::chrono::milliseconds(250);

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

bool windowManagerRuns(Display* display)
{
    // True asks only for an existing atom: None means no client has named this property yet, so no
    // window manager can have set it.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data) == Success &&
                       items == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

// A request on a window that may be gone: its error is caught here, not told as a fault.
int s_trappedError = 0;
int trapError(Display*, XErrorEvent* error)
{
    s_trappedError = error->error_code;
    return 0;
}

// All traps share s_trappedError, so two must not overlap: the inner one would clear what the
// outer one caught.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : m_pDisplay(display)
    {
        // Errors arrive late, so requests already queued are finished first; their errors go to
        // the previous handler and do not count against this trap.
        XSync(m_pDisplay, False);
        s_trappedError = 0;
        m_previous = XSetErrorHandler(&trapError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    // Waits for the requests so far and says whether any failed.
    bool failed()
    {
        XSync(m_pDisplay, False);
        return s_trappedError != 0;
    }

private:
    Display* m_pDisplay;
    XErrorHandler m_previous = nullptr;
};

} // namespace

bool read(void* display, unsigned long window, Extents& extents)
{
    Display* d = asDisplay(display);
    if (d == nullptr || window == 0)
        return false;
    // Looked up afresh on each call, as the atom may first come into being while request is
    // polling.
    const Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
    if (atom == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(d);
    const int status =
        XGetWindowProperty(d, Window(window), atom, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data);
    const bool ok = !trap.failed() && status == Success && type == XA_CARDINAL && format == 32 && items == 4 &&
                    data != nullptr;
    if (ok)
    {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits; their order
        // is left, right, top, bottom.
        const long* values = reinterpret_cast<const long*>(data);
        extents = Extents{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
    }
    if (data != nullptr)
        XFree(data);
    return ok;
}

bool request(void* display, unsigned long window, Extents& extents)
{
    Display* d = asDisplay(display);
    if (d == nullptr || window == 0 || !windowManagerRuns(d))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    // With these masks the message reaches the client that selected them on the root window, which
    // is the window manager.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
    const auto end = std::chrono::steady_clock::now() + kRequestWait;
    for (;;)
    {
        // Reading comes before the deadline check, so a late wake-up still gets a last look.
        if (read(display, window, extents))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool origin(void* display, unsigned long window, int& x, int& y)
{
    Display* d = asDisplay(display);
    if (d == nullptr || window == 0)
        return false;
    Window child = 0;
    ErrorTrap trap(d);
    const Bool ok = XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return !trap.failed() && ok;
}

bool exists(void* display, unsigned long window)
{
    Display* d = asDisplay(display);
    // A null display or a zero id also counts as not existing.
    if (d == nullptr || window == 0)
        return false;
    XWindowAttributes attributes;
    ErrorTrap trap(d);
    const Status status = XGetWindowAttributes(d, Window(window), &attributes);
    return !trap.failed() && status != 0;
}

} // namespace plat::x11frame
