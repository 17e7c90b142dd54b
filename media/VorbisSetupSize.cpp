/*
 * Adds up the entries and lookup values that the codebooks of a Vorbis setup header declare,
 * without building a table. The walk goes book by book and stops at the first field it cannot read
 * or the first total past its limit. The sums reached so far stay in place, so a caller finds an
 * excess by comparing them with its own limits; a header cut short gives partial sums and no
 * error.
 */
#include "media/VorbisSetupSize.h"

namespace QV::MEDIA
{

namespace
{

// Bits taken from the low end of each byte first, as Vorbis packs them.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t bytes) : m_data(data), m_bits(static_cast<uint64_t>(bytes) * 8) {}

    // False when the packet ends first.
    bool read(unsigned count, uint64_t& value)
    {
        if (m_at + count > m_bits)
            return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++m_at)
            value |= static_cast<uint64_t>(m_data[m_at >> 3] >> (m_at & 7) & 1) << i;
        return true;
    }
    bool skip(uint64_t count)
    {
        // Compared by subtraction, since m_at never passes m_bits while m_at + count could wrap
        // for a huge count.
        if (count > m_bits - m_at)
            return false;
        m_at += count;
        return true;
    }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_at = 0;
};

unsigned ilog(uint64_t value)
{
    unsigned bits = 0;
    for (; value > 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest r whose power `dimensions` is at most `entries` (none for no dimensions).
uint64_t latticeValues(uint64_t entries, uint64_t dimensions)
{
    if (dimensions == 0)
        return 0;
    auto fits = [&](uint64_t r)
    {
        uint64_t power = 1;
        // Stopping at the first excess keeps the product small and, for r of 2 or more, the loop
        // short even with 65535 dimensions. For 81 entries in 4 dimensions, 3 fits (81) and 4 does
        // not (256).
        for (uint64_t d = 0; d < dimensions; ++d)
            if ((power *= r) > entries)
                return false;
        return true;
    };
    uint64_t r = 1;
    while (r <= entries && fits(r + 1))
        ++r;
    return entries == 0 ? 0 : r;
}

} // namespace

VorbisSetupSize VorbisSetupSize::measure(const uint8_t* setup, size_t bytes, uint64_t maxEntries,
                                         uint64_t maxValues)
{
    VorbisSetupSize size;
    size.scan(setup, bytes, maxEntries, maxValues);
    return size;
}

void VorbisSetupSize::scan(const uint8_t* setup, size_t bytes, uint64_t maxEntries, uint64_t maxValues)
{
    if (bytes < 7)
        return;
    BitReader in(setup + 7, bytes - 7);
    uint64_t count = 0;
    if (!in.read(8, count))
        return;
    // The field holds the number of books less one, hence <=.
    for (uint64_t book = 0; book <= count; ++book)
    {
        uint64_t sync = 0, dimensions = 0, bookEntries = 0, flag = 0;
        if (!in.read(24, sync) || sync != 0x564342 || !in.read(16, dimensions) || !in.read(24, bookEntries) ||
            !in.read(1, flag))
            return;
        entries += bookEntries;
        // Checked before the loops below, so maxEntries bounds their work.
        if (entries > maxEntries)
            return;
        if (flag == 0)
        {
            uint64_t sparse = 0;
            if (!in.read(1, sparse))
                return;
            for (uint64_t i = 0; i < bookEntries; ++i)
            {
                uint64_t used = 1;
                if ((sparse && !in.read(1, used)) || (used && !in.skip(5)))
                    return;
            }
        }
        else
        {
            if (!in.skip(5))
                return;
            for (uint64_t at = 0; at < bookEntries;)
            {
                uint64_t number = 0;
                // With 5 entries left the run takes 3 bits. A run of 0 still uses up bits, so the
                // loop ends.
                if (!in.read(ilog(bookEntries - at), number))
                    return;
                at += number;
                if (at > bookEntries)
                    return;
            }
        }
        uint64_t lookup = 0;
        if (!in.read(4, lookup) || lookup > 2)
            return;
        if (lookup == 0)
            continue;
        // Counts the expanded table, even for lookup 1, which stores fewer: 81 entries of 4
        // dimensions count 324 but store 3.
        values += bookEntries * dimensions;
        if (values > maxValues)
            return;
        uint64_t valueBits = 0;
        if (!in.skip(64) || !in.read(4, valueBits) || !in.skip(1))
            return;
        const uint64_t stored =
            lookup == 1 ? latticeValues(bookEntries, dimensions) : bookEntries * dimensions;
        if (!in.skip(stored * (valueBits + 1)))
            return;
    }
}

} // namespace QV::MEDIA
