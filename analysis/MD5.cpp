/*
 * Digests a byte array in 64-byte blocks: transformByteArray resets the four state words, loads
 * each block as sixteen 32-bit words, lets transform mix it in, and copies the state out at the
 * end. The state stays in the object from one transform to the next, so blocks must come in order
 * and a new digest must start with init.
 */
#include "analysis/MD5.h"

#include <bit>
#include <cstring>

namespace
{

const uint32_t c_auK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

const int c_aiShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void loadBlock(const unsigned char* p, uint32_t block[16])
{
    // Shifting bytes together gives little-endian words on any host and needs no alignment of p:
    // 01 02 03 04 becomes 0x04030201.
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<uint32_t>(p[4 * i]) | (static_cast<uint32_t>(p[4 * i + 1]) << 8) |
                   (static_cast<uint32_t>(p[4 * i + 2]) << 16) | (static_cast<uint32_t>(p[4 * i + 3]) << 24);
}

} // namespace

MD5& MD5::init()
{
    m_uA = 0x67452301;
    m_uB = 0xefcdab89;
    m_uC = 0x98badcfe;
    m_uD = 0x10325476;
    return *this;
}

void MD5::transform(const uint32_t block[16])
{
    uint32_t a = m_uA, b = m_uB, c = m_uC, d = m_uD;
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            // The odd factor makes g reach each of the sixteen words once in these sixteen rounds:
            // i = 16 gives 1, i = 17 gives 6.
            g = (5 * i + 1) % 16;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The order matters: c must take the old b before b changes, and the sum must read the old
        // a before the saved d replaces it.
        const uint32_t uTemp = d;
        d = c;
        c = b;
        b = b + std::rotl(a + f + c_auK[i] + block[g], c_aiShift[i]);
        a = uTemp;
    }
    // Adding onto the earlier state, modulo 2^32, chains this block to those before it.
    m_uA += a;
    m_uB += b;
    m_uC += c;
    m_uD += d;
}

void MD5::getDigest(uint32_t out[4]) const
{
    out[0] = m_uA;
    out[1] = m_uB;
    out[2] = m_uC;
    out[3] = m_uD;
}

void MD5::transformByteArray(const char* pData, int iLength, uint32_t out[4])
{
    init();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    // A negative length counts as empty, leaving just the zero-filled block.
    const int iLengthPositive = iLength > 0 ? iLength : 0;
    uint32_t block[16];
    int iDone = 0;
    // With 130 bytes this takes two blocks and leaves iDone at 128, so two bytes go into the last
    // block.
    for (; iDone + 64 <= iLengthPositive; iDone += 64)
    {
        loadBlock(p + iDone, block);
        transform(block);
    }
    // The last block always runs, zero-filled: for a multiple of 64 it is all zeros.
    unsigned char last[64] = {};
    if (iLengthPositive > iDone)
        std::memcpy(last, p + iDone, static_cast<size_t>(iLengthPositive - iDone));
    loadBlock(last, block);
    transform(block);
    getDigest(out);
}
