#include "platform/files/AtomicFile.h"

#include "platform/files/Nodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace plat
{

namespace
{

// Read without changing it: setting and restoring the mask would race with other threads.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// The name of a new version before its commit: the prefix and six characters of mkostemp.
std::string temporaryPrefix(const std::string& name)
{
    return "." + name + ".";
}
constexpr size_t kTemporarySuffix = 6;

} // namespace

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open(const std::string& givenPath)
{
    discard();
    if (givenPath.empty() || givenPath.back() == '/')
        return false;
    // A link is kept and the file it points at is replaced.
    std::string path = givenPath;
    if (isLink(givenPath))
        resolveLink(givenPath, path);
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Same folder, so the rename never crosses file systems; the leading dot hides it from listings.
    std::string pattern = folder + (slash == std::string::npos ? "/" : "") + temporaryPrefix(name) + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp makes 0600; keep the old file's permissions, or the usual ones for a new file.
    struct stat st;
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0)
    {
        mode = st.st_mode & 07777;
    }
    else
    {
        mode = 0666 & ~currentUmask();
    }
    ::fchmod(fd, mode);
    m_fd = fd;
    m_failed = false;
    m_target = path;
    m_temp = buf.data();
    return true;
}

bool AtomicFile::restrictToOwner()
{
    return m_fd >= 0 && ::fchmod(m_fd, 0600) == 0;
}

size_t AtomicFile::removeStale(const std::string& givenPath)
{
    std::string path = givenPath;
    if (isLink(givenPath))
        resolveLink(givenPath, path);
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string prefix = temporaryPrefix(slash == std::string::npos ? path : path.substr(slash + 1));
    DIR* listing = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!listing)
        return 0;
    const int folderFd = ::dirfd(listing);
    size_t removed = 0;
    while (const dirent* entry = ::readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only plain files of this user: a link or a folder of that name was not made by a write.
        struct stat info;
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        if (::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool AtomicFile::write(const void* data, size_t count)
{
    if (m_fd < 0 || m_failed)
        return false;
    const char* p = static_cast<const char*>(data);
    while (count > 0)
    {
        ssize_t n = ::write(m_fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_failed = true;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::seek(long long offset, int whence)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (::lseek(m_fd, static_cast<off_t>(offset), whence) < 0)
    {
        m_failed = true;
        return false;
    }
    return true;
}

long long AtomicFile::position() const
{
    return m_fd < 0 ? -1 : static_cast<long long>(::lseek(m_fd, 0, SEEK_CUR));
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return false;
    if (m_failed || ::fsync(m_fd) != 0)
    {
        discard();
        return false;
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_target.c_str()) != 0)
    {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    // The rename itself must reach the disk too, or a crash could bring back the old name.
    size_t slash = m_target.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1);
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0)
    {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void AtomicFile::discard()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty())
    {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_failed = false;
}

} // namespace plat
