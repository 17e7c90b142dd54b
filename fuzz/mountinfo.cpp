// The kernel's mount table text, as /proc/self/mountinfo gives it: every volume found names a
// mount point the text holds, and the table answers path lookups over it.
#include "platform/files/MountTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const plat::MountedVolume& volume : plat::parseMountInfo(text, "/home/dj"))
        if (volume.mountPoint.empty() || volume.mountPoint[0] != '/' || volume.name.empty())
            std::abort();
    plat::MountTable::setSourceText(text);
    plat::MountedVolume volume;
    plat::MountTable::volumeForPath("/home/dj/Music/track.mp3", volume);
    plat::MountTable::volumeByName("Root", volume);
    std::vector<plat::MountedVolume> mounted, unmounted;
    plat::MountTable::takeChanges(mounted, unmounted);
    return 0;
}
