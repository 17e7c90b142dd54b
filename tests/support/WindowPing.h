// Whether a program's window answers the window system now: the _NET_WM_PING a window manager
// sends to tell a window that hangs, sent to the program's top window (found by its _NET_WM_PID)
// and its answer awaited on the root window. The answer comes from the program's event loop, the
// same pass that takes the user's clicks and keys. Include it after gtest and the project's
// headers: Xlib's macros clash with names in them.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>

namespace testsupport
{

class WindowPing
{
public:
    explicit WindowPing(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        m_root = DefaultRootWindow(m_display);
        // The answer is sent to the root window for its substructure's listeners.
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    }
    ~WindowPing()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    // The largest shown top window of the process that takes the ping (its main window), 0 when
    // it has none (yet).
    Window windowOf(pid_t pid)
    {
        if (!m_display)
            return 0;
        Window rootBack = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        long largest = 0;
        if (!XQueryTree(m_display, m_root, &rootBack, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (pidOf(children[i]) == pid && takesPing(children[i]) &&
                XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable &&
                long(attributes.width) * attributes.height > largest)
            {
                found = children[i];
                largest = long(attributes.width) * attributes.height;
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Sends a ping to the window and waits, at most patience, for its answer; the time it took,
    // or a negative time when none came.
    std::chrono::milliseconds ping(Window window, std::chrono::milliseconds patience)
    {
        if (!m_display || window == 0)
            return std::chrono::milliseconds(-1);
        const long stamp = ++m_stamp;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(m_ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = long(window);
        const auto sent = std::chrono::steady_clock::now();
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
        while (std::chrono::steady_clock::now() - sent < patience)
        {
            while (XPending(m_display) > 0)
            {
                XEvent answer{};
                XNextEvent(m_display, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == m_protocols &&
                    Atom(answer.xclient.data.l[0]) == m_ping && answer.xclient.data.l[1] == stamp)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::chrono::milliseconds(-1);
    }

private:
    pid_t pidOf(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(m_display, window, m_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }
    bool takesPing(Window window)
    {
        Atom* protocols = nullptr;
        int count = 0;
        bool takes = false;
        if (XGetWMProtocols(m_display, window, &protocols, &count))
        {
            for (int i = 0; i < count; ++i)
                takes = takes || protocols[i] == m_ping;
            XFree(protocols);
        }
        return takes;
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    Atom m_pid = 0, m_protocols = 0, m_ping = 0;
    long m_stamp = 0;
};

} // namespace testsupport
