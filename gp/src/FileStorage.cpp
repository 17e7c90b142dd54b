/*
 * Reads and writes one file through a C stdio stream and turns the outcome of each call into the
 * state that callers test. The stream holds the position, so no copy of it is kept here. Reads,
 * writes and relative seeks need a usable state, while an absolute seek also works after an error.
 * Opening closes the previous file first, so one object can serve several files in turn.
 */
#include "gp/src/FileStorage.h"

#include "foundation/RealTimeScope.h"
#include "gp/src/FileManager.h"

namespace QV::GP
{

namespace
{
constexpr size_t kReadBuffer = 64 * 1024;
}

FileStorage::~FileStorage()
{
    // The stream may still be using m_buffer, so it has to be closed here, before the members are
    // destroyed.
    close();
}

bool FileStorage::open(const FileName& name, eAccessMode mode)
{
    RealTimeScope::guard("FileStorage::open");
    close();
    const char* cMode = nullptr;
    switch (mode)
    {
    case eAccessWrite:
        if (name.getMode() != FileName::eMODE_FILE || !name.getType())
            return false;
        FileManager::deleteFile(name);
        FileManager::createFile(name);
        cMode = "wb";
        break;
    case eAccessReadWrite:
        // fopen with r+b fails on a missing file, so creation has to come first.
        FileManager::createFile(name);
        cMode = "r+b";
        break;
    case eAccessRead:
        cMode = "rb";
        break;
    default:
        return false;
    }
    std::string path = name.getSystemPath(true);
    m_pFile = path.empty() ? nullptr : std::fopen(path.c_str(), cMode);
    if (!m_pFile)
    {
        setState(eStateError);
        return false;
    }
    // Readers take small pieces (a few bytes to a few kilobytes); the disk is asked for larger ones.
    if (mode == eAccessRead)
    {
        m_buffer.resize(kReadBuffer);
        // The C library takes a new buffer only before the first transfer on the stream. It then
        // works inside m_buffer, so the vector must not be resized or freed until fclose.
        std::setvbuf(m_pFile, m_buffer.data(), _IOFBF, m_buffer.size());
    }
    setState(eStateOk);
    setAccessMode(mode);
    m_name = name;
    return true;
}

void FileStorage::close()
{
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    markClosed();
    m_name.reset();
}

int FileStorage::flush()
{
    return m_pFile ? std::fflush(m_pFile) : EOF;
}

uint32_t FileStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable() || !m_pFile)
        return 0;
    size_t got = std::fread(buffer, 1, count, m_pFile);
    if (got < count)
        setState(eStateError); // the end of the file too: the caller asked for more than was there
    else if (std::feof(m_pFile))
        setState(eStateEndReached);
    return static_cast<uint32_t>(got);
}

uint32_t FileStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable() || !m_pFile)
        return 0;
    if (std::fwrite(buffer, 1, count, m_pFile) == count)
    {
        setState(eStateOk);
        return count;
    }
    setState(eStateError);
    return 0;
}

int64_t FileStorage::getPos() const
{
    if (!m_pFile)
        return -1;
    const off_t pos = ftello(m_pFile);
    if (pos < 0)
        const_cast<FileStorage*>(this)->setState(eStateError);
    return static_cast<int64_t>(pos);
}

void FileStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!m_pFile)
        return;
    int whence;
    switch (origin)
    {
    case eSeekFromStart:
        whence = SEEK_SET;
        break;
    case eSeekFromCurrent:
        if (!isUsable())
            return;
        whence = SEEK_CUR;
        break;
    case eSeekFromEnd:
        whence = SEEK_END;
        break;
    default:
        return;
    }
    // A read of 100 bytes with 60 left returns 60 and sets the error state; a successful seek from
    // the start makes the storage usable again.
    if (fseeko(m_pFile, static_cast<off_t>(offset), whence) != 0)
        setState(eStateError);
    else if (!isUsable())
        setState(eStateOk);
}

} // namespace QV::GP
