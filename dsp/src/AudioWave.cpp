/*
 * Manages the sample storage of one channel and the block operations on it. The samples are either
 * owned, with a capacity that can exceed the size, or attached from outside with a capacity of
 * zero and never freed here. Resizing an attached wave first lets go of the outside memory and
 * then allocates its own. The L, A and C operations settle the extent and hand over to unchecked
 * loops, which trust their caller.
 */
#include "dsp/src/AudioWave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AudioWave::~AudioWave()
{
    if (m_bAttached)
    {
        detach();
        return;
    }
    releaseStorage();
}

void AudioWave::releaseStorage()
{
    delete[] m_pfData;
    m_pfData = nullptr;
    m_uCapacity = 0;
    m_uSize = 0;
}

void AudioWave::attach(float* pData, uint32_t uFrames, uint32_t uSampleRate)
{
    // Owned storage would otherwise leak, and a stale capacity would let a later resize
    // write through the null pointer that detach leaves behind.
    if (!m_bAttached)
        releaseStorage();
    m_bAttached = true;
    m_uWeight = 0x8000;
    m_uSampleRate = uSampleRate;
    m_uSize = uFrames;
    m_pfData = pData;
}

void AudioWave::detach()
{
    m_uSize = 0;
    m_pfData = nullptr;
    m_bAttached = false;
}

bool AudioWave::setSize(uint32_t uFrames)
{
    if (m_bAttached)
        detach();
    if (uFrames == m_uSize)
        return true;
    // Size zero gives the memory back, so the next growth allocates again, whereas any other
    // shrink keeps the capacity.
    if (uFrames == 0)
    {
        releaseStorage();
        return true;
    }
    if (m_uCapacity < uFrames)
    {
        float* pNew = new float[uFrames];
        // Only the old samples carry over; the frames added by growing are not cleared, so the
        // caller must fill them.
        if (m_uSize != 0)
            std::memcpy(pNew, m_pfData, sizeof(float) * m_uSize);
        delete[] m_pfData;
        m_pfData = pNew;
        m_uCapacity = uFrames;
    }
    m_uSize = uFrames;
    return true;
}

bool AudioWave::create(uint32_t uFrames, uint32_t uSampleRate)
{
    m_uSampleRate = uSampleRate;
    m_uWeight = 0x8000;
    return setSize(uFrames);
}

uint32_t AudioWave::copyX(const Area& area, const AudioWave& source)
{
    if (area.m_uCount != 0)
        std::memmove(m_pfData + area.m_uDst, source.m_pfData + area.m_uSrc, sizeof(float) * area.m_uCount);
    return area.m_uCount;
}

uint32_t AudioWave::copyL(Area& area, const AudioWave& source)
{
    // Tested before the subtractions below, which are unsigned and would wrap to huge counts. An
    // offset equal to the size passes and yields a count of 0.
    if (area.m_uSrc > source.m_uSize || area.m_uDst > m_uSize)
        return 0;
    area.m_uCount = std::min({area.m_uCount, source.m_uSize - area.m_uSrc, m_uSize - area.m_uDst});
    return copyX(area, source);
}

uint32_t AudioWave::copyA(Area& area, const AudioWave& source)
{
    area.m_uCount = area.m_uSrc < source.m_uSize ? std::min(area.m_uCount, source.m_uSize - area.m_uSrc) : 0;
    // The size becomes exactly the end of the copied block, even if that shrinks the wave. With
    // 100 source frames, source offset 60, target offset 10 and count 80, the count drops to 40
    // and the size becomes 50.
    setSize(area.m_uDst + area.m_uCount);
    return copyX(area, source);
}

uint32_t AudioWave::copyC(const AudioWave& source)
{
    // Only samples are copied; the sample rate, weight and pan of this wave stay as they are.
    setSize(source.m_uSize);
    return copyX(Area{0, 0, m_uSize}, source);
}

void AudioWave::silenceX(const Area& area)
{
    // Read as signed, so a count that wrapped below zero is skipped instead of filling far past
    // the buffer.
    const int32_t iCount = static_cast<int32_t>(area.m_uCount);
    if (iCount > 0)
        std::fill_n(m_pfData + area.m_uDst, iCount, 0.0f);
}

void AudioWave::silenceC()
{
    std::fill_n(m_pfData, m_uSize, 0.0f);
}

void AudioWave::reverseC()
{
    std::reverse(m_pfData, m_pfData + m_uSize);
}

// Blends by relative weight, so the two gains add up to 1: an own weight of 0x8000 and a source
// weight of 0x4000 give 2/3 and 1/3. The weight of this wave is not changed.
uint32_t AudioWave::mixX(const Area& area, const AudioWave& source)
{
    const uint32_t a = source.m_uWeight;
    const uint32_t b = m_uWeight;
    // This test and the next also keep the sum below from being zero.
    if (a == 0)
        return area.m_uCount;
    if (b == 0)
        return copyX(area, source);
    const float s = static_cast<float>(a + b);
    const float fOwn = static_cast<float>(b) / s;
    const float fOther = static_cast<float>(a) / s;
    float* pDst = m_pfData + area.m_uDst;
    const float* pSrc = source.m_pfData + area.m_uSrc;
    for (uint32_t i = 0; i < area.m_uCount; ++i)
        pDst[i] = fOwn * pDst[i] + fOther * pSrc[i];
    return area.m_uCount;
}

uint32_t AudioWave::scaleVolumeX(const Area& area, float fGain)
{
    if (fGain != 1.0f)
    {
        float* p = m_pfData + area.m_uDst;
        for (uint32_t i = 0; i < area.m_uCount; ++i)
            p[i] *= fGain;
    }
    return area.m_uCount;
}

void AudioWave::scaleVolumeClipX(const Area& area, float fGain)
{
    if (fGain == 1.0f)
        return;
    // Gains up to 1 take the plain path without a clamp, so samples already beyond full scale can
    // stay there.
    if (fGain <= 1.0f)
    {
        scaleVolumeX(area, fGain);
        return;
    }
    float* p = m_pfData + area.m_uDst;
    for (uint32_t i = 0; i < area.m_uCount; ++i)
        p[i] = std::clamp(p[i] * fGain, -1.0f, 1.0f);
}

uint32_t AudioWave::scaleVolumeClipL(Area& area, float fGain)
{
    if (area.m_uDst > m_uSize)
        return 0;
    area.m_uCount = std::min(area.m_uCount, m_uSize - area.m_uDst);
    scaleVolumeClipX(area, fGain);
    return area.m_uCount;
}

void AudioWave::scaleVolumeClipC(float fGain)
{
    scaleVolumeClipX(Area{0, 0, m_uSize}, fGain);
}

void AudioWave::normalizeVolumeX(const Area& area)
{
    float* p = m_pfData + area.m_uDst;
    float fPeak = 0.0f;
    for (uint32_t i = 0; i < area.m_uCount; ++i)
        fPeak = std::max(fPeak, std::fabs(p[i]));
    // Silence has no peak to scale to, and the division would give infinity.
    if (fPeak == 0.0f)
        return;
    scaleVolumeX(area, 1.0f / fPeak);
}

void AudioWave::normalizeVolumeC()
{
    normalizeVolumeX(Area{0, 0, m_uSize});
}

// Bakes the mixing weight into the samples and resets it to unity, so a second call changes
// nothing. A weight of 0x4000 halves every sample.
bool AudioWave::normalizeLevel()
{
    if (m_uWeight == 0x8000)
        return true;
    const float fGain = static_cast<float>(m_uWeight) / 32768.0f;
    const Area all{0, 0, m_uSize};
    if (fGain > 1.0f)
        scaleVolumeClipX(all, fGain);
    else if (fGain == 0.0f)
        silenceC();
    else
        scaleVolumeX(all, fGain);
    m_uWeight = 0x8000;
    return true;
}
