// Conversions between AudioWave floats and raw interleaved or mono PCM.
#include "dsp/src/AudioWave.h"

#include <cmath>
#include <cstring>

namespace
{

// The transfer methods use this both as the stride and as a validity test: a format outside the
// enum gives 0, and they return before touching either buffer.
uint32_t bytesPerSample(AudioWave::eSampleFormat format)
{
    switch (format)
    {
    case AudioWave::eS8:
    case AudioWave::eU8:
        return 1;
    case AudioWave::eS16:
    case AudioWave::eU16:
        return 2;
    case AudioWave::eS24:
        return 3;
    case AudioWave::eS32:
    case AudioWave::eFloat32:
        return 4;
    }
    return 0;
}

// Truncates toward zero. Samples beyond full scale are not clipped (callers keep them
// in range), but the cast is kept inside int32 so that wild values cannot be undefined.
int32_t truncToInt(double d)
{
    // NaN is the one value unequal to itself. It would fail both range tests below and reach the
    // cast, so it becomes 0 here.
    if (!(d == d))
        return 0;
    d = std::trunc(d);
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

void writeSample(uint8_t* p, float x, AudioWave::eSampleFormat format)
{
    switch (format)
    {
    case AudioWave::eS8:
        // Scaled by 127, so +1.0 stores 127, -1.0 stores -127 and 0.5 (63.5) stores 63. In-range
        // input never produces -128.
        p[0] = static_cast<uint8_t>(truncToInt(x * 127.0f));
        break;
    case AudioWave::eU8:
        // The offset moves silence to 128: +1.0 stores 255 and -1.0 stores 1.
        p[0] = static_cast<uint8_t>(truncToInt(x * 127.0f) + 128);
        break;
    case AudioWave::eS16:
    case AudioWave::eU16:
    {
        // Unsigned, so that the shifts below act on the plain two's complement bits: -1.0 gives
        // -32767, whose low 16 bits are 0x8001.
        uint32_t v = static_cast<uint32_t>(truncToInt(x * 32767.0f));
        // Flipping the top bit equals adding 32768 modulo 65536: silence becomes 0x8000, and
        // 0x8001 becomes 0x0001.
        if (format == AudioWave::eU16)
            v ^= 0x8000;
        // Stored byte by byte, low byte first, so the integer layout is little-endian on every
        // host and p needs no alignment.
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    case AudioWave::eS24:
    {
        // Only the low 24 bits are stored: -1.0 gives -8388607, written as the bytes 01 00 80.
        const uint32_t v = static_cast<uint32_t>(truncToInt(x * 8388607.0f));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    }
    case AudioWave::eS32:
    {
        // In double: 2147483647 has no single-precision form, and +1.0 must store it.
        const uint32_t v = static_cast<uint32_t>(truncToInt(static_cast<double>(x) * 2147483647.0));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        break;
    }
    case AudioWave::eFloat32:
        // Floats go out unscaled in the host's byte order; memcpy allows an unaligned target.
        std::memcpy(p, &x, 4);
        break;
    }
}

float readSample(const uint8_t* p, AudioWave::eSampleFormat format)
{
    switch (format)
    {
    case AudioWave::eS8:
        // Reading divides by 128, not by the 127 used when writing, so -128 maps to exactly -1.0
        // and a written 1.0 comes back as 0.9921875.
        return static_cast<float>(static_cast<int8_t>(p[0])) * 0.0078125f;
    case AudioWave::eU8:
        // Flipping the top bit removes the offset: 128 reads as 0.0 and 0 reads as -1.0.
        return static_cast<float>(static_cast<int8_t>(p[0] ^ 0x80)) * 0.0078125f;
    case AudioWave::eS16:
        // The bytes are joined as an int; the cast to int16_t restores the sign, so 0x8000 reads
        // as -1.0.
        return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) * 0.000030517578125f;
    case AudioWave::eU16:
        return static_cast<float>(static_cast<int16_t>((p[0] | (p[1] << 8)) ^ 0x8000)) * 0.000030517578125f;
    case AudioWave::eS24:
    {
        const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16);
        // Moves bit 23 into the sign position and shifts back, copying the sign down: 0x800000
        // becomes -8388608, which reads as -1.0.
        const int32_t v = static_cast<int32_t>(u << 8) >> 8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case AudioWave::eS32:
    {
        const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        // A float holds 24 significant bits, so the lowest bits of large samples are rounded away;
        // 2147483647 reads as exactly 1.0.
        return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
    }
    case AudioWave::eFloat32:
    {
        float x;
        std::memcpy(&x, p, 4);
        return x;
    }
    }
    return 0.0f;
}

} // namespace

// Area offsets count samples, not bytes: with eS24 and m_uDst 10, writing starts at byte 30.
// Nothing is checked against m_uSize or the target's length, so the caller must pass an area that
// fits both. Returns the bytes written, without the skipped offset.
uint32_t AudioWave::outDataX(const Area& area, void* pTarget, eSampleFormat format) const
{
    const uint32_t uBytes = bytesPerSample(format);
    if (uBytes == 0)
        return 0;
    uint8_t* p = static_cast<uint8_t*>(pTarget) + static_cast<size_t>(area.m_uDst) * uBytes;
    const float* pSrc = m_pfData + area.m_uSrc;
    for (uint32_t i = 0; i < area.m_uCount; ++i, p += uBytes)
        writeSample(p, pSrc[i], format);
    return area.m_uCount * uBytes;
}

uint32_t AudioWave::outDataC(void* pTarget, eSampleFormat format) const
{
    return outDataX(Area{0, 0, m_uSize}, pTarget, format);
}

// Writes left then right for each frame, and m_uDst counts frames: with eS16 and m_uDst 10,
// writing starts at byte 40, and 100 frames return 400. Both waves are read from the same m_uSrc,
// so right must cover the area too.
uint32_t AudioWave::outDataStereoX(const Area& area, const AudioWave& right, void* pTarget,
                                   eSampleFormat format) const
{
    const uint32_t uBytes = bytesPerSample(format);
    if (uBytes == 0)
        return 0;
    uint8_t* p = static_cast<uint8_t*>(pTarget) + static_cast<size_t>(area.m_uDst) * 2 * uBytes;
    const float* pLeft = m_pfData + area.m_uSrc;
    const float* pRight = right.m_pfData + area.m_uSrc;
    for (uint32_t i = 0; i < area.m_uCount; ++i, p += 2 * uBytes)
    {
        writeSample(p, pLeft[i], format);
        writeSample(p + uBytes, pRight[i], format);
    }
    return area.m_uCount * 2 * uBytes;
}

uint32_t AudioWave::outDataStereoC(const AudioWave& right, void* pTarget, eSampleFormat format) const
{
    return outDataStereoX(Area{0, 0, m_uSize}, right, pTarget, format);
}

// Here m_uSrc indexes the raw data and m_uDst this wave. The wave is not resized, so it must
// already hold m_uDst + m_uCount samples.
void AudioWave::inDataX(const Area& area, const void* pSource, eSampleFormat format)
{
    const uint32_t uBytes = bytesPerSample(format);
    if (uBytes == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(pSource) + static_cast<size_t>(area.m_uSrc) * uBytes;
    float* pDst = m_pfData + area.m_uDst;
    for (uint32_t i = 0; i < area.m_uCount; ++i, p += uBytes)
        pDst[i] = readSample(p, format);
}

// The wave's current size decides how much is read, so it must be set first and pSource must hold
// that many samples.
void AudioWave::inDataC(const void* pSource, eSampleFormat format)
{
    inDataX(Area{0, 0, m_uSize}, pSource, format);
}

void AudioWave::inDataStereoX(const Area& area, AudioWave& right, const void* pSource, eSampleFormat format)
{
    const uint32_t uBytes = bytesPerSample(format);
    if (uBytes == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(pSource) + static_cast<size_t>(area.m_uSrc) * 2 * uBytes;
    float* pLeft = m_pfData + area.m_uDst;
    float* pRight = right.m_pfData + area.m_uDst;
    for (uint32_t i = 0; i < area.m_uCount; ++i, p += 2 * uBytes)
    {
        pLeft[i] = readSample(p, format);
        pRight[i] = readSample(p + uBytes, format);
    }
}

// This wave's size sets the frame count for both channels; right must be at least as long.
void AudioWave::inDataStereoC(AudioWave& right, const void* pSource, eSampleFormat format)
{
    inDataStereoX(Area{0, 0, m_uSize}, right, pSource, format);
}
