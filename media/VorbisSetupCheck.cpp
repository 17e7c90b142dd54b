#include "media/VorbisSetupCheck.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QV::MEDIA
{

namespace
{

// The packet's bits, least significant first, as the format packs them. A read past the end
// marks the reader and answers 0.
class BitReader
{
public:
    BitReader(const unsigned char* data, size_t bytes) : m_data(data), m_bits(uint64_t(bytes) * 8) {}

    uint32_t read(unsigned count)
    {
        if (count > 32 || m_bits - m_at < count)
        {
            m_past = true;
            m_at = m_bits;
            return 0;
        }
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++m_at)
            value |= uint32_t((m_data[m_at >> 3] >> (m_at & 7)) & 1u) << i;
        return value;
    }
    // Skips count bits; false when they run past the end.
    bool skip(uint64_t count)
    {
        if (m_bits - m_at < count)
        {
            m_past = true;
            return false;
        }
        m_at += count;
        return true;
    }
    bool past() const { return m_past; }

private:
    const unsigned char* m_data;
    uint64_t m_bits;
    uint64_t m_at = 0;
    bool m_past = false;
};

unsigned ilog(uint32_t value)
{
    unsigned bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest r with r^dims <= entries: the value count of a lattice lookup table.
uint64_t latticeValues(uint32_t entries, uint32_t dims)
{
    uint64_t r = 0;
    for (;;)
    {
        uint64_t power = 1;
        const uint64_t next = r + 1;
        for (uint32_t d = 0; d < dims && power <= entries; ++d)
            power *= next;
        if (power > entries)
            return r;
        r = next;
    }
}

// One codebook, skipped. Answers its used entries, or -1 when it cannot be read; `code` says
// whether its used entries' lengths make a whole prefix code (the Kraft sum exactly one), as the
// library's codeword builder needs: it accepts a book of one used entry and nothing else short of
// that, and a book it fails on leaves a zeroed decode book behind that a later start trusts.
int64_t readCodebook(BitReader& bits, uint32_t& dims, bool& code)
{
    if (bits.read(24) != 0x564342)
        return -1;
    dims = bits.read(16);
    const uint32_t entries = bits.read(24);
    constexpr uint64_t whole = uint64_t(1) << 32;
    uint64_t kraft = 0;
    int64_t used = 0;
    if (bits.read(1) == 0)
    {
        const bool sparse = bits.read(1) != 0;
        for (uint32_t i = 0; i < entries && !bits.past(); ++i)
        {
            if (sparse && bits.read(1) == 0)
                continue;
            kraft += whole >> (bits.read(5) + 1);
            ++used;
        }
    }
    else
    {
        uint32_t length = bits.read(5) + 1;
        uint32_t entry = 0;
        while (entry < entries && !bits.past())
        {
            const uint32_t run = bits.read(ilog(entries - entry));
            entry += run;
            // The library refuses a length past 32 bits even for no entries.
            if (entry > entries || length > 32)
                return -1;
            kraft += uint64_t(run) * (whole >> length);
            ++length;
        }
        used = entries;
    }
    code = used <= 1 || kraft == whole;
    const uint32_t lookup = bits.read(4);
    if (lookup == 1 || lookup == 2)
    {
        bits.read(32);
        bits.read(32);
        const uint32_t valueBits = bits.read(4) + 1;
        bits.read(1);
        if (lookup == 1 && dims == 0)
            return -1;
        const uint64_t values = lookup == 1 ? latticeValues(entries, dims) : uint64_t(entries) * dims;
        bits.skip(values * valueBits);
    }
    else if (lookup != 0)
    {
        return -1;
    }
    return bits.past() ? -1 : used;
}

bool skipFloor(BitReader& bits)
{
    const uint32_t type = bits.read(16);
    if (type == 0)
    {
        bits.read(8);
        bits.read(16);
        bits.read(16);
        bits.read(6);
        bits.read(8);
        const uint32_t books = bits.read(4) + 1;
        bits.skip(uint64_t(books) * 8);
        return !bits.past();
    }
    if (type != 1)
        return false;
    const uint32_t partitions = bits.read(5);
    uint32_t classOf[32] = {};
    int maximumClass = -1;
    for (uint32_t i = 0; i < partitions; ++i)
    {
        classOf[i] = bits.read(4);
        maximumClass = std::max(maximumClass, int(classOf[i]));
    }
    uint32_t classDims[16] = {};
    for (int c = 0; c <= maximumClass; ++c)
    {
        classDims[c] = bits.read(3) + 1;
        const uint32_t subclasses = bits.read(2);
        if (subclasses != 0)
            bits.read(8);
        bits.skip(uint64_t(1u << subclasses) * 8);
    }
    bits.read(2);
    const uint32_t rangeBits = bits.read(4);
    for (uint32_t i = 0; i < partitions; ++i)
        bits.skip(uint64_t(classDims[classOf[i]]) * rangeBits);
    return !bits.past();
}

} // namespace

VorbisSetup checkVorbisSetup(const unsigned char* packet, size_t bytes, std::string& reason)
{
    if (bytes < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0)
        return VorbisSetup::Unreadable;
    BitReader bits(packet + 7, bytes - 7);
    const uint32_t bookCount = bits.read(8) + 1;
    std::vector<int64_t> used(bookCount, 0);
    std::vector<uint32_t> dims(bookCount, 0);
    for (uint32_t b = 0; b < bookCount; ++b)
    {
        bool code = true;
        if ((used[b] = readCodebook(bits, dims[b], code)) < 0)
            return VorbisSetup::Unreadable;
        if (!code)
        {
            reason = "the code lengths of codebook " + std::to_string(b) + " make no whole code";
            return VorbisSetup::Refused;
        }
    }
    const uint32_t times = bits.read(6) + 1;
    for (uint32_t t = 0; t < times; ++t)
        if (bits.read(16) != 0)
            return VorbisSetup::Unreadable;
    const uint32_t floors = bits.read(6) + 1;
    for (uint32_t f = 0; f < floors; ++f)
        if (!skipFloor(bits))
            return VorbisSetup::Unreadable;
    const uint32_t residues = bits.read(6) + 1;
    for (uint32_t r = 0; r < residues; ++r)
    {
        if (bits.read(16) > 2)
            return VorbisSetup::Unreadable;
        bits.read(24);
        bits.read(24);
        bits.read(24);
        const uint32_t classifications = bits.read(6) + 1;
        const uint32_t classBook = bits.read(8);
        uint64_t stageBooks = 0;
        for (uint32_t c = 0; c < classifications; ++c)
        {
            uint32_t cascade = bits.read(3);
            if (bits.read(1) != 0)
                cascade |= bits.read(5) << 3;
            for (; cascade != 0; cascade &= cascade - 1)
                ++stageBooks;
        }
        bits.skip(stageBooks * 8);
        if (bits.past() || classBook >= bookCount)
            return VorbisSetup::Unreadable;
        // The classification book's dimensions are the partitions of one word: the decode
        // divides by them.
        if (used[classBook] == 0 || dims[classBook] == 0)
        {
            reason = "residue " + std::to_string(r) + " classifies by codebook " + std::to_string(classBook) +
                     (dims[classBook] == 0 ? ", which has no dimensions" : ", which has no used entry");
            return VorbisSetup::Refused;
        }
    }
    return VorbisSetup::Usable;
}

} // namespace QV::MEDIA
