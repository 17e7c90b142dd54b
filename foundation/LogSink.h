// One line of the application log and the listeners that receive every line.
#pragma once

#include "foundation/String.h"

#include <cstdint>

enum EVerbosity : int32_t
{
    eVerbosityError = 0,   // "ERROR: "
    eVerbosityWarning = 1, // "WARNING: "
    eVerbosityInfo = 2,    // no prefix
    eVerbosityTrace = 3,   // "TRC: "
    eVerbosityDebug = 4    // "DBG: "
};

class LogEntry
{
public:
    LogEntry(const String& line, EVerbosity verbosity) : m_sLine(line), m_eVerbosity(verbosity) {}

    const String& getLine() const { return m_sLine; }
    EVerbosity getVerbosity() const { return m_eVerbosity; }

private:
    String m_sLine; // as written, prefix included
    EVerbosity m_eVerbosity;
};

// Called on the logging thread with the log lock held; may log, and may add or remove listeners
// (itself included): such changes take effect when the current line has been dispatched.
class LogSink
{
public:
    virtual void onLog(const LogEntry& entry) = 0;

protected:
    ~LogSink() = default; // owned by whoever registers it
};
