// A set of observers that may join or leave while they are being told: changes made during a
// pass wait until it ends, a sink that left is not called again, and the lock is not held while
// a sink runs.
#pragma once

#include <mutex>
#include <set>

namespace Base::GUI::Panels
{

template <class Sink> class SinkSet
{
public:
    void add(Sink* sink)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_removed.erase(sink) != 0)
            return;
        (m_bNotifying ? m_added : m_sinks).insert(sink);
    }
    void remove(Sink* sink)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_added.erase(sink) != 0 || m_sinks.count(sink) == 0)
            return;
        if (m_bNotifying)
            m_removed.insert(sink);
        else
            m_sinks.erase(sink);
    }
    template <class Call> void notify(Call&& call)
    {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        const bool outer = !m_bNotifying;
        m_bNotifying = true;
        const std::set<Sink*> sinks = m_sinks;
        for (Sink* sink : sinks)
        {
            if (m_removed.count(sink) != 0)
                continue;
            lock.unlock();
            call(sink);
            lock.lock();
        }
        if (!outer)
            return;
        m_bNotifying = false;
        m_sinks.insert(m_added.begin(), m_added.end());
        for (Sink* sink : m_removed)
            m_sinks.erase(sink);
        m_added.clear();
        m_removed.clear();
    }
    bool contains(Sink* sink)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return (m_sinks.count(sink) != 0 && m_removed.count(sink) == 0) || m_added.count(sink) != 0;
    }

private:
    std::recursive_mutex m_lock;
    std::set<Sink*> m_sinks;
    std::set<Sink*> m_added;
    std::set<Sink*> m_removed;
    bool m_bNotifying = false;
};

} // namespace Base::GUI::Panels
