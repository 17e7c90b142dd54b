// A minimal FLAC writer for tests: STREAMINFO and verbatim (uncompressed) blocks of any sizes, so a
// test can make streams the command-line encoder does not (variable block sizes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace verbatimflac
{

class BitWriter
{
public:
    void put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            m_current = static_cast<uint8_t>((m_current << 1) | ((value >> i) & 1));
            if (++m_used == 8)
            {
                m_bytes += static_cast<char>(m_current);
                m_current = 0;
                m_used = 0;
            }
        }
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
    uint8_t m_current = 0;
    int m_used = 0;
};

inline uint8_t crc8(const std::string& bytes, size_t from)
{
    uint8_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

inline uint16_t crc16(const std::string& bytes, size_t from)
{
    uint16_t crc = 0;
    for (size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// The sample number of a variable-size block, in the format's UTF-8-like coding.
inline void putCodedNumber(BitWriter& w, uint64_t n)
{
    if (n < 0x80)
    {
        w.put(n, 8);
        return;
    }
    int extra = 1;
    while (extra < 6 && n >= (uint64_t(1) << (6 + 5 * extra)))
        ++extra;
    const int firstBits = 6 - extra;
    w.put(((uint64_t(1) << (extra + 1)) - 1) << 1, extra + 2); // extra + 1 ones, then a zero
    w.put(n >> (6 * extra), firstBits);
    for (int i = extra - 1; i >= 0; --i)
    {
        w.put(2, 2);
        w.put((n >> (6 * i)) & 0x3F, 6);
    }
}

// channels[c][i]: sample i of channel c, 16 bits; blocks: the sizes, summing to the sample count.
inline std::string write(const std::vector<std::vector<int16_t>>& channels, const std::vector<int>& blocks,
                         uint32_t rate)
{
    const uint64_t total = channels[0].size();
    const int minBlock = *std::min_element(blocks.begin(), blocks.end());
    const int maxBlock = *std::max_element(blocks.begin(), blocks.end());
    BitWriter w;
    w.put(0x664C6143, 32); // "fLaC"
    w.put(1, 1);           // last metadata block
    w.put(0, 7);           // STREAMINFO
    w.put(34, 24);
    w.put(static_cast<uint64_t>(minBlock), 16);
    w.put(static_cast<uint64_t>(maxBlock), 16);
    w.put(0, 24);
    w.put(0, 24);
    w.put(rate, 20);
    w.put(channels.size() - 1, 3);
    w.put(15, 5);
    w.put(total, 36);
    for (int i = 0; i < 4; ++i)
        w.put(0, 32); // no MD5
    uint64_t at = 0;
    for (int size : blocks)
    {
        const size_t start = w.bytes().size();
        w.put(0x3FFE, 14);
        w.put(0, 1);
        w.put(1, 1); // variable block sizes: headers carry sample numbers
        w.put(7, 4); // block size follows as 16 bits
        w.put(0, 4); // rate from STREAMINFO
        w.put(channels.size() - 1, 4);
        w.put(0, 3); // sample size from STREAMINFO
        w.put(0, 1);
        putCodedNumber(w, at);
        w.put(static_cast<uint64_t>(size - 1), 16);
        w.put(crc8(w.bytes(), start), 8);
        for (const auto& channel : channels)
        {
            w.put(0x02, 8); // verbatim subframe, no wasted bits
            for (int i = 0; i < size; ++i)
                w.put(static_cast<uint16_t>(channel[at + static_cast<size_t>(i)]), 16);
        }
        w.put(crc16(w.bytes(), start), 16);
        at += static_cast<uint64_t>(size);
    }
    return w.bytes();
}

} // namespace verbatimflac
