/*
 * Turns the kernel's mount list into named volumes and answers questions about them from a cached
 * copy. Each query takes the mutex, lets changedLocked decide whether the cache still holds, has
 * refreshLocked read the source again if not, and copies its result out. parseMountInfo does the
 * real work on plain text, so a file or a string can stand in for the live table. takeChanges
 * keeps a second list, the one it last reported, and compares the current volumes with it.
 */
#include "platform/files/MountTable.h"

#include "platform/files/ColonPath.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace plat
{

namespace
{

constexpr const char* cDefaultSource = "/proc/self/mountinfo";

// The three lists decide which mounts become volumes; other types, such as tmpfs or proc, are left
// out unless mounted at "/". The list that holds a type also settles its kind, except for udf,
// which is listed here but becomes Optical.
constexpr std::array<std::string_view, 13> cDiskTypes = {"ext2",    "ext3",    "ext4",  "xfs",  "btrfs",
                                                         "f2fs",    "vfat",    "exfat", "ntfs", "ntfs3",
                                                         "fuseblk", "hfsplus", "udf"};
constexpr std::array<std::string_view, 1> cOpticalOnlyTypes = {"iso9660"};
constexpr std::array<std::string_view, 5> cNetworkTypes = {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"};

template <size_t N> bool among(const std::array<std::string_view, N>& list, std::string_view v)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        // A first digit of at most 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a blank. A backslash without three such digits after it is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7')
        {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        }
        else
        {
            out += s[i];
        }
    }
    return out;
}

// The fields are views into the line and live only as long as its text. Runs of blanks give no
// empty fields.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string lastComponent(const std::string& mountPoint)
{
    size_t slash = mountPoint.find_last_of('/');
    return slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
}

} // namespace

bool isVolumeFsType(std::string_view fsType, std::string_view mountPoint)
{
    // The root counts whatever its type, so a system running on an overlay still has its root
    // volume.
    if (mountPoint == "/")
        return true;
    return among(cDiskTypes, fsType) || among(cOpticalOnlyTypes, fsType) || among(cNetworkTypes, fsType);
}

// Works in three passes: read the lines into mounts, pick and name the volumes, then set each kind
// and the home flag. The root volume comes first and the others keep the order of the text, which
// also decides who gets a number on a name clash.
std::vector<MountedVolume> parseMountInfo(std::string_view text, const std::string& home)
{
    std::vector<MountedVolume> mounts;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;

        std::vector<std::string_view> f = splitFields(line);
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        // The number of optional fields varies, so the type and source are found from the dash: at
        // least six fields stand before it, and two must follow. These checks make f[4], dash + 1
        // and dash + 2 valid below.
        if (f.size() < 5 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3)
            continue;
        MountedVolume v;
        v.id = static_cast<int32_t>(std::strtol(std::string(f[0]).c_str(), nullptr, 10));
        v.mountPoint = unescape(f[4]);
        if (v.mountPoint.empty() || v.mountPoint[0] != '/')
            continue;
        // A volume is named by its last component: "/media/x/" and "//" name the same places as
        // "/media/x" and "/", never a volume without a name.
        while (v.mountPoint.size() > 1 && v.mountPoint.back() == '/')
            v.mountPoint.pop_back();
        v.fsType = unescape(*(dash + 1));
        v.device = unescape(*(dash + 2));
        // A later mount on the same point hides the earlier one.
        std::erase_if(mounts, [&](const MountedVolume& m) { return m.mountPoint == v.mountPoint; });
        mounts.push_back(std::move(v));
    }

    std::vector<MountedVolume> volumes;
    auto root = std::find_if(mounts.begin(), mounts.end(),
                             [](const MountedVolume& m) { return m.mountPoint == "/"; });
    MountedVolume rootVolume;
    // Without a root line, as with empty text, a root volume is still made. The result is
    // therefore never empty, which the access to volumes[deepest] relies on.
    if (root != mounts.end())
        rootVolume = *root;
    rootVolume.mountPoint = "/";
    rootVolume.name = "Root";
    volumes.push_back(rootVolume);

    // "Root" is taken from the start, so a disk mounted at "/media/Root" is named "Root 2".
    std::map<std::string, int> taken{{"Root", 1}};
    for (MountedVolume& m : mounts)
    {
        if (m.mountPoint == "/" || !isVolumeFsType(m.fsType, m.mountPoint))
            continue;
        // The name is put in colon form, because a ':' in it would end the volume name in a colon
        // path.
        std::string base = componentToColon(lastComponent(m.mountPoint));
        std::string name = base;
        // " 2", " 3", ... on a clash, skipping names another volume already carries.
        for (int n = 2; taken.count(name); ++n)
            name = base + " " + std::to_string(n);
        // With "/media/usb" and "/mnt/usb" in this order, the first is "usb" and the second "usb
        // 2". Unique names let volumeByName stop at its first hit.
        taken[name] = 1;
        m.name = name;
        volumes.push_back(std::move(m));
    }

    size_t deepest = 0, deepestLen = 0;
    for (size_t i = 0; i < volumes.size(); ++i)
    {
        MountedVolume& v = volumes[i];
        if (among(cOpticalOnlyTypes, v.fsType) || v.fsType == "udf")
            v.kind = VolumeKind::Optical;
        else if (among(cNetworkTypes, v.fsType))
            v.kind = VolumeKind::NetworkShare;
        else
            v.kind = VolumeKind::LocalDisk;
        // The longest mount point containing the home folder wins: for "/home/u" with volumes "/"
        // and "/home", the lengths 1 and 5 select "/home". If none contains it, as with a relative
        // path, index 0 leaves the flag on the root.
        if (!home.empty() && pathIsBelow(home, v.mountPoint) && v.mountPoint.size() >= deepestLen)
        {
            deepest = i;
            deepestLen = v.mountPoint.size();
        }
    }
    if (!home.empty())
        volumes[deepest].holdsHome = true;
    return volumes;
}

std::mutex MountTable::s_mutex;
std::vector<MountedVolume> MountTable::s_volumes;
std::string MountTable::s_sourcePath;
std::string MountTable::s_sourceText;
bool MountTable::s_useText = false;
bool MountTable::s_valid = false;
int MountTable::s_watchFd = -1;
std::vector<MountedVolume> MountTable::s_reported;
bool MountTable::s_bReported = false;

// Tells whether the cache must be read again. The caller holds s_mutex.
bool MountTable::changedLocked()
{
    if (!s_valid)
        return true;
    // A source set by the caller is not watched; after its first read only invalidate or another
    // set call has it read again.
    if (s_useText || !s_sourcePath.empty())
        return false;
    // Without a descriptor to watch, changes cannot be noticed, so each query reads the table
    // anew.
    if (s_watchFd < 0)
        return true;
    // The kernel flags the mountinfo file with POLLPRI once the table has changed since it was read.
    pollfd p{s_watchFd, POLLPRI, 0};
    // The timeout of 0 makes this a check that does not wait.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
}

// Rebuilds the cache from the chosen source. The caller holds s_mutex, which is not recursive:
// nothing called from here may use the public queries, and so neither posixToColon nor
// colonToPosix, which take the lock again.
void MountTable::refreshLocked()
{
    const char* home = std::getenv("HOME");
    std::string text;
    if (s_useText)
    {
        text = s_sourceText;
    }
    else
    {
        const std::string& path = s_sourcePath.empty() ? std::string(cDefaultSource) : s_sourcePath;
        // A file that cannot be opened gives empty text, and so just the root volume.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        if (s_sourcePath.empty())
        {
            // Opened once and kept, for changedLocked to poll on later queries.
            if (s_watchFd < 0)
                s_watchFd = ::open(cDefaultSource, O_RDONLY | O_CLOEXEC);
            if (s_watchFd >= 0)
            {
                // Reading the watched descriptor to its end re-arms the change notification.
                char buf[4096];
                ::lseek(s_watchFd, 0, SEEK_SET);
                while (::read(s_watchFd, buf, sizeof buf) > 0)
                {
                }
            }
        }
    }
    s_volumes = parseMountInfo(text, home ? std::string(home) : std::string());
    s_valid = true;
}

std::vector<MountedVolume> MountTable::volumes()
{
    std::lock_guard lock(s_mutex);
    if (changedLocked())
        refreshLocked();
    // Returned as a copy made under the lock, so a later refresh cannot change the list in the
    // caller's hands.
    return s_volumes;
}

void MountTable::invalidate()
{
    std::lock_guard lock(s_mutex);
    // Only marks the cache as stale; the next query does the reading. The list takeChanges
    // compares with is kept, so changes are still found.
    s_valid = false;
}

void MountTable::setSourcePath(const std::string& path)
{
    std::lock_guard lock(s_mutex);
    // An empty path selects the live table again.
    s_sourcePath = path;
    s_useText = false;
    s_valid = false;
}

void MountTable::setSourceText(const std::string& text)
{
    std::lock_guard lock(s_mutex);
    s_sourceText = text;
    s_useText = true;
    s_valid = false;
}

// Reports each difference once, to whoever asks first, since the comparison list is shared by all
// callers. The very first call only records the current volumes and returns false.
bool MountTable::takeChanges(std::vector<MountedVolume>& mounted, std::vector<MountedVolume>& unmounted)
{
    mounted.clear();
    unmounted.clear();
    std::lock_guard lock(s_mutex);
    if (changedLocked())
        refreshLocked();
    auto has = [](const std::vector<MountedVolume>& list, const MountedVolume& v)
    {
        // The id is compared as well as the place: a disk replaced by another at the same mount
        // point appears in both lists when the ids differ.
        return std::any_of(list.begin(), list.end(), [&](const MountedVolume& m)
                           { return m.id == v.id && m.mountPoint == v.mountPoint; });
    };
    if (s_bReported)
    {
        for (const MountedVolume& v : s_reported)
            if (!has(s_volumes, v))
                unmounted.push_back(v);
        for (const MountedVolume& v : s_volumes)
            if (!has(s_reported, v))
                mounted.push_back(v);
    }
    s_reported = s_volumes;
    s_bReported = true;
    return !mounted.empty() || !unmounted.empty();
}

bool MountTable::volumeForPath(const std::string& posix, MountedVolume& out)
{
    std::lock_guard lock(s_mutex);
    if (changedLocked())
        refreshLocked();
    const MountedVolume* best = nullptr;
    // Volumes can nest, so the longest match is taken: for "/media/usb/a" both "/" and
    // "/media/usb" fit, and the latter wins. As the root is always present, only a path without a
    // leading slash finds nothing.
    for (const MountedVolume& v : s_volumes)
        if (pathIsBelow(posix, v.mountPoint) && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    if (!best)
        return false;
    // best points into s_volumes, so the copy must be made while the lock is held.
    out = *best;
    return true;
}

bool MountTable::volumeByName(const std::string& name, MountedVolume& out)
{
    std::lock_guard lock(s_mutex);
    if (changedLocked())
        refreshLocked();
    // The match is exact, including case and any number added on a clash.
    for (const MountedVolume& v : s_volumes)
        if (v.name == name)
        {
            out = v;
            return true;
        }
    return false;
}

} // namespace plat
