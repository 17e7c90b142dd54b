/*
 * Translates between POSIX paths and colon paths by finding the volume in MountTable and then
 * converting one component at a time. A component swaps ':' and '/', because each is the separator
 * in one form and an ordinary character in the other. Both directions return an empty string when
 * no volume fits.
 */
#include "platform/files/ColonPath.h"

#include "platform/files/MountTable.h"

#include <algorithm>
#include <filesystem>

namespace plat
{

std::string componentToColon(std::string component)
{
    std::replace(component.begin(), component.end(), ':', '/');
    return component;
}

std::string componentToPosix(std::string component)
{
    std::replace(component.begin(), component.end(), '/', ':');
    return component;
}

bool pathIsBelow(const std::string& path, const std::string& mountPoint)
{
    // The root needs its own case: the test below looks for a slash after the mount point, and "/"
    // already ends in it.
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    if (path.size() < mountPoint.size() || path.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    // The character after the prefix must be a slash, or "/media/xy" would count as lying below
    // "/media/x".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

std::string posixToColon(const std::string& posix)
{
    if (posix.empty() || posix[0] != '/')
        return {};
    // Normalised before the volume is looked up, because ".." can lead to another volume:
    // "/media/x/../y" is searched as "/media/y". This works on the text alone and follows no
    // links.
    std::string path = std::filesystem::path(posix).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    MountedVolume volume;
    if (!MountTable::volumeForPath(path, volume))
        return {};
    std::string colon = volume.name;
    // The first character after the mount point and its slash. For the mount point itself this is
    // past the end, so the loop adds nothing. With a volume "usb" at "/media/usb",
    // "/media/usb/a:b/c" becomes "usb:a/b:c".
    size_t pos = volume.mountPoint == "/" ? 1 : volume.mountPoint.size() + 1;
    while (pos < path.size())
    {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        colon += ':';
        colon += componentToColon(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return colon;
}

std::string colonToPosix(const std::string& colon)
{
    size_t first = colon.find(':');
    std::string volumeName = colon.substr(0, first);
    MountedVolume volume;
    if (volumeName.empty() || !MountTable::volumeByName(volumeName, volume))
        return {};
    std::string posix = volume.mountPoint;
    if (first == std::string::npos)
        return posix;
    size_t pos = first + 1;
    while (pos < colon.size())
    {
        size_t next = colon.find(':', pos);
        if (next == std::string::npos)
            next = colon.size();
        std::string component = componentToPosix(colon.substr(pos, next - pos));
        pos = next + 1;
        // Empty components are dropped, so "usb:", "usb::" and "usb" all give the mount point.
        if (component.empty())
            continue;
        if (component == "." || component == "..")
            return {};
        // The root's mount point already ends in a slash, and a second one must not follow.
        if (posix.back() != '/')
            posix += '/';
        posix += component;
    }
    return posix;
}

} // namespace plat
