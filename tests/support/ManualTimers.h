// The master timer for tests without an application: subscriptions fire when the test thread
// (the main thread of the test) calls tick. Header only.
#pragma once

#include "uia/src/events/EventTarget.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testsupport
{

// Replaces the toolkit's timer service while it lives, so time passes only by the milliseconds
// given to tick. The service's static callbacks reach the entries through one shared pointer, so
// only one instance may live at a time. Subscribing adds an entry, tick counts it down and sends
// its event, and unsubscribing marks it for tick to drop.
class ManualTimers
{
public:
    ManualTimers()
    {
        s_self = this;
        QV::UIA::EventTarget::setTimerService(&s_service);
    }
    ~ManualTimers()
    {
        QV::UIA::EventTarget::setTimerService(nullptr);
        s_self = nullptr;
    }

    // ms milliseconds pass: every subscription whose time has come gets event 2.
    void tick(int ms)
    {
        // Goes by index and reads the size each round, since a handler may subscribe and make the
        // vector reallocate.
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            Entry* entry = m_entries[i].get();
            if (entry->removed)
                continue;
            entry->remaining -= ms;
            if (entry->remaining > 0)
                continue;
            // Keeps the overshoot: at interval 100, tick(250) reaches -150, sends one event and
            // leaves -50, so the next tick fires again.
            entry->remaining += entry->interval;
            QV::UIA::TimerEventData data(handle(entry), entry->interval);
            entry->target->sendEvent(QV::UIA::kEventTimer, &data);
        }
        m_entries.erase(
            std::remove_if(m_entries.begin(), m_entries.end(), [](auto& e) { return e->removed; }),
            m_entries.end());
    }
    size_t count() const
    {
        return std::count_if(m_entries.begin(), m_entries.end(), [](auto& e) { return !e->removed; });
    }

private:
    struct Entry
    {
        QV::UIA::EventTarget* target;
        int interval;
        int remaining;
        bool removed = false;
    };
    static QV::UIA::HEventTimer handle(Entry* entry) { return reinterpret_cast<QV::UIA::HEventTimer>(entry); }
    static QV::UIA::HEventTimer subscribe(QV::UIA::EventTarget* target, int interval, int)
    {
        s_self->m_entries.push_back(std::make_unique<Entry>(Entry{target, interval, interval}));
        return handle(s_self->m_entries.back().get());
    }
    static void unsubscribe(QV::UIA::EventTarget*, QV::UIA::HEventTimer timer)
    {
        // Only marks the entry: a handler may unsubscribe during tick, and erasing here would
        // shift the entries under its loop.
        for (auto& entry : s_self->m_entries)
            if (handle(entry.get()) == timer)
                entry->removed = true;
    }

    // Held by pointer so that an entry's address, which is its handle, survives growth of the
    // vector.
    std::vector<std::unique_ptr<Entry>> m_entries;
    static inline ManualTimers* s_self = nullptr;
    static inline const QV::UIA::EventTarget::TimerService s_service{&ManualTimers::subscribe,
                                                                     &ManualTimers::unsubscribe};
};

} // namespace testsupport
