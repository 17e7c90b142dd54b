// 128-bit digest of a byte array with the MD5 compression function. Unlike RFC 1321 the
// final block is zero-filled, without the 0x80 marker and the bit length: the names of
// stored waveform-stripe files depend on this exact form.
#pragma once

#include <cstdint>

class MD5
{
public:
    MD5() { init(); }

    MD5& init();
    void transform(const uint32_t block[16]);
    void getDigest(uint32_t out[4]) const;
    void transformByteArray(const char* pData, int iLength, uint32_t out[4]);

private:
    uint32_t m_uA = 0;
    uint32_t m_uB = 0;
    uint32_t m_uC = 0;
    uint32_t m_uD = 0;
};
