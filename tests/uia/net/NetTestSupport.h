// Helpers of the network tests: an event recorder hook and a plain loopback listener.
#pragma once

#include "uia/src/events/EventHook.h"
#include "uia/src/net/Socket.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace nettest
{

// Bytes from..to of a body whose every byte depends on its position, so a misplaced range shows.
inline std::string testData(size_t from, size_t to)
{
    std::string bytes;
    for (size_t i = from; i < to; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

struct RecordedEvent
{
    uint32_t id;
    int error = 0;
    int newState = 0;
    int oldState = 0;
};

// Records the events of one target; other threads wait for them.
class EventRecorder : public QV::UIA::EventHook
{
public:
    // Runs on the delivering thread before the event is recorded; may call back into the socket.
    std::function<void(uint32_t id, QV::UIA::EventData* data)> onEventAction;

    ~EventRecorder() { clearAction(); }

    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        std::function<void(uint32_t, QV::UIA::EventData*)> action;
        {
            std::lock_guard lock(m_mutex);
            action = onEventAction;
        }
        if (action)
            action(id, data);
        RecordedEvent event{id};
        if (id == QV::UIA::kEventSocketState)
        {
            auto* state = static_cast<QV::UIA::SocketStateEventData*>(data);
            event.error = state->m_eError;
            event.newState = state->m_eNewState;
            event.oldState = state->m_eOldState;
        }
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
        return callNextHook(handle, target, id, data);
    }

    void clearAction()
    {
        std::lock_guard lock(m_mutex);
        onEventAction = nullptr;
    }
    void setAction(std::function<void(uint32_t, QV::UIA::EventData*)> action)
    {
        std::lock_guard lock(m_mutex);
        onEventAction = std::move(action);
    }

    // Waits (10 s by default, so a fault fails instead of hanging) until the predicate holds over
    // the events so far.
    bool waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& predicate, int seconds = 10)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return predicate(m_events); });
    }
    bool waitForState(int newState)
    {
        return waitFor(
            [&](const std::vector<RecordedEvent>& events)
            {
                for (const RecordedEvent& event : events)
                    if (event.id == QV::UIA::kEventSocketState && event.newState == newState)
                        return true;
                return false;
            });
    }
    bool waitForEvent(uint32_t id)
    {
        return waitFor(
            [&](const std::vector<RecordedEvent>& events)
            {
                for (const RecordedEvent& event : events)
                    if (event.id == id)
                        return true;
                return false;
            });
    }
    std::vector<RecordedEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<RecordedEvent> stateEvents()
    {
        std::vector<RecordedEvent> states;
        for (const RecordedEvent& event : events())
            if (event.id == QV::UIA::kEventSocketState)
                states.push_back(event);
        return states;
    }
    int count(uint32_t id)
    {
        int n = 0;
        for (const RecordedEvent& event : events())
            n += event.id == id;
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedEvent> m_events;
};

// A blocking TCP listener on 127.0.0.1 with a port the system chose.
class Listener
{
public:
    explicit Listener(bool listening = true)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        if (listening)
            ::listen(m_fd, 8);
    }
    ~Listener() { ::close(m_fd); }
    uint16_t port() const { return m_port; }
    int acceptOne() { return ::accept(m_fd, nullptr, nullptr); }

private:
    int m_fd;
    uint16_t m_port = 0;
};

} // namespace nettest
