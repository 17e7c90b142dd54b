/*
 * Reads and writes files of typed, numbered resources. For reading, openRead maps the whole file,
 * and mapResources checks the header, hands the mapping to a ResourceMap and registers each entry
 * as a pointer into it. For writing, openWrite creates a file or checks an existing one, and the
 * addResource calls put entries at its end. Both ways start from the closed state, and m_eState
 * together with m_openFlag decides which calls are accepted until close() resets them.
 */
#include "uia/src/draw/ResourceContainer.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStream.h"
#include "uia/src/draw/ResourceMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QV::UIA
{

using QV::GP::IStorage;

namespace
{
// Fifteen characters and the terminating zero. All 16 bytes are written and compared, so the zero
// is part of the format.
constexpr char kMagic[16] = "#QV#RsrcContnr#";
constexpr uint32_t kMarker = 0x72737263;        // "rsrc"; stored little-endian as "crsr"
constexpr uint32_t kMarkerSwapped = 0x63727372; // the marker of a big-endian file
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 24;
// Upper limit of the copy buffer, 512 KiB, so that adding a large file does not need memory for
// all of it.
constexpr uint32_t kMaxCopyChunk = 0x80000;

bool usable(const IStorage* storage)
{
    return storage != nullptr && storage->isUsable();
}
} // namespace

const char* const s_arrMagic = kMagic;

ResourceContainer::~ResourceContainer()
{
    close();
}

// A non-empty environment variable wins over the "resources" folder beside the executable. An
// empty result means that the executable's path could not be read, and openRead then fails.
std::string ResourceContainer::getResourceFolder()
{
    if (const char* folder = std::getenv("DISQORA_RESOURCES"); folder != nullptr && *folder != '\0')
        return folder;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    return (exe.parent_path() / "resources").string();
}

bool ResourceContainer::openRead(const char* name)
{
    if (name == nullptr || *name == '\0' || m_eState != eClosed)
        return false;
    const std::string folder = getResourceFolder();
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + name + ".vrc";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // A mapping cannot have length 0, and sizes and positions are kept in 32 bits, so larger files
    // are refused too.
    if (::fstat(fd, &info) != 0 || info.st_size <= 0 || info.st_size > 0xFFFFFFFFll)
    {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    // The mapping stays valid after the descriptor is closed, so no descriptor has to be kept.
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return false;
    m_pMapping = static_cast<const uint8_t*>(base);
    m_mappingSize = static_cast<uint32_t>(size);
    m_eState = eRead;
    m_openFlag = 1;
    return true;
}

bool ResourceContainer::openRead(const QV::GP::FileName&)
{
    return false;
}

bool ResourceContainer::getResource(uint32_t, uint32_t, const void*&, uint32_t&, bool&)
{
    return false;
}

// Works once per openRead: the mapping passes to the map, so a second call finds m_pMapping null
// and returns false. False can also come after some entries were added; those stay usable because
// the map already owns the memory.
bool ResourceContainer::mapResources(ResourceMap& map)
{
    if (m_eState != eRead || m_openFlag == 0 || m_pMapping == nullptr)
        return false;
    const uint8_t* const base = m_pMapping;
    const uint32_t total = m_mappingSize;
    QV::GP::MemoryStream stream;
    if (!stream.init(IStorage::eAccessRead, const_cast<uint8_t*>(base), total))
        return false;
    uint32_t version = 0;
    if (!readHeader(stream, version))
        return false;
    // From here on entries point into the mapping, so the map owns it, whatever the walk finds.
    map.adoptMapping(base, total);
    // Forgetting the mapping here keeps close() from unmapping memory that the map's entries point
    // into.
    m_pMapping = nullptr;
    m_mappingSize = 0;
    IStorage* storage = stream.getStorage();
    for (;;)
    {
        // Entries follow each other without padding. The first starts at 24, behind the header;
        // with 10 bytes of data it has its data at 36, and the next entry starts at 46. A file
        // that ends exactly at such a border, even right after the header, is complete.
        const uint32_t pos = static_cast<uint32_t>(storage->getPos());
        if (pos >= total)
            return true;
        // An entry header cut short or data running past the end stops the walk; entries before
        // it stay in the map.
        if (total - pos < 12)
            return false;
        const uint32_t type = stream.readU32();
        const uint32_t id = stream.readU32();
        const uint32_t size = stream.readU32();
        if (!storage->isUsable())
            return false;
        const uint32_t dataPos = pos + 12;
        // Compared by subtraction because dataPos + size could wrap around in 32 bits. The check
        // above ensures that dataPos is not beyond total.
        if (size > total - dataPos)
            return false;
        // The result is ignored on purpose of the walk: a repeated type and id leaves the earlier
        // entry in place and does not stop the loading.
        map.addResource(type, id, base + dataPos, size);
        if (dataPos + size == total)
            return true;
        storage->seek(static_cast<int>(size), IStorage::eSeekFromCurrent);
        if (!storage->isUsable())
            return false;
    }
}

// Also sets up the stream for what follows: when the marker reads swapped, the byte order is
// flipped before the version is read, and it stays so for the entries. The order of the reads
// therefore matters.
bool ResourceContainer::readHeader(QV::GP::Stream& stream, uint32_t& version)
{
    char magic[16];
    if (stream.readRaw(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return false;
    const uint32_t marker = stream.readU32();
    if (marker == kMarkerSwapped)
        stream.setByteOrder(stream.getByteOrder() == QV::GP::Endian::eBigEndian
                                ? QV::GP::Endian::eLittleEndian
                                : QV::GP::Endian::eBigEndian);
    else if (marker != kMarker)
        return false;
    version = stream.readU32();
    return usable(stream.getStorage()) && version == kVersion;
}

// Fixes the stream to little-endian, which also holds for the entries written after the header.
bool ResourceContainer::writeHeader(QV::GP::Stream& stream)
{
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);
    stream.writeRaw(kMagic, sizeof kMagic);
    stream.writeU32(kMarker);
    stream.writeU32(kVersion);
    return usable(stream.getStorage());
}

bool ResourceContainer::streamUsable()
{
    return usable(m_stream.getStorage()) && m_stream.getStorage()->isOpen();
}

// When appending to a file with content, the header must be valid, and the byte order that
// readHeader found stays set, so new entries match the old ones. On failure the state remains
// eClosed.
bool ResourceContainer::openWrite(const QV::GP::FileName& fileName, bool append)
{
    if (m_eState != eClosed)
        return false;
    // Works on a copy because the file type is changed for opening and the caller's name is const.
    QV::GP::FileName name(fileName);
    name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN));
    if (!m_stream.open(name, append ? IStorage::eAccessReadWrite : IStorage::eAccessWrite))
        return false;
    IStorage* storage = m_stream.getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    const bool empty = storage->getPos() <= 0;
    if (append && !empty)
    {
        storage->seek(0, IStorage::eSeekFromStart);
        uint32_t version = 0;
        if (!readHeader(m_stream, version))
        {
            storage->seek(0, IStorage::eSeekFromEnd);
            m_stream.close();
            return false;
        }
        m_eState = eAppend;
    }
    else
    {
        // A new container, or an empty file opened for appending: the header comes first, or the
        // file would never read back.
        storage->seek(0, IStorage::eSeekFromStart);
        if (!writeHeader(m_stream))
        {
            m_stream.close();
            return false;
        }
        m_eState = append ? eAppend : eWrite;
    }
    m_openFlag = storage->getState();
    return true;
}

// The entry header holds the size, so the source is measured by seeking to its end before anything
// is written. An empty or unmeasurable source is refused without touching the container.
bool ResourceContainer::addResource(uint32_t type, uint32_t id, const QV::GP::FileName& fileName)
{
    if ((m_eState != eWrite && m_eState != eAppend) || m_openFlag == 0)
        return false;
    QV::GP::FileStream source;
    if (!source.open(fileName, IStorage::eAccessRead))
        return false;
    IStorage* in = source.getStorage();
    in->seek(0, IStorage::eSeekFromEnd);
    const int end = in->getPos();
    const uint32_t size = end > 0 ? static_cast<uint32_t>(end) : 0;
    if (size == 0)
        return false;
    in->seek(0, IStorage::eSeekFromStart);
    IStorage* out = m_stream.getStorage();
    // After openWrite has read an existing header the position is just behind it, so without this
    // seek the first new entry would overwrite old ones.
    out->seek(0, IStorage::eSeekFromEnd);
    m_stream.writeU32(type);
    m_stream.writeU32(id);
    m_stream.writeU32(size);

    uint32_t chunk = std::min(size, kMaxCopyChunk);
    // The buffer is kept for later calls and replaced only when a larger chunk is needed; close()
    // frees it.
    if (m_copyCapacity < chunk)
    {
        m_copyBuffer.reset(new (std::nothrow) uint8_t[chunk]);
        m_copyCapacity = m_copyBuffer != nullptr ? chunk : 0;
        if (m_copyBuffer == nullptr)
            return false;
    }
    uint32_t remaining = size;
    while (remaining > 0)
    {
        const uint32_t got = in->read(m_copyBuffer.get(), chunk);
        // A source that shrank meanwhile: the entry keeps its measured size, padded with zeros.
        if (got < chunk)
            std::memset(m_copyBuffer.get() + got, 0, chunk - got);
        m_stream.writeRaw(m_copyBuffer.get(), chunk);
        if (!streamUsable())
            return false;
        remaining -= chunk;
        // The last chunk shrinks to what is left: 0x90000 bytes are copied as 0x80000 and then
        // 0x10000.
        chunk = std::min(chunk, remaining);
    }
    source.close();
    return true;
}

// Unlike the file variant, this accepts size 0 and then writes only the 12-byte entry header.
// Nothing is reported back when the call is refused.
void ResourceContainer::addResource(uint32_t type, uint32_t id, const void* data, unsigned long size)
{
    if ((m_eState != eWrite && m_eState != eAppend) || m_openFlag == 0 || size > 0xFFFFFFFFul)
        return;
    m_stream.getStorage()->seek(0, IStorage::eSeekFromEnd);
    m_stream.writeU32(type);
    m_stream.writeU32(id);
    m_stream.writeU32(static_cast<uint32_t>(size));
    if (size > 0)
        m_stream.writeRaw(data, static_cast<uint32_t>(size));
}

void ResourceContainer::unmap()
{
    if (m_pMapping != nullptr)
        ::munmap(const_cast<uint8_t*>(m_pMapping), m_mappingSize);
    m_pMapping = nullptr;
    m_mappingSize = 0;
}

// Can be called in any state and repeatedly, and the destructor relies on it. A mapping is
// released here only if mapResources has not handed it over.
void ResourceContainer::close()
{
    unmap();
    if (m_stream.getStorage() != nullptr && m_stream.getStorage()->isOpen())
        m_stream.close();
    if (m_copyCapacity != 0)
    {
        m_copyBuffer.reset();
        m_copyCapacity = 0;
    }
    m_eState = eClosed;
    m_openFlag = 0;
}

} // namespace QV::UIA
