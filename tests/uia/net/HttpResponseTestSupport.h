// Collects what an HTTP response client reports: its events and the body it delivers.
#pragma once

#include "uia/src/net/HTTPResponseClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace nettest
{

class ResponseCollector : public QV::UIA::EventHook
{
public:
    // The hook leaves the client when either of them goes.
    void attach(QV::UIA::HTTPResponseClient& client) { client.installHook(this); }

    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        using namespace QV::UIA;
        if (id == kEventHTTPContent)
        {
            auto* client = static_cast<HTTPResponseEventData*>(data)->m_pClient;
            m_bInContent = true;
            char buffer[1000];
            // Appended piece by piece: a failing read ends the connection (and so wakes the
            // waiter) before it returns what it read.
            for (unsigned got; (got = client->readContent(buffer, sizeof buffer)) > 0;)
            {
                std::lock_guard lock(m_mutex);
                m_body.append(buffer, got);
            }
            m_bInContent = false;
        }
        bool closed = id == kEventHTTPSocketState &&
                      static_cast<HTTPSocketStateEventData*>(data)->m_pState->m_eNewState == eSocketClosed;
        if (id == kEventHTTPHeaderReceived)
            m_bAccepted = static_cast<HTTPResponseEventData*>(data)->m_pClient->isHeaderAccepted();
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(id);
            // A close inside a content read counts once that read has handed over its bytes.
            m_bPendingClose = m_bPendingClose || closed;
            if (!m_bInContent)
                m_bClosed = m_bPendingClose;
        }
        m_changed.notify_all();
        return callNextHook(handle, target, id, data);
    }

    // Waits until the connection has closed (10 s at most).
    bool waitClosed()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_bClosed; });
    }
    // Waits until the body holds the text (30 s at most, for a loaded machine): for servers that keep the connection.
    bool waitForBody(const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_body.find(text) != std::string::npos || m_bClosed; }) &&
               m_body.find(text) != std::string::npos;
    }
    std::string body()
    {
        std::lock_guard lock(m_mutex);
        return m_body;
    }
    int count(uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (uint32_t event : m_events)
            n += event == id;
        return n;
    }
    bool accepted() const { return m_bAccepted; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_events;
    std::string m_body;
    bool m_bClosed = false;
    bool m_bPendingClose = false;
    bool m_bInContent = false; // socket thread only
    bool m_bAccepted = false;
};

} // namespace nettest
