#include "audiofiles/ID3Inflate.h"

#include "foundation/Log.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace ID3Inflate
{

namespace
{

constexpr size_t kHeaderSize = 10;
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagFooter = 0x10;
// Frame format flags of ID3v2.3.
constexpr uint8_t kCompressed3 = 0x80;
constexpr uint8_t kEncrypted3 = 0x40;
constexpr uint8_t kGrouped3 = 0x20;
// Version 2.3's compression bit counts in ID3v2.4 frames too, as older readers took it; 0x08 is 2.4's own.
constexpr uint8_t kCompressed4 = 0x80 | 0x08;

uint8_t byteAt(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]);
}

uint32_t bigEndian(const std::string& s, size_t at)
{
    return (uint32_t(byteAt(s, at)) << 24) | (uint32_t(byteAt(s, at + 1)) << 16) |
           (uint32_t(byteAt(s, at + 2)) << 8) | uint32_t(byteAt(s, at + 3));
}

uint32_t synchsafe(const std::string& s, size_t at)
{
    return (uint32_t(byteAt(s, at) & 0x7F) << 21) | (uint32_t(byteAt(s, at + 1) & 0x7F) << 14) |
           (uint32_t(byteAt(s, at + 2) & 0x7F) << 7) | uint32_t(byteAt(s, at + 3) & 0x7F);
}

void putBigEndian(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((v >> shift) & 0xFF);
}

void putSynchsafe(std::string& s, uint32_t v)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        s += char((v >> shift) & 0x7F);
}

// The tag's unsynchronisation undone: every 0xFF 0x00 becomes 0xFF.
std::string resynchronise(const std::string& body)
{
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i)
    {
        out += body[i];
        if (byteAt(body, i) == 0xFF && i + 1 < body.size() && body[i + 1] == 0)
            ++i;
    }
    return out;
}

// Exactly `size` bytes out of a zlib stream, or false.
bool inflateExactly(const char* data, size_t bytes, size_t size, std::string& out)
{
    out.assign(size, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(bytes);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(size);
    int result = Z_OK;
    while (result == Z_OK && z.avail_out > 0)
        result = inflate(&z, Z_FINISH);
    // Complete only when the stream ends exactly at the stated size.
    if (result == Z_BUF_ERROR && z.avail_out == 0)
        result = inflate(&z, Z_FINISH);
    const bool ok = result == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return ok;
}

// An extended header as its version lays it out: in 2.3 a size of 6 or 10 bytes after the size
// field; in 2.4 a synchsafe size of at least 6 that counts itself, then one byte of flags' count.
bool hasExtendedHeader(const std::string& plain, uint8_t major)
{
    if (plain.size() < 6)
        return false;
    if (major == 3)
    {
        const uint32_t size = bigEndian(plain, 0);
        return size == 6 || size == 10;
    }
    const bool synchsafeBytes = ((byteAt(plain, 0) | byteAt(plain, 1) | byteAt(plain, 2) | byteAt(plain, 3)) & 0x80) == 0;
    return synchsafeBytes && synchsafe(plain, 0) >= 6 && byteAt(plain, 4) == 1;
}

// Four frame-identifier characters (capitals and digits) at the position.
bool looksLikeFrame(const std::string& plain, size_t at)
{
    if (plain.size() < at + kHeaderSize)
        return false;
    for (size_t i = at; i < at + 4; ++i)
    {
        const char c = plain[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

std::string prepare(const std::string& head, const char* where)
{
    if (head.size() < kHeaderSize || head.compare(0, 3, "ID3") != 0)
        return head;
    const uint8_t major = byteAt(head, 3);
    if (major != 3 && major != 4)
        return head;
    const uint8_t flags = byteAt(head, 5);
    const size_t declared = synchsafe(head, 6);
    const std::string body = head.substr(kHeaderSize, std::min(declared, head.size() - kHeaderSize));
    const std::string plain = major == 3 && (flags & kTagUnsynchronised) ? resynchronise(body) : body;

    // What the tag library would read differently from this walk is not handed to it: it would
    // inflate compressed frames without a limit, so it must see only frames found here. A tag with
    // an extended header or with a frame that runs past the tag is rebuilt without them.
    bool rebuild = false;
    size_t pos = 0;
    if (flags & kTagExtendedHeader)
    {
        rebuild = true;
        if (!hasExtendedHeader(plain, major) && looksLikeFrame(plain, 0))
        {
            // Some writers set the flag with no header behind it: the frames start at once.
            Log::warnf("%s: the ID3 tag flags an extended header it does not have; its frames are read", where);
        }
        else
        {
            // Version 2.3 counts the header without its size field, version 2.4 with it.
            pos = plain.size() < 4 ? plain.size()
                                   : std::min(plain.size(), major == 3 ? size_t(bigEndian(plain, 0)) + 4
                                                                       : size_t(synchsafe(plain, 0)));
        }
    }
    std::string frames;
    bool changed = false;
    size_t total = 0;
    while (pos + kHeaderSize <= plain.size() && plain[pos] != 0)
    {
        const size_t size = major == 3 ? bigEndian(plain, pos + 4) : synchsafe(plain, pos + 4);
        if (size > plain.size() - pos - kHeaderSize)
        {
            Log::warnf("%s: ID3 frame %s runs past the tag; the tag is read up to it", where,
                       plain.substr(pos, 4).c_str());
            rebuild = true;
            frames.append(plain.size() - pos, '\0');
            pos = plain.size();
            break;
        }
        const std::string id = plain.substr(pos, 4);
        const uint8_t format = byteAt(plain, pos + 9);
        const size_t data = pos + kHeaderSize;
        const size_t end = data + size;
        pos = end;
        if (!(format & (major == 3 ? kCompressed3 : kCompressed4)))
        {
            frames.append(plain, data - kHeaderSize, size + kHeaderSize);
            continue;
        }
        changed = true;
        const char* why = nullptr;
        std::string inflated;
        size_t at = data + 4;
        const size_t stated = size >= 4 ? bigEndian(plain, data) : 0;
        if (major != 3)
            why = "compressed ID3v2.4 frames are not read";
        else if (size < 4 || stated == 0)
            why = "its stated size is missing";
        else if (format & kEncrypted3)
            why = "it is encrypted";
        else if (stated > kLargestFrame || total + stated > kLargestTotal)
            why = "it states more than the largest frame read";
        else if ((format & kGrouped3) && at >= end)
            why = "it is cut short";
        else
        {
            // The group byte goes with the flag: TagLib would read it as the frame's first data byte.
            if (format & kGrouped3)
                ++at;
            if (!inflateExactly(plain.data() + at, end - at, stated, inflated))
                why = "its data does not inflate to its stated size";
        }
        if (why)
        {
            Log::warnf("%s: compressed ID3 frame %s left out: %s", where, id.c_str(), why);
            continue;
        }
        total += stated;
        frames += id;
        putBigEndian(frames, static_cast<uint32_t>(inflated.size()));
        frames += plain[data - 2];
        frames += char(format & ~(kCompressed3 | kGrouped3));
        frames += inflated;
    }
    if (!changed && !rebuild)
        return head;
    // What follows the last frame is padding.
    if (pos < plain.size())
        frames.append(plain, pos, std::string::npos);
    if (frames.size() >= (size_t(1) << 28))
        return head.substr(0, kHeaderSize - 4) + std::string(4, '\0');
    std::string out = head.substr(0, 5);
    // The new tag is not unsynchronised and has no extended header or footer.
    out += char(flags & ~(kTagUnsynchronised | kTagExtendedHeader | kTagFooter));
    putSynchsafe(out, static_cast<uint32_t>(frames.size()));
    return out + frames;
}

} // namespace ID3Inflate
