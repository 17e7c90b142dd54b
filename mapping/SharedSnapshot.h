// A structure that an audio thread walks while the main thread changes it, without a lock the
// audio thread could wait on: readers walk an immutable snapshot, a change publishes a new one,
// and the old one is freed only once no reader can still hold it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mapping
{

template <class T> class SharedSnapshot
{
public:
    // Any thread, the audio thread included: no lock, no allocation. Holds the snapshot that was
    // current when it was made until it goes out of scope.
    class Reader
    {
    public:
        explicit Reader(const SharedSnapshot& owner) : m_owner(owner)
        {
            m_owner.m_uReaders.fetch_add(1, std::memory_order_seq_cst);
            ++t_iDepth;
            m_pSnapshot = m_owner.m_pCurrent.load(std::memory_order_seq_cst);
        }
        ~Reader()
        {
            --t_iDepth;
            m_owner.m_uReaders.fetch_sub(1, std::memory_order_seq_cst);
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const T& operator*() const { return *m_pSnapshot; }
        const T* operator->() const { return m_pSnapshot; }

    private:
        const SharedSnapshot& m_owner;
        const T* m_pSnapshot;
    };

    SharedSnapshot() : m_pCurrent(new T()) {}
    ~SharedSnapshot()
    {
        delete m_pCurrent.load();
        for (const T* old : m_retired)
            delete old;
    }
    SharedSnapshot(const SharedSnapshot&) = delete;
    SharedSnapshot& operator=(const SharedSnapshot&) = delete;

    // The thread that changes the structure reads it here without a reader: nothing else
    // replaces it meanwhile.
    const T& current() const { return *m_pCurrent.load(std::memory_order_acquire); }

    // Main thread (one changer at a time): a copy of the current snapshot goes through edit and
    // is published. Returns once no reader holds the old one, unless the calling thread is
    // walking a snapshot itself; the old one is then freed by a later change.
    template <class Edit> void update(Edit&& edit)
    {
        std::lock_guard<std::mutex> guard(m_writer);
        auto next = std::make_unique<T>(*m_pCurrent.load(std::memory_order_acquire));
        edit(*next);
        const T* old = m_pCurrent.exchange(next.release(), std::memory_order_seq_cst);
        m_retired.push_back(old);
        if (t_iDepth != 0)
            return;
        while (m_uReaders.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
        for (const T* retired : m_retired)
            delete retired;
        m_retired.clear();
    }

private:
    static inline thread_local int t_iDepth = 0;

    std::atomic<T*> m_pCurrent;
    mutable std::atomic<unsigned> m_uReaders{0};
    std::mutex m_writer;
    std::vector<const T*> m_retired;
};

} // namespace mapping
