/*
 * Finds the byte ranges of a file's ID3 tags and builds a replacement file from them.
 * readID3Layout tells the two kinds of file apart by their first 12 bytes: an AIFF or AIFC form
 * has its chunks walked, anything else is taken as tag, audio, tag. The layout it fills holds
 * plain offsets, and rewriteID3File opens the file again and copies by them, so the file must not
 * change between the two calls.
 */
#include "audiofiles/ID3File.h"

#include "foundation/Log.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
    // pread may return fewer bytes than asked, so the rest is asked for again; end of file (0) or
    // an error ends the loop as a failure, with bytes only partly filled.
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
    // Not copyable, as two owners would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

uint32_t bigEndian(const std::string& bytes, size_t at)
{
    // The cast to uint8_t comes first because char may be signed: a byte 0xFF would otherwise
    // widen to 0xFFFFFFFF and spoil the higher bytes. The caller makes sure that four bytes exist
    // from at on.
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

void putBigEndian(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
}

// The whole size of the ID3v2 tag the header starts (footer included); 0 when the header is not sound.
uint64_t tagSize(const std::string& header)
{
    const auto byte = [&header](size_t i) { return uint8_t(header[i]); };
    const uint8_t major = byte(3), flags = byte(5);
    // Each size byte carries seven bits, so a set top bit means that the size is not synchsafe.
    const bool synchsafe = ((byte(6) | byte(7) | byte(8) | byte(9)) & 0x80) == 0;
    if (major < 2 || major > 4 || byte(4) == 0xFF || !synchsafe)
        return 0;
    // The stored size leaves out the header: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the
    // total is 267, or 277 with a footer.
    uint64_t total = kHeaderSize + ((uint64_t(byte(6)) << 21) | (uint64_t(byte(7)) << 14) |
                                    (uint64_t(byte(8)) << 7) | uint64_t(byte(9)));
    if (major == 4 && (flags & 0x10) != 0)
        total += kHeaderSize; // footer
    return total;
}

// The "ID3 " chunk of an AIFF file: the tag it holds, and where the chunk lies.
bool readAIFFLayout(int fd, uint64_t size, const std::string& path, ID3FileLayout& layout)
{
    layout.aiff = true;
    layout.audioStart = layout.audioEnd = size;
    std::string header;
    // Chunks start behind the 12 bytes of the form header. The step uses the header read in the
    // loop body, and its last byte's low bit tells whether the length is odd and a pad byte
    // follows: a chunk of 19 bytes at 12 puts the next one at 12 + 8 + 19 + 1 = 40.
    for (uint64_t at = 12; at + 8 <= size; at += 8 + uint64_t(bigEndian(header, 4)) + (header[7] & 1))
    {
        if (!readAt(fd, at, 8, header))
            return false;
        const uint64_t length = bigEndian(header, 4);
        if (at + 8 + length > size)
        {
            Log::warnf("%s: an AIFF chunk runs past the end of the file; the tags are left alone", path.c_str());
            return false;
        }
        if (header.compare(0, 4, "ID3 ") != 0 && header.compare(0, 4, "id3 ") != 0)
            continue;
        layout.audioStart = at;
        // The last chunk of a file may lack its pad byte, so the end is held to the file's size.
        layout.audioEnd = std::min(size, at + 8 + length + (length & 1));
        std::string tag;
        // A chunk that does not start with a tag leaves head empty, but its range stays in the
        // layout, so a rewrite still replaces it.
        if (length >= kHeaderSize && readAt(fd, at + 8, kHeaderSize, tag) && tag.compare(0, 3, "ID3") == 0)
        {
            const uint64_t total = tagSize(tag);
            if (total == 0 || total > length)
            {
                Log::warnf("%s: the ID3v2 tag of the AIFF file is damaged; the tags are left alone", path.c_str());
                return false;
            }
            if (!readAt(fd, at + 8, size_t(total), layout.head))
                return false;
        }
        return true;
    }
    return true;
}

} // namespace

bool readID3Layout(const std::string& path, ID3FileLayout& layout)
{
    // Clears what an earlier use left, since the code below sets head and tail only when it finds
    // them.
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
    if (size >= 12 && readAt(fd.get(), 0, 12, header) && header.compare(0, 4, "FORM") == 0 &&
        (header.compare(8, 4, "AIFF") == 0 || header.compare(8, 4, "AIFC") == 0))
        return readAIFFLayout(fd.get(), size, path, layout);
    if (size >= kHeaderSize && readAt(fd.get(), 0, kHeaderSize, header) && header.compare(0, 3, "ID3") == 0)
    {
        const uint64_t total = tagSize(header);
        if (total == 0)
        {
            Log::warnf("%s: the ID3v2 header is damaged; the tags are left alone", path.c_str());
            return false;
        }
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
    // The 128 bytes must lie wholly behind the ID3v2 tag, or bytes of that tag could be taken for
    // an ID3v1 tag.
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
    std::string piece;
    // Copies the range from the old file in pieces of at most 1 MiB, so long audio is never held
    // in memory as a whole; an empty range succeeds without a read.
    const auto copy = [&](uint64_t from, uint64_t to)
    {
        bool copied = true;
        for (uint64_t at = from; copied && at < to;)
        {
            const size_t count = size_t(std::min<uint64_t>(to - at, 1u << 20));
            copied = readAt(in.get(), at, count, piece) && out.writeRaw(piece.data(), uint32_t(count)) == count;
            at += count;
        }
        return copied;
    };
    const auto write = [&out](const std::string& bytes)
    { return out.writeRaw(bytes.data(), uint32_t(bytes.size())) == bytes.size(); };
    bool ok = true;
    if (old.aiff)
    {
        // The new chunk takes the old one's place, the FORM size follows.
        std::string chunk;
        if (!head.empty())
        {
            chunk = "ID3 ";
            // The chunk's length leaves out the pad byte: a head of 51 bytes is stated as 51 but
            // takes 8 + 51 + 1 = 60 in the file.
            putBigEndian(chunk, uint32_t(head.size()));
            chunk += head;
            if (head.size() & 1)
                chunk += '\0';
        }
        struct stat status;
        std::string form;
        ok = ::fstat(in.get(), &status) == 0 && readAt(in.get(), 0, 12, form);
        // With the old chunk at 600 to 700 of a 1000-byte file and a new chunk of 60, the total is
        // 600 + 60 + 300 = 960. The form states 952, as its own first 8 bytes do not count, and
        // that number must fit in 32 bits.
        const uint64_t total = ok ? old.audioStart + chunk.size() + (uint64_t(status.st_size) - old.audioEnd) : 0;
        ok = ok && total - 8 <= UINT32_MAX;
        if (ok)
        {
            std::string start = form.substr(0, 4);
            putBigEndian(start, uint32_t(total - 8));
            // The 12 bytes of the form header are written anew with the form type kept, so copying
            // starts at 12. Without an old chunk both offsets are the file's size, and the new
            // chunk lands at the end.
            ok = write(start + form.substr(8)) && copy(12, old.audioStart) && write(chunk) &&
                 copy(old.audioEnd, uint64_t(status.st_size));
        }
    }
    else
    {
        // An empty head or tail drops that tag from the new file.
        ok = write(head) && copy(old.audioStart, old.audioEnd) && write(tail);
    }
    // The commit is tried only after every write has succeeded, so a partly written file never
    // replaces the old one.
    if (!ok || !out.commit())
    {
        out.close();
        Log::warnf("%s: the file with the new ID3 tags could not be written; the old one is kept",
                         path.c_str());
        return false;
    }
    return true;
}
