// Changes of the collection the program measures itself while it plays (a deck's detected tempo,
// its bit rate and play time), as against a user's edits. A scope marks the changes made on its
// thread while it lives; every other change of an entry or a list counts as an edit, when it is
// made. The store of the running program watches the count of edits, so that a deck that
// measures all the time never postpones the store of a user's edit.
#pragma once

#include <atomic>
#include <cstdint>

class MeasuredChanges
{
public:
    MeasuredChanges() : m_outer(s_active) { s_active = true; }
    ~MeasuredChanges() { s_active = m_outer; }
    MeasuredChanges(const MeasuredChanges&) = delete;
    MeasuredChanges& operator=(const MeasuredChanges&) = delete;

    // Any thread: a change of an entry or a list is made now; an edit unless a scope marks it.
    static void count()
    {
        if (!s_active)
            s_edits.fetch_add(1, std::memory_order_relaxed);
    }
    // The edits counted so far, in every list.
    static std::uint64_t edits() { return s_edits.load(std::memory_order_relaxed); }

private:
    const bool m_outer;
    static inline thread_local bool s_active = false;
    static inline std::atomic<std::uint64_t> s_edits{0};
};
