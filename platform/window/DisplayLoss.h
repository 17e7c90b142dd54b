// The X server going away under the program (it ended, or its connection broke). Xlib's own answer
// ends the process from inside whatever call noticed it: nothing the user changed since the last
// store is kept, and the static objects are torn down under a still running program. Here the loss
// is reported instead, and the program takes its normal quit path without the display.
//
// Connections the program made itself (the windows' display, registered by NativeWindow) get an
// exit handler that returns: the X call that noticed the loss comes back, and from then on the
// windows, message boxes and cursors no longer reach the display. On a connection without one (a
// library's own connection, or an Xlib older than 1.7) the call cannot come back: the program
// stores what it must keep right there, and the process then ends without its exit handlers.
#pragma once

#include <functional>

namespace plat
{

class DisplayLoss
{
public:
    // The exit status of a program that lost its display.
    static constexpr int kExitStatus = 1;

    // Main thread, before the video system starts; installs the I/O error handler, and an error
    // handler that drops the errors arriving after the loss (others go to Xlib's default).
    // onLost runs once, on the thread whose X call noticed the loss. `resumes` true: that call
    // returns and the program goes on without the display (post the quit and return). False: the
    // call cannot return; store what must be kept before returning, the process then ends with
    // kExitStatus.
    static void watch(std::function<void(bool resumes)> onLost);
    // Gives one connection (an Xlib Display*) the exit handler that lets its calls return after
    // the loss; a no-op where Xlib has no exit handlers.
    static void registerConnection(void* display);
    // The video system closed its connections: a later one may come at the same address.
    static void forgetConnections();
    // True once the display is gone: nothing may be drawn, shown or asked on it any more.
    static bool happened();

    // For tests: forgets the loss, the connections and onLost (Xlib's handler stays installed).
    static void resetForTest();
};

} // namespace plat
