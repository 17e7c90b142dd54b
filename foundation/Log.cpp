/*
 * Writes each message that passes the level test as one line to the log file, a bounded history,
 * standard output and the registered listeners, in that order. logf, warnf and cr all end in log,
 * which does this under m_cs; that lock guards the file, its byte count and the history. The
 * listener sets have their own lock, m_csLogSink, and dispatch defers changes made to them while
 * it is calling out.
 */
#include "foundation/Log.h"

#include "foundation/RealTimeScope.h"
#include "foundation/Utf8.h"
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
QV::GP::FileName s_fileName;
// Running size of the open file: openFile sets it and log adds to it, so the limit can be tested
// without asking the storage for each line.
size_t s_fileBytes = 0;
size_t s_fileLimit = Log::sc_nDefaultFileLimit;
int s_keptFiles = Log::sc_nDefaultKeptFiles;

void appendEscaped(std::string& out, unsigned char byte)
{
    switch (byte)
    {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        // Room for the backslash, the x, two digits and the terminator: byte 0x1B gives \x1B.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    }
}

// Escapes C0 controls, DEL and the C1 controls (U+0080 to U+009F, two bytes in UTF-8); with
// checkUtf8 also each byte of a sequence that is not well-formed UTF-8.
std::string escapeControls(const std::string& bytes, bool checkUtf8)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F)
        {
            appendEscaped(out, byte);
            ++i;
            continue;
        }
        if (byte < 0x80)
        {
            out += char(byte);
            ++i;
            continue;
        }
        // The lead byte tells the length: E2 means 3, so E2 82 AC is copied as one character. A
        // continuation byte without a lead, such as 82, gives 1 and is escaped below.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        const bool whole = i + length <= bytes.size() && length > 1 &&
                           (!checkUtf8 || QV::GP::utf8CharCount(bytes.data() + i, length) == 1);
        if (!whole)
        {
            appendEscaped(out, byte);
            // Only the one byte is consumed, so the scan resumes right after it: with checkUtf8,
            // C3 41 becomes \xC3 followed by A.
            ++i;
            continue;
        }
        // C2 85 is U+0085 and comes out as \x85: the second byte equals the code point, so the
        // lead byte is dropped.
        if (byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
            appendEscaped(out, static_cast<unsigned char>(bytes[i + 1]));
        else
            out.append(bytes, i, length);
        i += length;
    }
    return out;
}

// Spares ordinary lines the rebuild. It must recognise the same controls as escapeControls, or
// they would reach the file unescaped.
bool needsEscape(const char* text, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && i + 1 < bytes && static_cast<unsigned char>(text[i + 1]) < 0xA0))
            return true;
    }
    return false;
}

// Holds a lock for a scope. A lock that is not initialised is skipped: that only happens on the
// main thread before start-up or after shutdown, when no other thread logs.
class Section
{
public:
    // The choice is made once and kept in m_pCS, so the destructor leaves exactly what was entered
    // here.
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
    // eInfo lands here: its lines carry no prefix.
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
    // Without a registry implementation the current level stays in force.
    if (QV::GP::Registry::s_pImpl)
        QV::GP::Registry::get("Log.Verbosity", verbosity, verbosity, QV::GP::Registry::eGetUserOrAllUsers);
    // A stored 9 becomes 4 and a stored -1 becomes 0.
    m_eVerbosity = static_cast<EVerbosity>(std::clamp(verbosity, 0, 4));

    s_fileName = file;
    s_fileName.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN));
    openFile();
    // A file already full from earlier runs is rotated before the opening lines go in.
    if (s_fileBytes >= s_fileLimit)
        rotateFile();

    m_cs.init();
    s_bInited = true;
    log(eInfo, String());
    log(eInfo, String(">>> LOG OPEN, ") + localTimeText());
}

void Log::openFile()
{
    s_fileBytes = 0;
    // The log grows across runs: an existing file is appended to.
    if (QV::GP::FileManager::existsFile(s_fileName))
    {
        if (s_file.open(s_fileName, QV::GP::IStorage::eAccessReadWrite))
        {
            s_file.getStorage()->seek(0, QV::GP::IStorage::eSeekFromEnd);
            // The end position is the size so far, from which the limit goes on counting.
            s_fileBytes = size_t(std::max<int64_t>(0, s_file.getStorage()->getPos()));
        }
    }
    else
    {
        s_file.open(s_fileName, QV::GP::IStorage::eAccessWrite);
    }
}

// Called with m_cs held, or from init before that lock exists. With three kept files, .3 is
// deleted, .2 becomes .3, .1 becomes .2 and the current file becomes .1.
void Log::rotateFile()
{
    s_file.close();
    const std::string path = s_fileName.getSystemPath(false);
    if (!path.empty())
    {
        std::remove((path + "." + std::to_string(s_keptFiles)).c_str());
        // Runs from the highest number down, so each target name is already free; upwards, .1
        // would overwrite .2 before .2 had moved.
        for (int n = s_keptFiles - 1; n >= 1; --n)
            std::rename((path + "." + std::to_string(n)).c_str(), (path + "." + std::to_string(n + 1)).c_str());
        if (s_keptFiles > 0)
            std::rename(path.c_str(), (path + ".1").c_str());
        else
            std::remove(path.c_str());
    }
    openFile();
}

void Log::setFileLimit(size_t bytes, int keptFiles)
{
    Section section(m_cs);
    // Takes effect with the next line written; nothing is rotated here.
    s_fileLimit = std::max<size_t>(bytes, 1);
    s_keptFiles = std::max(keptFiles, 0);
}

std::string Log::escapeOutside(const std::string& bytes)
{
    return escapeControls(bytes, true);
}

void Log::deInit()
{
    if (!s_bInited)
        return;
    // The closing lines need the file open and the lock alive, so both are given up only after
    // them.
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
    // Held until the listeners have returned, so they receive messages in file order. A listener
    // must therefore not wait for another thread that is logging.
    Section section(m_cs);
    String line = String(prefixOf(verbosity)) + text;
    // The narrow copy is UTF-8: its length is counted in bytes, not in characters.
    if (needsEscape(line, std::strlen(line)))
        line = String(escapeControls(static_cast<const char*>(line), false).c_str());
    const char* narrow = line;
    const size_t bytes = std::strlen(narrow);
    if (s_file.getStorage()->isOpen())
    {
        // The extra 1 is the line feed. With a limit of 100 and 94 bytes written, a 5-byte line
        // still fits; at 95 the file rotates first. An empty file takes even a line longer than
        // the limit, since rotating would gain nothing.
        if (s_fileBytes + bytes + 1 > s_fileLimit && s_fileBytes > 0)
            rotateFile();
        if (bytes)
            s_file.writeRaw(narrow, static_cast<uint32_t>(bytes));
        s_file.writeU8('\n');
        // Flushing per line keeps finished lines from waiting in the stream if the process ends
        // abruptly.
        s_file.flush();
        s_fileBytes += bytes + 1;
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
    // The loop walks a copy, so it does not depend on m_setLogSink while the lock is released.
    const std::set<LogSink*> sinks = m_setLogSink;
    for (LogSink* sink : sinks)
    {
        // A listener removed earlier in this pass is still in the copy and must not be called.
        if (m_setRemoveLogSink.count(sink))
            continue;
        // Released during the call so that other threads can add or remove listeners meanwhile.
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
    // The format is expanded only when the level is written.
    if (isWritten(verbosity))
        log(verbosity, String(text.str().c_str()));
}

void Log::warnf(const char* format, ...)
{
    QV::RealTimeScope::guard("Log::warnf");
    if (!isWritten(eWarning))
        return;
    // Longer messages are cut to 1023 bytes; a UTF-8 character split by the cut is escaped byte by
    // byte.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log(eWarning, String(escapeOutside(line).c_str()));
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
    // During a dispatch the removal is only noted: dispatch skips the listener from now on and
    // erases it at the end of the outermost pass.
    if (m_bCallingLogSink)
        m_setRemoveLogSink.insert(sink);
    else
        m_setLogSink.erase(sink);
}

std::list<LogEntry> Log::getHistory()
{
    Section section(m_cs);
    // The copy is made under the lock, so the caller can walk it while others log.
    return m_lstLog;
}
