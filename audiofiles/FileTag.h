// What a tag write keeps of a file besides its contents: prepareWriteTag checks that the file can be
// written and captures its times and type and creator codes; closeWriteTag puts them back on the file
// now under the name (the tag writers replace files as a whole, so the new file needs them again).
#pragma once

#include <cstdint>
#include <ctime>

namespace QV::GP
{
class FileName;
}

class FileTag
{
public:
    FileTag() = default;

    // False when the file cannot be opened for reading and writing.
    bool prepareWriteTag(const QV::GP::FileName& name);
    // Always true; putting the times and codes back is best effort.
    bool closeWriteTag(const QV::GP::FileName& name);

private:
    bool m_valid = false;
    timespec m_accessTime = {};
    timespec m_modificationTime = {};
    bool m_haveCodes = false;
    uint32_t m_type = 0;
    uint32_t m_creator = 0;
};
