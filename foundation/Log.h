// The application log: one line per message with a level prefix, appended to the log file, echoed
// to the standard output, kept in a history of the last 128 lines and handed to the listeners.
// Any thread may log; the recursive log lock keeps whole messages in one order everywhere.
#pragma once

#include "foundation/LogSink.h"
#include "foundation/RealTimeScope.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"

#include <boost/format/format_fwd.hpp>

#include <list>
#include <string>
#include <set>

namespace QV::GP
{
class FileName;
} // namespace QV::GP

class Log
{
public:
    using EVerbosity = ::EVerbosity;
    static constexpr EVerbosity eError = eVerbosityError;
    static constexpr EVerbosity eWarning = eVerbosityWarning;
    static constexpr EVerbosity eInfo = eVerbosityInfo;
    static constexpr EVerbosity eTrace = eVerbosityTrace;
    static constexpr EVerbosity eDebug = eVerbosityDebug;
    static constexpr size_t sc_nHistorySize = 128;

    // The listener lock: initialised before init, released after deInit.
    static bool initSinkCS();
    static void deInitSinkCS();
    // Reads "Log.Verbosity" from the registry and opens the file for appending; a file that
    // cannot be opened leaves the log working without it.
    static void init(const QV::GP::FileName& file);
    static void deInit();

    // Control characters in the text (a line feed of an outside text would forge a line, escape
    // sequences would drive the terminal) are written as \n, \r, \t or \xNN.
    static void log(EVerbosity verbosity, const String& text);
    // printf-style with text as the format; nothing is formatted unless the line is written.
    template <typename... Args> static void logf(EVerbosity verbosity, const String& text, Args... args)
    {
        QV::RealTimeScope::guard("Log::logf");
        if (!isWritten(verbosity))
            return;
        String line;
        line.format(text.getBuffer(), args...);
        log(verbosity, line);
    }
    static void
    logf(EVerbosity verbosity,
         const boost::basic_format<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t>>& text);
    static void cr();
    // A warning about a file, stream or peer the program could not use, printf-style, naming
    // it; nothing is formatted unless warnings are written. Lines are cut at 1,023 bytes.
    // Invalid UTF-8 in the arguments is written as \xNN per byte, never reinterpreted.
    static void warnf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Outside bytes (a path, a name from the network) as log text: control bytes and bytes that
    // are not well-formed UTF-8 are escaped as \n, \r, \t or \xNN.
    static std::string escapeOutside(const std::string& bytes);

    // The log file is started afresh as "<name>.1" reaches this size, keeping the given number
    // of earlier files ("<name>.1" newest); a line is never cut between two files.
    static constexpr size_t sc_nDefaultFileLimit = 10 * 1024 * 1024;
    static constexpr int sc_nDefaultKeptFiles = 3;
    static void setFileLimit(size_t bytes, int keptFiles);

    // Changes made while the listeners are being called take effect when that dispatch ends.
    static void addCallbackSink(LogSink* sink);
    static void removeCallbackSink(LogSink* sink);

    // A copy of the history, oldest first.
    static std::list<LogEntry> getHistory();
    static EVerbosity getVerbosity() { return m_eVerbosity; }
    static bool isWritten(EVerbosity verbosity) { return s_bInited && verbosity <= m_eVerbosity; }

private:
    static void dispatch(const LogEntry& entry);
    static void openFile();
    static void rotateFile();

    static bool s_bInited;
    static EVerbosity m_eVerbosity;
    static QV::GP::CriticalSection m_cs;
    static std::list<LogEntry> m_lstLog;
    static std::set<LogSink*> m_setLogSink;
    static std::set<LogSink*> m_setAddLogSink;
    static std::set<LogSink*> m_setRemoveLogSink;
    static bool m_bCallingLogSink;
    static QV::GP::CriticalSection m_csLogSink;
};
