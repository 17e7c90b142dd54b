#include "audiofiles/ID3File.h"

#include "foundation/Log.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr size_t kHeaderSize = 10;
constexpr size_t kV1Size = 128;

// Reads count bytes at offset; false on a short read.
bool readAt(int fd, uint64_t offset, size_t count, std::string& bytes)
{
    bytes.resize(count);
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, off_t(offset + done));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

class Descriptor
{
public:
    explicit Descriptor(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool readID3Layout(const std::string& path, ID3FileLayout& layout)
{
    layout = ID3FileLayout();
    Descriptor fd(path);
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        Log::warnf("%s: cannot be opened for its ID3 tags", path.c_str());
        return false;
    }
    const uint64_t size = uint64_t(status.st_size);
    std::string header;
    if (size >= kHeaderSize && readAt(fd.get(), 0, kHeaderSize, header) && header.compare(0, 3, "ID3") == 0)
    {
        const auto byte = [&header](size_t i) { return uint8_t(header[i]); };
        const uint8_t major = byte(3), flags = byte(5);
        const bool synchsafe = ((byte(6) | byte(7) | byte(8) | byte(9)) & 0x80) == 0;
        if (major < 2 || major > 4 || byte(4) == 0xFF || !synchsafe)
        {
            Log::warnf("%s: the ID3v2 header is damaged; the tags are left alone", path.c_str());
            return false;
        }
        uint64_t total = kHeaderSize + ((uint64_t(byte(6)) << 21) | (uint64_t(byte(7)) << 14) |
                                        (uint64_t(byte(8)) << 7) | uint64_t(byte(9)));
        if (major == 4 && (flags & 0x10) != 0)
            total += kHeaderSize; // footer
        if (total > size || !readAt(fd.get(), 0, size_t(total), layout.head))
        {
            Log::warnf("%s: the ID3v2 tag runs past the end of the file; the tags are left alone",
                             path.c_str());
            return false;
        }
    }
    layout.audioStart = layout.head.size();
    layout.audioEnd = size;
    std::string tail;
    if (size >= layout.audioStart + kV1Size && readAt(fd.get(), size - kV1Size, kV1Size, tail) &&
        tail.compare(0, 3, "TAG") == 0)
    {
        layout.tail = tail;
        layout.audioEnd = size - kV1Size;
    }
    return true;
}

bool rewriteID3File(const QV::GP::FileName& name, const ID3FileLayout& old, const std::string& head,
                    const std::string& tail)
{
    const std::string path = name.getSystemPath(true);
    Descriptor in(path);
    QV::GP::AtomicFileStream out;
    if (in.get() < 0 || !out.open(name))
    {
        Log::warnf("%s: no new file can be made for its ID3 tags", path.c_str());
        return false;
    }
    bool ok = out.writeRaw(head.data(), uint32_t(head.size())) == head.size();
    std::string piece;
    for (uint64_t at = old.audioStart; ok && at < old.audioEnd;)
    {
        const size_t count = size_t(std::min<uint64_t>(old.audioEnd - at, 1u << 20));
        ok = readAt(in.get(), at, count, piece) && out.writeRaw(piece.data(), uint32_t(count)) == count;
        at += count;
    }
    ok = ok && out.writeRaw(tail.data(), uint32_t(tail.size())) == tail.size();
    if (!ok || !out.commit())
    {
        out.close();
        Log::warnf("%s: the file with the new ID3 tags could not be written; the old one is kept",
                         path.c_str());
        return false;
    }
    return true;
}
