/*
 * Runs Thread objects on POSIX threads. Thread::create passes the object to HThread::create, whose
 * new thread enters Thread::execute, waits until its handle is stored and the optional start gate
 * opens, and then calls run(). The handle stays set after run() returns, so the owner joins it
 * with waitTermination and releases it with close, unless the object deletes itself. MainThread
 * wraps a thread that already exists, and its handle is forgotten, not released.
 */
#include "gp/src/Thread.h"

#include "gp/src/HEvent.h"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <time.h>

namespace QV::GP
{

Thread* Thread::s_pMain = nullptr;
Thread* Thread::s_pDefaultMain = nullptr;
bool Thread::s_bInit = false;

int32_t ThreadDefinitions::Priority::numberOfClass(ePriority priorityClass)
{
    switch (static_cast<int32_t>(priorityClass))
    {
    case 1:
        return 37;
    case 2:
    case 7:
        return 25;
    case 3:
        return 47;
    case 4:
        return 43;
    case 6:
        return 21;
    default:
        return 31;
    }
}

namespace
{

// Adapts execute to the signature pthread_create needs; the int result travels inside the pointer
// value.
void* threadEntry(void* argument)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(Thread::execute(argument)));
}

// Builds the attributes of a time-sharing thread; false when one of them is refused. The
// time-sharing policy has one scheduling priority here (0), which the priority number maps to.
bool makeAttributes(pthread_attr_t& attributes, unsigned stackSize)
{
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const sched_param param{};
    // Explicit, so that a thread started from a real-time thread does not inherit its policy.
    bool ok = pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) == 0 &&
              pthread_attr_setschedpolicy(&attributes, SCHED_OTHER) == 0 &&
              pthread_attr_setschedparam(&attributes, &param) == 0;
    if (ok && stackSize != 0)
        ok = pthread_attr_setstacksize(&attributes, stackSize) == 0;
    // Destroyed here on failure, so the caller destroys the attributes only after success.
    if (!ok)
        pthread_attr_destroy(&attributes);
    return ok;
}

} // namespace

HThread::~HThread()
{
    delete m_pStartGate;
}

bool HThread::create(void* argument, ThreadDefinitions::Priority, unsigned stackSize, bool startGate)
{
    pthread_attr_t attributes;
    if (!makeAttributes(attributes, stackSize))
        return false;

    // The gate is settled before the thread starts, because execute looks it up as soon as
    // waitCreated returns.
    if (startGate)
    {
        if (m_pStartGate == nullptr)
        {
            m_pStartGate = new HEvent;
            m_pStartGate->create(false);
        }
    }
    else
    {
        delete m_pStartGate;
        m_pStartGate = nullptr;
    }

    // Reset before the start: a true left from an earlier thread would let the new one pass
    // waitCreated before its handle is stored.
    m_bCreated.store(false, std::memory_order_relaxed);
    pthread_t handle{};
    int result = pthread_create(&handle, &attributes, threadEntry, argument);
    pthread_attr_destroy(&attributes);
    if (result != 0)
        return false;
    m_handle = handle;
    m_bValid = true;
    m_bCreated.store(true, std::memory_order_release);
    m_bCreated.notify_all();
    return true;
}

void HThread::start()
{
    m_bJoined = false;
    if (m_pStartGate != nullptr)
        m_pStartGate->signal();
}

void HThread::waitTermination()
{
    // POSIX leaves a second join of the same thread undefined, so the flag makes repeated calls
    // harmless.
    if (!m_bValid || m_bJoined)
        return;
    pthread_join(m_handle, nullptr);
    m_bJoined = true;
}

bool HThread::close()
{
    if (!m_bValid)
        return false;
    if (m_pStartGate != nullptr)
    {
        m_pStartGate->destroy();
        delete m_pStartGate;
        m_pStartGate = nullptr;
    }
    // A join has already released the thread, and its handle must not be used again.
    if (!m_bJoined)
        pthread_detach(m_handle);
    forget();
    return true;
}

void HThread::forget()
{
    m_handle = pthread_t{};
    m_bValid = false;
    m_bJoined = false;
}

void HThread::setPriority(ThreadDefinitions::Priority)
{
    if (!m_bValid)
        return;
    const sched_param param{};
    pthread_setschedparam(m_handle, SCHED_OTHER, &param);
}

ThreadDefinitions::Priority HThread::getPriority() const
{
    int policy = SCHED_OTHER;
    sched_param param{};
    // A priority number has meaning only under the two real-time policies; a failed query also
    // gives the default.
    if (m_bValid && pthread_getschedparam(m_handle, &policy, &param) == 0 &&
        (policy == SCHED_RR || policy == SCHED_FIFO))
        return ThreadDefinitions::Priority::fromNumber(param.sched_priority);
    return ThreadDefinitions::Priority();
}

bool HThread::operator==(const HThread& other) const
{
    // Two empty handles are not equal.
    return m_bValid && other.m_bValid && pthread_equal(m_handle, other.m_handle) != 0;
}

void HThread::_getHCurrentThread(HThread& handle)
{
    handle.m_handle = pthread_self();
    handle.m_bValid = true;
}

void HThread::yieldCurrentThread()
{
    sched_yield();
}

void HThread::sleepCurrentThread(int milliseconds)
{
    if (milliseconds <= 0)
    {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500,000,000 ns, as the nanosecond part must stay below one second.
    timespec span{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal can end the sleep early. nanosleep then stores the time left in span, so the next
    // round sleeps only the rest.
    while (nanosleep(&span, &span) != 0 && errno == EINTR)
    {
    }
}

void HThread::terminateCurrentThread()
{
    pthread_exit(nullptr);
}

bool Thread::create(Priority priority, unsigned stackSize, bool startGate)
{
    // The handle counts as set until close(), so even a finished and joined thread must be closed
    // before a new create.
    if (m_hThread.hasThread())
        return false;
    m_stackSize = stackSize;
    m_priority = priority;
    return m_hThread.create(this, priority, stackSize, startGate);
}

int Thread::execute(void* argument)
{
    if (argument == nullptr)
        return -1;
    Thread* thread = static_cast<Thread*>(argument);
    thread->m_hThread.waitCreated();
    if (HEvent* gate = thread->m_hThread.getStartGate())
        gate->wait();
    thread->run();
    // Read after run(), so run() itself may still set it. Closing detaches the thread, since
    // nobody can join it once the object is gone. Such an object must come from new, and its owner
    // must not touch it after the start.
    if (thread->m_bDeleteOnExit)
    {
        thread->m_hThread.close();
        delete thread;
    }
    return 0;
}

bool Thread::staticInit()
{
    if (s_bInit)
        return false;
    // A MainThread made earlier by the program has already set s_pMain and is kept.
    if (s_pMain == nullptr)
    {
        s_pDefaultMain = new MainThread;
        s_pMain = s_pDefaultMain;
    }
    s_bInit = true;
    return true;
}

void Thread::staticDeInit()
{
    if (s_bInit && s_pDefaultMain != nullptr && s_pMain == s_pDefaultMain)
    {
        delete s_pDefaultMain;
        s_pDefaultMain = nullptr;
        s_pMain = nullptr;
    }
    s_bInit = false;
}

MainThread::MainThread()
{
    m_stackSize = 0;
    m_priority = Priority::fromNumber(31);
    // Takes the calling thread's handle, so the object must be constructed on the thread it stands
    // for.
    HThread::_getHCurrentThread(m_hThread);
    s_pMain = this;
}

MainThread::~MainThread()
{
    // This object did not start the thread, so it must neither join nor detach it.
    m_hThread.forget();
    if (s_pMain == this)
        s_pMain = nullptr;
}

} // namespace QV::GP
