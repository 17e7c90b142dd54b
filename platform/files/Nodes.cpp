/*
 * Each call asks the kernel afresh and caches nothing, so an answer describes only the moment of
 * the call. Failures come back as false or NodeKind::None, without the errno being passed on.
 * nodeKind relies on isLink to tell a dangling link from an absent path; the other functions work
 * independently.
 */
#include "platform/files/Nodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace plat
{

NodeKind nodeKind(const std::string& path, bool followLinks)
{
    struct stat st;
    if (path.empty())
        return NodeKind::None;
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
    {
        // A link whose target is gone is there, but is nothing we can open.
        return followLinks && isLink(path) ? NodeKind::Other : NodeKind::None;
    }
    if (S_ISREG(st.st_mode))
        return NodeKind::File;
    if (S_ISDIR(st.st_mode))
        return NodeKind::Folder;
    return NodeKind::Other;
}

bool isLink(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool resolveLink(const std::string& path, std::string& target)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free. On failure target keeps its old value.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return false;
    target = resolved.get();
    return true;
}

bool createLink(const std::string& target, const std::string& linkPath)
{
    return !target.empty() && !linkPath.empty() && ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool nodeInfo(const std::string& path, NodeInfo& info)
{
    struct statx sx;
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    // stx_mask tells which fields the file system really filled in, so the birth time may be used
    // only when its bit is set.
    info.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    info.modified = sx.stx_mtime.tv_sec;
    info.accessed = sx.stx_atime.tv_sec;
    // stx_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
    // bytes.
    info.allocatedBytes = sx.stx_blocks * 512ull;
    info.isFolder = S_ISDIR(sx.stx_mode);
    info.ownedByUser = sx.stx_uid == ::geteuid();
    return true;
}

bool permitsWrite(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // The first class that matches decides alone: the owner of a file with mode 0466 gets false
    // although group and others may write.
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool canEnterFolder(const std::string& path)
{
    return ::access(path.c_str(), R_OK | X_OK) == 0;
}

} // namespace plat
