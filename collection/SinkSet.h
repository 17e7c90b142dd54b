// A set of observers that is safe to call out to from several threads at once.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// The notifier pattern of the model: sinks are called in ascending address order with the lock
// left around each call, so a sink may take its own locks, notify again or (un)register sinks.
// Registrations and removals made while any pass runs, on any thread, are parked and applied when
// the last running pass ends; so overlapping passes (nested on one thread or on several threads)
// never walk a set that changes under them.
template <class Sink> class SinkSet
{
public:
    SinkSet() = default;
    SinkSet(const SinkSet&) = delete;
    SinkSet& operator=(const SinkSet&) = delete;

    // Null is ignored; a pending removal of the sink is cancelled.
    void add(Sink* sink)
    {
        if (!sink)
            return;
        std::lock_guard lock(m_mutex);
        if (m_remove.erase(sink) > 0)
            return;
        if (m_nPasses > 0)
            m_add.insert(sink);
        else
            m_sinks.insert(sink);
    }

    // A pending registration is cancelled. Waits while another thread is inside a call of this
    // sink, so that a sink may unregister in its destructor; the caller must not hold a lock
    // that the sink's operations take.
    void remove(Sink* sink)
    {
        std::unique_lock lock(m_mutex);
        if (m_add.erase(sink) > 0)
            return;
        if (m_sinks.count(sink) == 0)
            return;
        if (m_nPasses > 0)
            m_remove.insert(sink);
        else
            m_sinks.erase(sink);
        const auto self = std::this_thread::get_id();
        m_callDone.wait(lock,
                        [&]
                        {
                            return std::none_of(m_inCall.begin(), m_inCall.end(),
                                                [&](const auto& call)
                                                { return call.first == sink && call.second != self; });
                        });
    }

    // call(sink) for every registered sink that is not waiting for its removal.
    template <class F> void forEach(F&& call)
    {
        std::unique_lock lock(m_mutex);
        ++m_nPasses;
        const auto self = std::this_thread::get_id();
        for (Sink* sink : m_sinks)
        {
            if (m_remove.count(sink) > 0)
                continue;
            m_inCall.emplace_back(sink, self);
            lock.unlock();
            call(sink);
            lock.lock();
            m_inCall.erase(std::find(m_inCall.begin(), m_inCall.end(), std::make_pair(sink, self)));
            m_callDone.notify_all();
        }
        if (--m_nPasses == 0)
        {
            m_sinks.insert(m_add.begin(), m_add.end());
            m_add.clear();
            for (Sink* sink : m_remove)
                m_sinks.erase(sink);
            m_remove.clear();
        }
    }

    bool contains(Sink* sink)
    {
        std::lock_guard lock(m_mutex);
        return m_sinks.count(sink) > 0 && m_remove.count(sink) == 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_callDone;
    std::set<Sink*> m_sinks;
    std::set<Sink*> m_add;
    std::set<Sink*> m_remove;
    int m_nPasses = 0;
    // The sinks being called right now, with the calling thread.
    std::vector<std::pair<Sink*, std::thread::id>> m_inCall;
};
