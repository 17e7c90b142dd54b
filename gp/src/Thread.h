// Operating-system threads, thread bodies and the object that stands for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace QV::GP
{

class HEvent;

// Carries the nested types of the thread family; no virtual operations.
class ThreadDefinitions
{
public:
    // A priority class; the system uses the numbers only.
    enum ePriority : int32_t
    {
        ePriorityNormal = 0,
        ePriorityBackground = 5
    };

    // One scheduling priority number (31 is the default).
    class Priority
    {
    public:
        Priority() = default;
        Priority(ePriority priorityClass) : m_value(numberOfClass(priorityClass)) {}
        static Priority fromNumber(int32_t number)
        {
            Priority priority;
            priority.m_value = number;
            return priority;
        }

        int32_t getValue() const { return m_value; }
        bool operator==(const Priority& other) const { return m_value == other.m_value; }

        static int32_t numberOfClass(ePriority priorityClass);

    private:
        int32_t m_value = 31;
    };
};

// The handle of one operating-system thread. Used by the thread that owns it only.
class HThread
{
public:
    HThread() = default;
    ~HThread();
    HThread(const HThread&) = delete;
    HThread& operator=(const HThread&) = delete;

    // Starts a thread running Thread::execute(argument) under the time-sharing policy, whatever the
    // policy of the creating thread; every priority number is the policy's one priority. False
    // when the stack size is refused or no thread can be made.
    bool create(void* argument, ThreadDefinitions::Priority priority, unsigned stackSize, bool startGate);
    // Opens the start gate of a thread created with one.
    void start();
    // Joins the thread, if there is one.
    void waitTermination();
    // Releases the handle (detaching a thread that was not joined); never stops the thread.
    // False when there is no thread.
    bool close();

    // Puts the running thread under the time-sharing policy, as create does.
    void setPriority(ThreadDefinitions::Priority priority);
    // The real-time priority of a real-time thread; 31, the default number, under the normal policy.
    ThreadDefinitions::Priority getPriority() const;

    const pthread_t* getOSHandle() const { return m_bValid ? &m_handle : nullptr; }
    bool hasThread() const { return m_bValid; }
    bool isJoined() const { return m_bJoined; }
    HEvent* getStartGate() const { return m_pStartGate; }
    // Called first on the new thread: returns once create() has stored the handle, so a thread
    // that deletes its own object on exit never races the creator's last writes to it.
    void waitCreated() const { m_bCreated.wait(false, std::memory_order_acquire); }
    bool operator==(const HThread& other) const;

    // Writes the calling thread's handle into the given one; its start gate and joined flag stay.
    static void _getHCurrentThread(HThread& handle);
    static void yieldCurrentThread();
    static void sleepCurrentThread(int milliseconds);
    // Ends the calling thread at once (unwinding its stack).
    [[noreturn]] static void terminateCurrentThread();

private:
    friend class MainThread;
    // Forgets the handle without detaching: for handles that name a thread this object did not start.
    void forget();

    pthread_t m_handle{};
    bool m_bValid = false;
    HEvent* m_pStartGate = nullptr;
    bool m_bJoined = false;
    std::atomic<bool> m_bCreated{false};
};

// The abstract body of a thread. The owner stops it by its own means (a flag or an event that
// run() watches), then calls waitTermination() and close() on its handle, then deletes it.
// The destructor neither stops, joins nor detaches the thread.
class Thread : public ThreadDefinitions
{
public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual void run() = 0;

    // Starts the thread unless its handle is already set; false when nothing was started.
    bool create(Priority priority = Priority(ePriorityNormal), unsigned stackSize = 0,
                bool startGate = false);

    // The entry of every new thread, with the Thread object as argument.
    static int execute(void* argument);

    HThread& getHThread() { return m_hThread; }
    const HThread& getHThread() const { return m_hThread; }
    unsigned getStackSize() const { return m_stackSize; }
    Priority getStartPriority() const { return m_priority; }
    // When set, the thread closes its handle and deletes its object as run() returns.
    void setDeleteOnExit(bool deleteOnExit) { m_bDeleteOnExit = deleteOnExit; }

    // Called by the foundation library's start-up and shutdown on the main thread.
    static bool staticInit();
    static void staticDeInit();

    static Thread* s_pMain;
    static Thread* s_pDefaultMain;
    static bool s_bInit;

protected:
    unsigned m_stackSize = 0;
    Priority m_priority;
    HThread m_hThread;
    bool m_bDeleteOnExit = false;
};

// Stands for the thread that started the program.
class MainThread : public Thread
{
public:
    MainThread();
    ~MainThread() override;
    void run() override {}
};

} // namespace QV::GP
