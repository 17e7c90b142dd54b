// The volumes the user can browse, read from the kernel's mount table.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat
{

enum class VolumeKind
{
    LocalDisk,
    Optical,
    NetworkShare,
};

struct MountedVolume
{
    std::string name;       // colon name: "Root" for "/", else the mount point's last component
    std::string mountPoint; // POSIX path, no trailing '/' except for "/"
    std::string fsType;
    std::string device;
    int32_t id = 0; // the kernel's mount id; stable while mounted
    VolumeKind kind = VolumeKind::LocalDisk;
    bool holdsHome = false; // the deepest volume containing $HOME
};

// Turns the text of a mountinfo table into the volume list: "/" first-class, listed
// file-system types only, stacked mounts resolved to the topmost, names made unique.
std::vector<MountedVolume> parseMountInfo(std::string_view text, const std::string& home);

// Whether a file-system type holds user files (the mount point "/" is always a volume).
bool isVolumeFsType(std::string_view fsType, std::string_view mountPoint);

// The process-wide table. Reads /proc/self/mountinfo and re-reads it when the kernel
// reports a change; tests point it at a file or a text of their own. Thread-safe.
class MountTable
{
public:
    static std::vector<MountedVolume> volumes();
    // Forces a re-read on the next call (a mount event arrived).
    static void invalidate();
    // Reads the table from this file from now on; an empty path restores the default.
    static void setSourcePath(const std::string& path);
    // Uses this text as the table from now on (until setSourcePath).
    static void setSourceText(const std::string& text);

    // The volumes mounted and unmounted since the previous call (by mount id). The first call
    // only takes the current table as its starting point and answers false.
    static bool takeChanges(std::vector<MountedVolume>& mounted, std::vector<MountedVolume>& unmounted);

    // The deepest volume whose mount point contains the absolute POSIX path.
    static bool volumeForPath(const std::string& posix, MountedVolume& out);
    static bool volumeByName(const std::string& name, MountedVolume& out);

private:
    static void refreshLocked();
    static bool changedLocked();

    static std::mutex s_mutex;
    static std::vector<MountedVolume> s_volumes;
    static std::string s_sourcePath;
    static std::string s_sourceText;
    static bool s_useText;
    static bool s_valid;
    static int s_watchFd;
    static std::vector<MountedVolume> s_reported;
    static bool s_bReported;
};

} // namespace plat
