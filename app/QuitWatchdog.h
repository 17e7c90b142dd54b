// Bounds the end of the program. Once a quit is asked for, the shutdown must reach its stores
// (settings, mappings, the collection and the playlists) within kStoresBegin and end them within
// kStoresEnd; when it does not (a window system that never answers holds the main thread, a disk
// that stopped answering holds a store), the watchdog stores them itself on a thread of its own.
// Once they are stored, the process must end within kEndAfterStores (a reader or a window that
// never returns holds the rest of the shutdown); it then ends as a quit that stored everything
// does, with status 0. Either way it ends with a log line instead of hanging for ever.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace app
{

class QuitWatchdog
{
public:
    static constexpr std::chrono::seconds kStoresBegin{30};
    // A large collection on a busy machine takes a while to write; a store that takes longer
    // than this has met a disk that does not answer.
    static constexpr std::chrono::seconds kStoresEnd{120};
    // The watchdog's own store may itself meet what holds the main thread: it is not waited for
    // longer than this.
    static constexpr std::chrono::seconds kEmergencyStore{120};
    static constexpr std::chrono::seconds kEndAfterStores{30};

    // How the process ends: the reason is logged, then the process exits at once with the status:
    // 0 when everything was stored, 1 when the watchdog had to store itself. Tests pass their own.
    using End = std::function<void(const std::string& reason, int status)>;
    static void endProcess(const std::string& reason, int status);

    explicit QuitWatchdog(End end = &QuitWatchdog::endProcess, std::chrono::milliseconds storesBegin = kStoresBegin,
                          std::chrono::milliseconds endAfterStores = kEndAfterStores,
                          std::chrono::milliseconds storesEnd = kStoresEnd);
    // The watch ends with the object: a process that got here ended well.
    ~QuitWatchdog();
    QuitWatchdog(const QuitWatchdog&) = delete;
    QuitWatchdog& operator=(const QuitWatchdog&) = delete;
    // Takes the other's bounds and end (a test gives the application's watchdog short ones); the
    // watch this one had ends as with the destructor.
    QuitWatchdog& operator=(QuitWatchdog&& other) noexcept;

    // Main thread: from now on the calls below watch; before, they do nothing (an application
    // object that is not the program's, as in tests, is never ended).
    void arm();
    // Any thread: the quit was asked for; only the first call starts the watch. store runs on the
    // watchdog's thread when the shutdown's own stores never began.
    void begin(std::function<void()> store);
    // Main thread: the shutdown's stores began, and ended. Each without begin starts the watch
    // (a quit that came another way).
    void storesBegun();
    void storesDone();
    // Main thread, after storesDone: a shutdown that could go on only by waiting for something
    // that may never come (a thread held in the open of a file that does not answer) ends the
    // process here, as a quit that stored everything ends: the reason is logged and the status
    // is 0. Answers false, doing nothing, when the watchdog is not armed.
    bool endStored(const std::string& reason);

private:
    void endWatch();

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace app
