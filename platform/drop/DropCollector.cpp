#include "platform/drop/DropCollector.h"

#include <SDL.h>

namespace plat
{

void DropCollector::clear()
{
    m_bCollecting = false;
    m_windowId = 0;
    m_files.clear();
}

DropCollector::Step DropCollector::take(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_DROPBEGIN:
        clear();
        m_bCollecting = true;
        m_windowId = event.drop.windowID;
        return Step::Collecting;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    {
        const bool single = !m_bCollecting;
        if (single)
        {
            clear();
            m_windowId = event.drop.windowID;
        }
        if (event.drop.file)
        {
            // Dropped texts (URLs, snippets) are no files.
            if (event.type == SDL_DROPFILE)
                m_files.emplace_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        return single ? Step::Complete : Step::Collecting;
    }
    case SDL_DROPCOMPLETE:
        if (!m_bCollecting)
            clear();
        m_bCollecting = false;
        m_windowId = event.drop.windowID ? event.drop.windowID : m_windowId;
        return Step::Complete;
    default:
        return Step::None;
    }
}

std::vector<SDL_Event> DropCollector::makeDropEvents(uint32_t windowId, const std::vector<std::string>& paths)
{
    std::vector<SDL_Event> events;
    SDL_Event event{};
    event.drop.type = SDL_DROPBEGIN;
    event.drop.windowID = windowId;
    events.push_back(event);
    for (const std::string& path : paths)
    {
        event.drop.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path.c_str());
        events.push_back(event);
    }
    event.drop.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    events.push_back(event);
    return events;
}

void DropCollector::releaseEvent(SDL_Event& event)
{
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file)
    {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

} // namespace plat
