// One program per folder: an advisory lock (flock) on a file in the folder, held for as long as
// the object lives. The kernel releases it when the program ends, however it ends, so a killed
// program never leaves its folder locked.
#pragma once

#include <string>

namespace plat
{

class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result
    {
        Locked,        // this program holds the folder now
        HeldElsewhere, // another program holds it
        Failed         // the lock file cannot be made or locked (errno tells why)
    };
    // Opens (making it when missing, never following a link) and locks the file at path.
    Result acquire(const std::string& path);
    void release();
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace plat
