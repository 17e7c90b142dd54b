// A locked, ordered list of callbacks that an item is handed to until one takes it.
#pragma once

#include "gp/src/CriticalSection.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace mapping::osc
{

// The lock is recursive: a callback may add a listener, which is reached in the same pass.
template <typename T> class TListenerList
{
public:
    using tCallback = bool (*)(void* argument, T item);

    TListenerList() { m_cs.init(); }
    ~TListenerList() { m_cs.deInit(); }
    TListenerList(const TListenerList&) = delete;
    TListenerList& operator=(const TListenerList&) = delete;

    void add(tCallback callback, void* argument)
    {
        m_cs.enter();
        m_listeners.emplace_back(callback, argument);
        m_cs.leave();
    }
    void remove(tCallback callback, void* argument)
    {
        m_cs.enter();
        std::erase(m_listeners, std::make_pair(callback, argument));
        m_cs.leave();
    }
    // True when a listener took the item.
    bool call(T item)
    {
        m_cs.enter();
        const bool taken = callLocked(item);
        m_cs.leave();
        return taken;
    }
    // For the audio thread, which may not wait: false without calling anybody when the lock is
    // held elsewhere (a listener being added or removed); taken tells what the listeners said.
    bool tryCall(T item, bool& taken)
    {
        if (!m_cs.tryEnter())
            return false;
        taken = callLocked(item);
        m_cs.leave();
        return true;
    }

    // Holds the lock over several calls (the audio thread's dispatch of one block).
    bool tryEnter() { return m_cs.tryEnter(); }
    void leave() { m_cs.leave(); }

private:
    bool callLocked(T item)
    {
        for (size_t i = 0; i < m_listeners.size(); ++i)
        {
            const auto [callback, argument] = m_listeners[i];
            if (callback != nullptr && callback(argument, item))
                return true;
        }
        return false;
    }

    std::vector<std::pair<tCallback, void*>> m_listeners;
    QV::GP::CriticalSection m_cs;
};

} // namespace mapping::osc
