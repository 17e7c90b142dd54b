#include "foundation/Log.h"

#include "foundation/RealTimeScope.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileStream.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{

QV::GP::FileStream s_file;

// Holds a lock for a scope. A lock that is not initialised is skipped: that only happens on the
// main thread before start-up or after shutdown, when no other thread logs.
class Section
{
public:
    explicit Section(QV::GP::CriticalSection& cs) : m_pCS(cs.isInitialised() ? &cs : nullptr)
    {
        if (m_pCS)
            m_pCS->enter();
    }
    ~Section()
    {
        if (m_pCS)
            m_pCS->leave();
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    QV::GP::CriticalSection* m_pCS;
};

const char* prefixOf(Log::EVerbosity verbosity)
{
    switch (verbosity)
    {
    case Log::eError:
        return "ERROR: ";
    case Log::eWarning:
        return "WARNING: ";
    case Log::eTrace:
        return "TRC: ";
    case Log::eDebug:
        return "DBG: ";
    default:
        return "";
    }
}

// The local time as asctime writes it, without its final line feed.
String localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64] = {};
    asctime_r(&local, buffer);
    buffer[std::strcspn(buffer, "\n")] = 0;
    return String(buffer);
}

} // namespace

bool Log::s_bInited = false;
Log::EVerbosity Log::m_eVerbosity = Log::eWarning;
QV::GP::CriticalSection Log::m_cs;
std::list<LogEntry> Log::m_lstLog;
std::set<LogSink*> Log::m_setLogSink;
std::set<LogSink*> Log::m_setAddLogSink;
std::set<LogSink*> Log::m_setRemoveLogSink;
bool Log::m_bCallingLogSink = false;
QV::GP::CriticalSection Log::m_csLogSink;

bool Log::initSinkCS()
{
    return m_csLogSink.init();
}

void Log::deInitSinkCS()
{
    m_csLogSink.deInit();
}

void Log::init(const QV::GP::FileName& file)
{
    int verbosity = m_eVerbosity;
    if (QV::GP::Registry::s_pImpl)
        QV::GP::Registry::get("Log.Verbosity", verbosity, verbosity, QV::GP::Registry::eGetUserOrAllUsers);
    m_eVerbosity = static_cast<EVerbosity>(std::clamp(verbosity, 0, 4));

    QV::GP::FileName name(file);
    name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN));
    // The log grows across runs: an existing file is appended to.
    if (QV::GP::FileManager::existsFile(name))
    {
        if (s_file.open(name, QV::GP::IStorage::eAccessReadWrite))
            s_file.getStorage()->seek(0, QV::GP::IStorage::eSeekFromEnd);
    }
    else
    {
        s_file.open(name, QV::GP::IStorage::eAccessWrite);
    }

    m_cs.init();
    s_bInited = true;
    log(eInfo, String());
    log(eInfo, String(">>> LOG OPEN, ") + localTimeText());
}

void Log::deInit()
{
    if (!s_bInited)
        return;
    log(eInfo, String());
    log(eInfo, String("<<< LOG CLOSE, ") + localTimeText());
    s_bInited = false;
    s_file.close();
    m_cs.deInit();
}

void Log::log(EVerbosity verbosity, const String& text)
{
    QV::RealTimeScope::guard("Log::log");
    if (!isWritten(verbosity))
        return;
    Section section(m_cs);
    const String line = String(prefixOf(verbosity)) + text;

    // The narrow copy is UTF-8: its length is counted in bytes, not in characters.
    const char* narrow = line;
    const size_t bytes = std::strlen(narrow);
    if (s_file.getStorage()->isOpen())
    {
        if (bytes)
            s_file.writeRaw(narrow, static_cast<uint32_t>(bytes));
        s_file.writeU8('\n');
        s_file.flush();
    }

    m_lstLog.emplace_back(line, verbosity);
    while (m_lstLog.size() > sc_nHistorySize)
        m_lstLog.pop_front();

    std::fwrite(narrow, 1, bytes, stdout);
    std::fputc('\n', stdout);

    // A copy: a listener that logs may push this entry out of the history.
    const LogEntry entry = m_lstLog.back();
    dispatch(entry);
}

void Log::dispatch(const LogEntry& entry)
{
    Section section(m_csLogSink);
    const bool locked = m_csLogSink.isInitialised();
    // A nested message from a listener dispatches in full inside this one; the flag and the
    // pending sets belong to the outermost dispatch.
    const bool outermost = !m_bCallingLogSink;
    m_bCallingLogSink = true;
    const std::set<LogSink*> sinks = m_setLogSink;
    for (LogSink* sink : sinks)
    {
        if (m_setRemoveLogSink.count(sink))
            continue;
        if (locked)
            m_csLogSink.leave();
        sink->onLog(entry);
        if (locked)
            m_csLogSink.enter();
    }
    if (!outermost)
        return;
    m_bCallingLogSink = false;
    m_setLogSink.insert(m_setAddLogSink.begin(), m_setAddLogSink.end());
    for (LogSink* sink : m_setRemoveLogSink)
        m_setLogSink.erase(sink);
    m_setAddLogSink.clear();
    m_setRemoveLogSink.clear();
}

void Log::logf(EVerbosity verbosity,
               const boost::basic_format<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t>>& text)
{
    QV::RealTimeScope::guard("Log::logf");
    if (isWritten(verbosity))
        log(verbosity, String(text.str().c_str()));
}

void Log::warnf(const char* format, ...)
{
    QV::RealTimeScope::guard("Log::warnf");
    if (!isWritten(eWarning))
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log(eWarning, String(line));
}

void Log::cr()
{
    log(eInfo, String());
}

void Log::addCallbackSink(LogSink* sink)
{
    if (!sink)
        return;
    Section section(m_csLogSink);
    if (m_setRemoveLogSink.erase(sink))
        return; // the pending removal is cancelled; it stays registered
    if (m_bCallingLogSink)
        m_setAddLogSink.insert(sink);
    else
        m_setLogSink.insert(sink);
}

void Log::removeCallbackSink(LogSink* sink)
{
    Section section(m_csLogSink);
    if (m_setAddLogSink.erase(sink))
        return; // the pending addition is cancelled
    if (!m_setLogSink.count(sink))
        return;
    if (m_bCallingLogSink)
        m_setRemoveLogSink.insert(sink);
    else
        m_setLogSink.erase(sink);
}

std::list<LogEntry> Log::getHistory()
{
    Section section(m_cs);
    return m_lstLog;
}
