// Collects the files of one drop from another program out of the loop's drop events: a begin, one
// event per file (or text), a complete. A file event that comes without a begin is a drop of its
// own. Main thread only.
#pragma once

#include "platform/events/InputEvent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat
{

class DropCollector
{
public:
    enum class Step
    {
        None, // not a drop event
        Collecting,
        Complete, // the drop is whole: files() and windowId() describe it
    };

    // Takes one event (the loop frees the event's name after its delivery).
    Step take(const InputEvent& event);

    // The dropped files (POSIX paths) in the order they came, and the window they were dropped on.
    const std::vector<std::string>& files() const { return m_files; }
    uint32_t windowId() const { return m_windowId; }
    void clear();

    // Queues the events a desktop sends for a drop of these files on the window (the desktop's
    // part, for tests); false when the queue refused one of them.
    static bool pushDropEvents(uint32_t windowId, const std::vector<std::string>& paths);

private:
    bool m_bCollecting = false;
    uint32_t m_windowId = 0;
    std::vector<std::string> m_files;
};

} // namespace plat
