// SIGINT and SIGTERM (Ctrl+C, logout, a service manager) as the application's quit request.
// The handler only writes one byte into a pipe; a watcher thread reads it and calls the quit
// procedure, which must be safe to call from another thread (posting to the main loop).
#pragma once

#include <functional>

namespace plat
{

class QuitSignals
{
public:
    // Main thread, once. onQuit runs on the watcher thread, once per signal received; until it
    // returns true it is called again every 50 ms (the main loop may not be running yet).
    static bool install(std::function<bool()> onQuit);
    // Any thread: the program's own quit request (its display went away), taken as a signal is.
    static void request();
    // Restores the default actions and joins the watcher.
    static void uninstall();
};

} // namespace plat
