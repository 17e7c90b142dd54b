// Collects the files of one drop from another program out of SDL's drop events: a begin, one event
// per file (or text), a complete. A file event that comes without a begin is a drop of its own.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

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

    // Takes one event; the file or text name the event owns is released here, so the caller must
    // not release it again.
    Step take(const SDL_Event& event);

    // The dropped files (POSIX paths) in the order they came, and the window they were dropped on.
    const std::vector<std::string>& files() const { return m_files; }
    uint32_t windowId() const { return m_windowId; }
    void clear();

    // Builds the events a desktop sends for a drop of these files, for pushing onto SDL's queue.
    static std::vector<SDL_Event> makeDropEvents(uint32_t windowId, const std::vector<std::string>& paths);
    // Releases the names held by events that were never taken.
    static void releaseEvent(SDL_Event& event);

private:
    bool m_bCollecting = false;
    uint32_t m_windowId = 0;
    std::vector<std::string> m_files;
};

} // namespace plat
