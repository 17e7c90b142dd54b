/*
 * Gathers the paths of one drop from a run of events, which take() receives one at a time and
 * answers with whether the drop goes on or is whole. The result stays readable after
 * Step::Complete, until the next drop starts or clear() empties it. pushDropEvents() queues the
 * same run of events on the event loop.
 */
#include "platform/drop/DropCollector.h"

#include "platform/events/EventLoop.h"

namespace plat
{

void DropCollector::clear()
{
    m_bCollecting = false;
    m_windowId = 0;
    m_files.clear();
}

DropCollector::Step DropCollector::take(const InputEvent& event)
{
    switch (event.kind)
    {
    case InputEvent::Kind::DropBegin:
        clear();
        m_bCollecting = true;
        m_windowId = event.windowId;
        return Step::Collecting;
    case InputEvent::Kind::DropFile:
    case InputEvent::Kind::DropText:
    {
        const bool single = !m_bCollecting;
        if (single)
        {
            clear();
            m_windowId = event.windowId;
        }
        // Dropped texts (URLs, snippets) are no files.
        if (event.text != nullptr && event.kind == InputEvent::Kind::DropFile)
            m_files.emplace_back(event.text);
        return single ? Step::Complete : Step::Collecting;
    }
    case InputEvent::Kind::DropComplete:
        // A complete with no begin reports an empty drop, not the files of the last one.
        if (!m_bCollecting)
            clear();
        m_bCollecting = false;
        // A complete that names no window keeps the one from the begin.
        m_windowId = event.windowId ? event.windowId : m_windowId;
        return Step::Complete;
    default:
        return Step::None;
    }
}

bool DropCollector::pushDropEvents(uint32_t windowId, const std::vector<std::string>& paths)
{
    InputEvent event;
    event.windowId = windowId;
    event.kind = InputEvent::Kind::DropBegin;
    bool pushed = EventLoop::push(event);
    for (const std::string& path : paths)
    {
        event.kind = InputEvent::Kind::DropFile;
        event.text = path.c_str();
        // The push stands first, so one refusal does not stop the later events from being queued.
        pushed = EventLoop::push(event) && pushed;
    }
    event.kind = InputEvent::Kind::DropComplete;
    event.text = nullptr;
    return EventLoop::push(event) && pushed;
}

} // namespace plat
