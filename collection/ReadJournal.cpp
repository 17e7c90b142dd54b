#include "collection/ReadJournal.h"

#include "foundation/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace
{

std::mutex s_lock;
int s_fd = -1;
uint64_t s_nextId = 1;
// The first note of the journal open now: notes before it belong to a process that is gone.
uint64_t s_firstId = 1;
std::map<uint64_t, std::string> s_notes;
// The files the process before ended on, once: a second end on one of them blames it.
std::set<std::string> s_suspects;

// The fault handler's side: the open fault file, and the line of the reader of each thread.
std::atomic<int> s_faultFd{-1};
thread_local const char* t_faultLine = nullptr;
thread_local size_t t_faultLength = 0;

constexpr int c_faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction s_previous[sizeof c_faultSignals / sizeof c_faultSignals[0]];

// One entry a line, "<kind>\t<file>": backslash, tab and line feed escaped, so any file name fits.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == '\\' && i + 1 < line.size())
        {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        else
            out += line[i];
    }
    return out;
}

// A note ("N") or a suspect ("S"); a line without a kind, as journals before the suspects wrote
// them, is a note.
void readJournal(const std::string& path, std::vector<std::string>& notes, std::set<std::string>& suspects)
{
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty())
            continue;
        const bool kind = line.size() > 2 && line[1] == '\t' && (line[0] == 'N' || line[0] == 'S');
        if (kind && line[0] == 'S')
            suspects.insert(unescaped(line.substr(2)));
        else
            notes.push_back(unescaped(kind ? line.substr(2) : line));
    }
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(unescaped(line));
    return lines;
}

// The whole journal, rewritten in place: no sync, as only a dead process's page cache is read.
void writeJournal()
{
    if (s_fd < 0)
        return;
    std::string text;
    for (const std::string& file : s_suspects)
        text += "S\t" + escaped(file) + '\n';
    for (const auto& [id, file] : s_notes)
        text += "N\t" + escaped(file) + '\n';
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = pwrite(s_fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    if (ftruncate(s_fd, static_cast<off_t>(text.size())) != 0)
        Log::warnf("The reading journal cannot be shortened: %s", std::strerror(errno));
}

// A fault on a thread inside a reader: its file is written down with async-signal-safe calls
// only, then the disposition before ours (the default's end, or a sanitizer's report) takes the
// signal.
void onFault(int signal, siginfo_t*, void*)
{
    const int fd = s_faultFd.load();
    if (fd >= 0 && t_faultLine != nullptr)
    {
        size_t done = 0;
        while (done < t_faultLength)
        {
            const ssize_t n = write(fd, t_faultLine + done, t_faultLength - done);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                done += static_cast<size_t>(n);
        }
    }
    for (size_t i = 0; i < sizeof c_faultSignals / sizeof c_faultSignals[0]; ++i)
        if (c_faultSignals[i] == signal)
            sigaction(signal, &s_previous[i], nullptr);
    // A fault raised by a call (abort, raise) is not raised again by returning; a fault of an
    // instruction is, and the pending one goes first.
    raise(signal);
}

void installFaultHandler()
{
    static const bool installed = []
    {
        struct sigaction action{};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < sizeof c_faultSignals / sizeof c_faultSignals[0]; ++i)
            sigaction(c_faultSignals[i], &action, &s_previous[i]);
        return true;
    }();
    (void)installed;
}

} // namespace

std::vector<std::string> ReadJournal::open(const std::string& folder)
{
    std::lock_guard hold(s_lock);
    const std::string path = folder + "/" + kFileName;
    const std::string faultPath = folder + "/" + kFaultFileName;
    std::vector<std::string> notes;
    std::set<std::string> suspects;
    readJournal(path, notes, suspects);
    std::set<std::string> blamed;
    for (const std::string& file : readLines(faultPath))
        blamed.insert(file);
    s_suspects.clear();
    for (const std::string& file : notes)
    {
        if (blamed.count(file) != 0)
            continue;
        if (suspects.count(file) != 0)
            blamed.insert(file);
        else
        {
            // Killed from outside, or ended by its own watchdog, while this file was read: the
            // file is blamed only if that happens again.
            s_suspects.insert(file);
            Log::logf(Log::eInfo, String("The program before ended while reading %s; the file is read again."),
                      file.c_str());
        }
    }

    if (s_fd >= 0)
        ::close(s_fd);
    s_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (s_fd < 0)
        Log::warnf("The reading journal %s cannot be opened: %s", path.c_str(), std::strerror(errno));
    s_notes.clear();
    s_firstId = s_nextId;
    writeJournal();
    const int faultFd = ::open(faultPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (faultFd < 0)
        Log::warnf("The reading journal's fault file %s cannot be opened: %s", faultPath.c_str(), std::strerror(errno));
    const int previousFd = s_faultFd.exchange(faultFd);
    if (previousFd >= 0)
        ::close(previousFd);
    installFaultHandler();
    return std::vector<std::string>(blamed.begin(), blamed.end());
}

void ReadJournal::close()
{
    std::lock_guard hold(s_lock);
    if (s_fd < 0)
        return;
    s_notes.clear();
    s_suspects.clear();
    writeJournal();
    ::close(s_fd);
    s_fd = -1;
}

ReadJournal::Note::Note(const std::string& file)
{
    {
        std::lock_guard hold(s_lock);
        if (s_fd < 0)
            return;
        m_id = s_nextId++;
        s_notes.emplace(m_id, file);
        writeJournal();
    }
    m_file = file;
    m_faultLine = escaped(file) + '\n';
    m_pOuterLine = t_faultLine;
    m_outerLength = t_faultLength;
    t_faultLine = m_faultLine.data();
    t_faultLength = m_faultLine.size();
    static const char* const s_faultFile = std::getenv(kFaultVariable);
    if (s_faultFile != nullptr && file == s_faultFile)
        raise(SIGSEGV);
}

ReadJournal::Note::~Note()
{
    if (m_id == 0)
        return;
    t_faultLine = m_pOuterLine;
    t_faultLength = m_outerLength;
    std::lock_guard hold(s_lock);
    if (m_id < s_firstId)
        return;
    // Read through: whatever ended a process on it before, it was not this file.
    const bool cleared = s_suspects.erase(m_file) != 0;
    if (s_notes.erase(m_id) != 0 || cleared)
        writeJournal();
}
