// Varispeed: reading a source buffer through a 16.16 phase accumulator with drop-sample,
// linear or four-point cubic interpolation.
#include "dsp/src/AudioWave.h"

#include <algorithm>
#include <bit>

namespace
{

// The single-precision neighbour of -1/65535, so that the weight is 1.0 at phase 0 and
// just above 0 at phase 0xFFFF.
const float c_fPhaseScale = std::bit_cast<float>(0xB7800080u);

// h[0] is the newest frame and h[3] the oldest. Copying starts at the old end, so no value is
// overwritten before it has moved on.
inline void push(float* h, float x)
{
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = x;
}

} // namespace

// A step of 0x10000 is one source frame per output frame. The interpolation mode is left as it
// was.
void AudioWave::ScaleFreqData::reset()
{
    m_uPhase = 0;
    m_uStep = 0x10000;
    std::fill_n(m_afHistory, 4, 0.0f);
}

// The step is source frames per output frame in 16.16: a 44100 source in a 48000 wave with factor
// 1.0 gives 60211 (60211.2 truncated). It is capped at the largest 32-bit value, since converting
// a bigger double is undefined. Without bReset, phase and history survive, so the speed can change
// in mid-stream.
void AudioWave::setScaleFreqFactor(ScaleFreqData& state, uint32_t uSourceRate, double dFactor,
                                   bool bReset) const
{
    const double dStep =
        static_cast<double>(uSourceRate) * 65536.0 / static_cast<double>(m_uSampleRate) * dFactor;
    // NaN (a zero-rate buffer times zero) falls to 0 like any negative product.
    state.m_uStep = dStep > 0.0 ? static_cast<uint32_t>(std::min(dStep, 4294967295.0)) : 0;
    if (bReset)
    {
        std::fill_n(state.m_afHistory, 4, 0.0f);
        state.m_uPhase = 0;
    }
}

// Replays the phase arithmetic of scaleFreqX without changing the state, up to the output frame at
// which the frames taken reach uSourceFrames. From phase 0 with step 0x18000, outputs take 1, 2
// and 1 frames, so 4 source frames give 3.
uint32_t AudioWave::getScaleFreqSize(const ScaleFreqData& state, uint32_t uSourceFrames)
{
    // A zero step never takes a frame in: no finite output count consumes the source.
    if (uSourceFrames == 0 || state.m_uStep == 0)
        return 0;
    uint32_t uPhase = state.m_uPhase;
    uint64_t uTaken = 0;
    uint32_t n = 0;
    do
    {
        uPhase += state.m_uStep;
        uTaken += uPhase >> 16;
        uPhase &= 0xFFFF;
        ++n;
    } while (uTaken < uSourceFrames);
    // If the last step overshot, that output would need frames the source lacks, so it is dropped:
    // step 0x20000 with 3 source frames takes 2, then 4, and gives 1.
    return uTaken > uSourceFrames ? n - 1 : n;
}

// The opposite question to getScaleFreqSize: 3 outputs at step 0x18000 from phase 0 take 4 source
// frames.
uint32_t AudioWave::getScaleFreqSourceSize(const ScaleFreqData& state, uint32_t uOutputFrames)
{
    uint32_t uPhase = state.m_uPhase;
    uint32_t uTaken = 0;
    for (uint32_t i = 0; i < uOutputFrames; ++i)
    {
        uPhase += state.m_uStep;
        uTaken += uPhase >> 16;
        uPhase &= 0xFFFF;
    }
    return uTaken;
}

// Source bounds are not checked here; the count has to be limited beforehand, as scaleFreqA and
// scaleFreqC do with getScaleFreqSize. Mode 1 is linear, 2 cubic, and any other value drop-sample.
uint32_t AudioWave::scaleFreqX(Area& area, const AudioWave& source, ScaleFreqData& state)
{
    const float* pSrc = source.m_pfData;
    float* pDst = m_pfData + area.m_uDst;
    uint32_t uSrc = area.m_uSrc;
    uint32_t uPhase = state.m_uPhase;
    const uint32_t uStep = state.m_uStep;
    float h[4] = {state.m_afHistory[0], state.m_afHistory[1], state.m_afHistory[2], state.m_afHistory[3]};
    const int iMode = state.m_iInterpolation;

    if (iMode == 1 || iMode == 2)
    {
        // Skipped frames beyond the last four (two for linear) never reach the output.
        const uint32_t uKeep = iMode == 2 ? 4 : 2;
        for (uint32_t i = 0; i < area.m_uCount; ++i)
        {
            // The interpolating modes step first and output afterwards, so the output trails the
            // newest frame read. At step 0x10000 and phase 0, linear yields the previous frame and
            // cubic the one before that.
            uPhase += uStep;
            if (uPhase > 0xFFFF)
            {
                const uint32_t k = uPhase >> 16;
                // At a cubic step of 6.0, k is 6 and only frames 2 to 5 are read, which refill the
                // whole history.
                const uint32_t uFirst = k > uKeep ? k - uKeep : 0;
                for (uint32_t j = uFirst; j < k; ++j)
                {
                    if (iMode == 2)
                        push(h, pSrc[uSrc + j]);
                    else
                    {
                        h[1] = h[0];
                        h[0] = pSrc[uSrc + j];
                    }
                }
                uSrc += k;
                uPhase &= 0xFFFF;
            }
            // t is the weight of the older frame and falls as the phase rises: phase 0x4000 gives
            // about 0.75, so linear mixes 0.75 of h[1] with 0.25 of h[0].
            const float t = 1.0f + static_cast<float>(uPhase) * c_fPhaseScale;
            if (iMode == 2)
            {
                // Cubic through the two middle frames: t = 0 gives h[1] and t = 1 gives h[2],
                // while h[0] and h[3] only shape the slopes.
                const float l = (h[2] - h[0]) * 0.5f;
                const float m = (h[3] - h[0] + (h[1] - h[2]) * 3.0f) * 0.5f;
                pDst[i] = ((t * m + (l - m + (h[0] - h[1]))) * t + l) * t + h[1];
            }
            else
                pDst[i] = t * (h[1] - h[0]) + h[0];
        }
    }
    else
    {
        for (uint32_t i = 0; i < area.m_uCount; ++i)
        {
            // Drop-sample reads before it steps, and neither uses nor updates the history.
            pDst[i] = pSrc[uSrc];
            uPhase += uStep;
            uSrc += uPhase >> 16;
            uPhase &= 0xFFFF;
        }
    }

    // Position, phase and history go back to the caller, so the next block continues where this
    // one ended.
    area.m_uSrc = uSrc;
    state.m_uPhase = uPhase;
    std::copy_n(h, 4, state.m_afHistory);
    return area.m_uCount;
}

// Lowers the count to what the remaining source can feed, or to 0 when m_uSrc is at or past its
// end. The wave is then sized to end with the area, before scaleFreqX takes its data pointer.
uint32_t AudioWave::scaleFreqA(Area& area, const AudioWave& source, ScaleFreqData& state)
{
    if (area.m_uSrc < source.m_uSize)
        area.m_uCount = std::min(area.m_uCount, getScaleFreqSize(state, source.m_uSize - area.m_uSrc));
    else
        area.m_uCount = 0;
    setSize(area.m_uDst + area.m_uCount);
    return scaleFreqX(area, source, state);
}

// Shrinks this wave if the source runs out first, down to nothing for a zero step, but never grows
// it. Source frames beyond the need stay unread.
void AudioWave::scaleFreqC(const AudioWave& source, ScaleFreqData& state)
{
    const uint32_t n = getScaleFreqSize(state, source.m_uSize);
    if (n < m_uSize)
        setSize(n);
    Area area{0, 0, m_uSize};
    scaleFreqX(area, source, state);
}

uint32_t AudioWave::scaleFreqDecayX(const Area& area, ScaleFreqData& state)
{
    float* h = state.m_afHistory;
    float* pDst = m_pfData + area.m_uDst;
    for (uint32_t i = 0; i < area.m_uCount; ++i)
    {
        const float v = h[0] * 0.99f;
        push(h, v);
        pDst[i] = v;
    }
    // Snaps a tiny remainder to zero between blocks, so that the next block is silent instead of
    // shrinking towards denormals.
    if (h[0] != 0.0f && h[0] > -0.0001f && h[0] < 0.0001f)
        h[0] = 0.0f;
    return area.m_uCount;
}
