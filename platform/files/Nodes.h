// What lies at a POSIX path, and symbolic links, which stand for aliases.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{

enum class NodeKind
{
    None,   // nothing there (or it cannot be asked)
    File,   // a regular file
    Folder, // a directory
    Other,  // a device, a socket, a pipe, a link without target
};

// Follows symbolic links unless followLinks is false (then a link itself is Other).
NodeKind nodeKind(const std::string& path, bool followLinks = true);
bool isLink(const std::string& path);

// The final target of a chain of links, as an absolute path; false for a dangling link or a loop.
bool resolveLink(const std::string& path, std::string& target);

// Creates a link at linkPath pointing at the absolute target path.
bool createLink(const std::string& target, const std::string& linkPath);

struct NodeInfo
{
    int64_t created = 0; // POSIX seconds; the change time where the file system keeps no birth time
    int64_t modified = 0;
    int64_t accessed = 0;
    uint64_t allocatedBytes = 0; // what the data takes on the disk
    bool isFolder = false;
    bool ownedByUser = false;
};

// Follows links. False when nothing is there.
bool nodeInfo(const std::string& path, NodeInfo& info);

// The permission bits let the current user write the item (owner, group or others bits,
// whichever class the user falls in; also for the superuser, who could write anyway).
bool permitsWrite(const std::string& path);

// The current user may list the folder and reach the items in it.
bool canEnterFolder(const std::string& path);

} // namespace plat
