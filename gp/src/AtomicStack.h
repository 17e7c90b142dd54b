// A lock-free last-in first-out list of records, linked through a link field of the record.
#pragma once

#include <atomic>

namespace QV::GP::Atomic
{

// Any thread may push, the audio thread included; a consumer takes the whole list at once. With
// no single pop there is nothing for a stale head to confuse (no ABA). The record type names its
// link field m_pStackLink, or passes another one as the second argument.
template <typename T, T* T::*Link = &T::m_pStackLink> class Stack
{
public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void push(T* record)
    {
        T* head = m_pHead.load(std::memory_order_relaxed);
        do
        {
            record->*Link = head;
        } while (!m_pHead.compare_exchange_weak(head, record, std::memory_order_release,
                                                std::memory_order_relaxed));
    }

    // Every record pushed so far, newest first through their links; the stack is empty after.
    T* takeAll() { return m_pHead.exchange(nullptr, std::memory_order_acquire); }

    bool isEmpty() const { return m_pHead.load(std::memory_order_relaxed) == nullptr; }

private:
    std::atomic<T*> m_pHead{nullptr};
};

} // namespace QV::GP::Atomic
