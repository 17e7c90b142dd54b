/*
 * Holds a file's times and codes in the object between the two calls, so one object serves one
 * file at a time, and closeWriteTag restores nothing unless a prepareWriteTag with a successful
 * fstat came first.
 */
#include "audiofiles/FileTag.h"

#include "gp/src/FileName.h"
#include "platform/files/MacCodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileTag::prepareWriteTag(const QV::GP::FileName& name)
{
    m_valid = false;
    const std::string path = name.getSystemPath(true);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    m_valid = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (m_valid)
    {
        m_accessTime = status.st_atim;
        m_modificationTime = status.st_mtim;
    }
    // Two zero codes count as none, so closeWriteTag then writes no codes to the new file.
    m_haveCodes = plat::readMacCodes(path, m_type, m_creator) && (m_type != 0 || m_creator != 0);
    return true;
}

bool FileTag::closeWriteTag(const QV::GP::FileName& name)
{
    if (m_valid)
    {
        const std::string path = name.getSystemPath(true);
        if (m_haveCodes)
            plat::writeMacCodes(path, m_type, m_creator);
        const timespec times[2] = {m_accessTime, m_modificationTime};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    m_valid = false;
    return true;
}
