#include "gp/src/Assertion.h"

#include "gp/src/Message.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace QV::GP
{

int s_lAssertReenter = 1;

namespace
{

std::atomic<Assertion::Handler> s_pPreHandler{nullptr};
std::atomic<Assertion::Handler> s_pTerminationHandler{nullptr};
std::atomic<const char*> s_pCaption{nullptr};
std::atomic<bool> s_bSilent{false};

// Recursive so that a failure raised from a handler or the box on the reporting thread
// goes on; another thread waits here until the first report ends the process. A plain
// pthread mutex has no destructor, so exit() cannot tear it down under a waiting thread.
pthread_mutex_t s_reportLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

} // namespace

void InvokeDebugger()
{
    // Without a tracer SIGTRAP would kill the process before the failure is reported.
    if (debuggerAttached())
        std::raise(SIGTRAP);
}

void Assertion::DoFail(const char* file, int line, const char* message)
{
    pthread_mutex_lock(&s_reportLock);

    if (--s_lAssertReenter < 0)
    {
        ++s_lAssertReenter;
        InvokeDebugger();
    }

    if (Handler pre = s_pPreHandler.load())
        pre();

    char text[1024];
    if (message != nullptr)
        std::snprintf(text, sizeof(text), "Error %s:%d\n\n%s", file, line, message);
    else
        std::snprintf(text, sizeof(text), "Error %s:%d", file, line);
    Message::show(text, Message::eTypeOK, Message::eBtnDefault);

    if (Handler termination = s_pTerminationHandler.load())
        termination();

    std::exit(1);
}

Assertion::Handler Assertion::setPreHandler(Handler handler)
{
    return s_pPreHandler.exchange(handler);
}

Assertion::Handler Assertion::setTerminationHandler(Handler handler)
{
    return s_pTerminationHandler.exchange(handler);
}

const char* Assertion::setCaption(const char* caption)
{
    return s_pCaption.exchange(caption);
}

const char* Assertion::getCaption()
{
    const char* caption = s_pCaption.load();
    return caption != nullptr ? caption : "QV GP Library Runtime Error";
}

void Assertion::setSilent(bool silent)
{
    s_bSilent = silent;
}

} // namespace QV::GP
