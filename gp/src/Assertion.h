// The failure path every assertion of the libraries takes: a message box, then the process ends.
#pragma once

namespace QV::GP
{

// Starts at 1; each failure report being shown holds one count, so a failure raised while
// another is reported on the same thread drives it below zero. Guarded by the report lock.
extern int s_lAssertReenter;

// Stops in an attached debugger; does nothing when no debugger is attached.
void InvokeDebugger();

class Assertion
{
public:
    using Handler = void (*)();

    // Reports the failure with its source file and line (and the message, may be null) and
    // ends the process with exit status 1. Any thread may call it; concurrent failures are
    // reported one at a time, and the first one ends the process.
    [[noreturn]] static void DoFail(const char* file, int line, const char* message);

    static Handler setPreHandler(Handler handler);
    static Handler setTerminationHandler(Handler handler);
    static const char* setCaption(const char* caption);
    static const char* getCaption();
    static void setSilent(bool silent);
};

} // namespace QV::GP

// Checks a condition in every build and takes the failure path with the expression as message.
#define QV_ASSERT(condition)                                                                                 \
    ((condition) ? static_cast<void>(0) : ::QV::GP::Assertion::DoFail(__FILE__, __LINE__, #condition))
