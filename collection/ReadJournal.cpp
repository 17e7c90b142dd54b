#include "collection/ReadJournal.h"

#include "foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace
{

std::mutex s_lock;
int s_fd = -1;
uint64_t s_nextId = 1;
std::map<uint64_t, std::string> s_notes;

// One note a line: backslash and line feed escaped, so any file name fits.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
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
            out += line[++i] == 'n' ? '\n' : line[i];
        else
            out += line[i];
    }
    return out;
}

// The whole journal, rewritten in place: no sync, as only a dead process's page cache is read.
void writeNotes()
{
    if (s_fd < 0)
        return;
    std::string text;
    for (const auto& [id, file] : s_notes)
        text += escaped(file) + '\n';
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

} // namespace

std::vector<std::string> ReadJournal::open(const std::string& folder)
{
    std::lock_guard hold(s_lock);
    std::vector<std::string> left;
    const std::string path = folder + "/" + kFileName;
    {
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                left.push_back(unescaped(line));
    }
    if (s_fd >= 0)
        ::close(s_fd);
    s_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (s_fd < 0)
        Log::warnf("The reading journal %s cannot be opened: %s", path.c_str(), std::strerror(errno));
    s_notes.clear();
    writeNotes();
    return left;
}

void ReadJournal::close()
{
    std::lock_guard hold(s_lock);
    if (s_fd < 0)
        return;
    s_notes.clear();
    writeNotes();
    ::close(s_fd);
    s_fd = -1;
}

ReadJournal::Note::Note(const std::string& file)
{
    std::lock_guard hold(s_lock);
    if (s_fd < 0)
        return;
    m_id = s_nextId++;
    s_notes.emplace(m_id, file);
    writeNotes();
}

ReadJournal::Note::~Note()
{
    std::lock_guard hold(s_lock);
    if (m_id == 0 || s_notes.erase(m_id) == 0)
        return;
    writeNotes();
}
