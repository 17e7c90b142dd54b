/*
 * Keeps a map of typed values in memory and a text file on disk in step. Changes go through store,
 * which serialises a changed copy, replaces the file through writeAtomically and only then adopts
 * the copy as m_values; load goes the other way through parse. One mutex guards the map and the
 * corrupt flag. That flag, raised by a failed parse, makes the next store move the old file aside
 * before it writes. An object holds no values until load is called, and a change made before that
 * would write a file without the old ones.
 */
#include "platform/prefs/PrefsFile.h"

#include "platform/files/KeepAside.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::prefs
{

namespace
{

// parse compares the whole first line with this text, so a changed header makes existing files
// count as corrupt.
const char* const s_header = "disqora-preferences 1";

// Tab and newline separate fields and lines, so they may not appear raw in a key or value. The
// backslash is escaped too, or a value holding a backslash followed by "t" would come back as a
// tab.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses escape. On false, out holds the part decoded so far and must not be used.
bool unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        // Steps on to the character after the backslash; a backslash at the very end has none and
        // makes the text malformed.
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// Reads errno, so it must be called before anything else that could change it.
std::string errnoText(const std::string& what, const std::string& path)
{
    return path + ": " + what + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        // A write may take fewer bytes than asked for, so the loop goes on from done; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Not the shared atomic file writer: this one sets the permission bits before the first byte
// is written, since the user's domain may hold a password hash.
bool writeAtomically(const std::string& path, const std::string& bytes, mode_t mode, std::string& error)
{
    const std::filesystem::path target(path);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
    {
        error = target.parent_path().string() + ": cannot create folder: " + ec.message();
        return false;
    }
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkstemp overwrites the six X's in temp with the name it chose.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        error = errnoText("cannot create temporary file", path);
        return false;
    }
    // The chain stops at the first failing step, which leaves that step's errno for the message.
    // The flush comes before the rename so that, after a crash, the final name does not lead to a
    // half-written file.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        error = errnoText("cannot write", temp);
    // close stands first in the condition so that it runs even after a failure; its own error is
    // reported only when no earlier one was.
    if (::close(fd) != 0 && ok)
    {
        error = errnoText("cannot write", temp);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
    {
        error = errnoText("cannot replace", path);
        ok = false;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename must reach the disk too, or a crash could bring the old file back.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder does not count as an error, as the new file is already in place.
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::string folderUnder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // A relative path counts as unset, since it would depend on the current folder.
    if (value != nullptr && *value == '/')
        return std::string(value);
    return fallback;
}

} // namespace

std::string userFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/')
        return std::string(config) + "/disqora";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return std::string(home) + "/.config/disqora";
    // Without $HOME (a service or a cron job) the account's home folder still holds the file.
    passwd entry{};
    passwd* found = nullptr;
    // The strings of entry point into this buffer, so the path is copied into the result before it
    // goes away. An unknown user gives return code 0 with found still null, hence both tests.
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return std::string(found->pw_dir) + "/.config/disqora";
    return "";
}

std::string allUsersFolder()
{
    return folderUnder("DISQORA_PREFS_ALL_USERS_DIR", "/etc/disqora");
}

// The map is sorted by key, so equal values give identical text. The integer 7 under "volume"
// becomes the line i, tab, volume, tab, 7.
std::string serialise(const Values& values)
{
    std::string text = std::string(s_header) + "\n";
    for (const auto& [key, value] : values)
    {
        if (const auto* textValue = std::get_if<std::string>(&value))
            text += "s\t" + escape(key) + "\t" + escape(*textValue) + "\n";
        else
            text += "i\t" + escape(key) + "\t" + std::to_string(std::get<int32_t>(value)) + "\n";
    }
    return text;
}

// On false, values may hold the lines read before the bad one. A key that occurs twice keeps its
// last value.
bool parse(const std::string& text, Values& values)
{
    values.clear();
    std::string_view rest(text);
    bool first = true;
    while (!rest.empty())
    {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            return false; // a file cut short: its last line never got its end
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first)
        {
            if (line != s_header)
                return false;
            first = false;
            continue;
        }
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        // The first tab must be at index 1, which makes the type a single letter. In "s", tab,
        // "name", tab, "Ann" the tabs are at 1 and 6, so the key is the 4 characters from index 2.
        // Further tabs stay in the field.
        if (tab1 != 1 || tab2 == std::string_view::npos)
            return false;
        std::string key;
        if (!unescape(line.substr(2, tab2 - 2), key) || key.empty())
            return false;
        const std::string_view field = line.substr(tab2 + 1);
        if (line[0] == 's')
        {
            std::string value;
            if (!unescape(field, value))
                return false;
            values[key] = std::move(value);
        }
        else if (line[0] == 'i')
        {
            int32_t number = 0;
            const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
            // Both tests are needed: "2147483648" fails with a range error, while "12x" converts
            // to 12 but leaves ptr short of the end.
            if (ec != std::errc() || ptr != field.data() + field.size())
                return false;
            values[key] = number;
        }
        else
            return false;
    }
    // Still true for an empty text, which has no header and is therefore refused.
    return !first;
}

PrefsFile::PrefsFile(std::string path, mode_t mode) : m_path(std::move(path)), m_mode(mode) {}

bool PrefsFile::load(std::string& error)
{
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (file == nullptr)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values.clear();
        m_bCorrupt = false;
        if (errno == ENOENT)
            return true;
        error = errnoText("cannot read", m_path);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);

    Values values;
    // The file was read without the lock, so get is not held up by the disk; from here the outcome
    // is applied in one piece.
    std::lock_guard<std::mutex> lock(m_lock);
    if (readError)
    {
        error = m_path + ": cannot read";
        return false; // keep what we had: the file may be fine next time
    }
    if (!parse(text, values))
    {
        m_values.clear();
        // Tells store that the file on disk still holds something worth keeping, though the domain
        // now reads as empty.
        m_bCorrupt = true;
        error = m_path + ": not a preferences file; read as empty, and set aside as " + m_path +
                ".bad (or .bad2, ...) before the next change is written";
        return false;
    }
    m_values = std::move(values);
    m_bCorrupt = false;
    return true;
}

std::optional<Value> PrefsFile::get(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

bool PrefsFile::set(const std::string& key, const Value& value, std::string& error)
{
    // Held across the disk write as well: two threads changing different keys would otherwise
    // start from the same map, and the later write would drop the other's change.
    std::lock_guard<std::mutex> lock(m_lock);
    Values changed = m_values;
    changed[key] = value;
    return store(changed, error);
}

bool PrefsFile::remove(const std::string& key, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Nothing is written and error is left alone, so a missing key differs from a failed write by
    // its lack of a message.
    if (m_values.count(key) == 0)
        return false;
    Values changed = m_values;
    changed.erase(key);
    return store(changed, error);
}

bool PrefsFile::removeAll(std::string& error)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return store(Values(), error);
}

// The caller holds m_lock. m_values is assigned last, so a failed write leaves memory as it was.
bool PrefsFile::store(const Values& values, std::string& error)
{
    if (m_bCorrupt)
    {
        // The user's old file is set aside whole, never silently replaced.
        // Beside earlier kept copies, never over them (".bad", ".bad2", ...).
        if (plat::keepAside(m_path).empty() && errno != ENOENT)
        {
            error = errnoText("cannot set aside", m_path);
            return false;
        }
        // Cleared before the write, because the old file has been moved by now or was already gone
        // (ENOENT). If the write fails, the next store has nothing to set aside.
        m_bCorrupt = false;
    }
    if (!writeAtomically(m_path, serialise(values), m_mode, error))
        return false;
    m_values = values;
    return true;
}

} // namespace plat::prefs
