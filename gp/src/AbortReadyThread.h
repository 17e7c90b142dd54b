// A thread body that its owner can ask to stop, and the pointer that owns one.
#pragma once

#include "gp/src/Thread.h"

#include <atomic>

// The body polls isAbortRequested() at its safe points; the flags are read and written across threads.
class AbortReadyThread : public QV::GP::Thread
{
public:
    AbortReadyThread() = default;

    void requestAbort() { m_bAbortRequested.store(true); }
    bool isAbortRequested() const { return m_bAbortRequested.load(); }
    // The request itself, for a body that hands it to code polling a flag of its own.
    const std::atomic<bool>& abortRequest() const { return m_bAbortRequested; }
    // Set by the body when it leaves early because of the request.
    void setAborted() { m_bAborted.store(true); }
    bool isAborted() const { return m_bAborted.load(); }

private:
    std::atomic<bool> m_bAbortRequested{false};
    std::atomic<bool> m_bAborted{false};
};

// Owns at most one running AbortReadyThread subclass. Used by its owning thread only.
template <typename T> class ThreadPtr
{
public:
    ThreadPtr() = default;
    explicit ThreadPtr(T* thread) : m_pThread(thread) {}
    // A thread object must not be deleted while it runs: the owner's destruction stops it.
    ~ThreadPtr() { abort(); }
    ThreadPtr(const ThreadPtr&) = delete;
    ThreadPtr& operator=(const ThreadPtr&) = delete;

    // Stops and deletes a thread owned before, then owns the new one.
    ThreadPtr& operator=(T* thread)
    {
        abort();
        m_pThread = thread;
        return *this;
    }

    // Asks the thread to stop, waits until it has ended, releases its handle and deletes it.
    void abort()
    {
        if (m_pThread == nullptr)
            return;
        m_pThread->requestAbort();
        m_pThread->getHThread().waitTermination();
        m_pThread->getHThread().close();
        delete m_pThread;
        m_pThread = nullptr;
    }

    T* get() const { return m_pThread; }
    T* operator->() const { return m_pThread; }
    explicit operator bool() const { return m_pThread != nullptr; }

private:
    T* m_pThread = nullptr;
};
