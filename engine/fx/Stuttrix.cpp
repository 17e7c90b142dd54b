/*
 * Records the input from an Action press onwards and loops slices of that recording, forward or in
 * reverse, gated and rotated within a bar of sixteen steps. Tempo, sync and tap events set the
 * step length through updateGrid, while length, direction and gate wait for the next sixteenth in
 * processAudio. Two read heads crossfade where the read position jumps, and a delayed copy of the
 * input supplies the recording's part before the press. setUp must precede endInit, which uses its
 * buffers and sample rate.
 */
#include "engine/fx/Stuttrix.h"

#include "engine/fx/FXMath.h"

#include <limits>

namespace engine::fx
{

using namespace FXMath;

// Slice lengths in sixteenths, picked by processEventInP2; a length of 0.5 also selects the mode
// in which rotation moves smoothly.
const float Stuttrix::s_05395E80[9] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f};

namespace
{

// The bar length must stay positive (it is a modulus) and within 32 bits: a
// tempo of 0 or a runaway tap rate is bounded here.
constexpr double kMaxN16 = 1 << 20;

float clampUnit(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace

void Stuttrix::setUp(float sampleRate, float* buffer)
{
    m_fSampleRate = sampleRate;
    m_fBPM = 120.0f;
    m_fX = 1.0f;
    m_pRecord[0] = buffer;
    m_pRecord[1] = buffer + kRecordLength;
    m_pPreRollLine[0] = buffer + 2 * kRecordLength;
    m_pPreRollLine[1] = buffer + 2 * kRecordLength + kPreRollLength;
    m_Tap.setUp(sampleRate);
}

void Stuttrix::endInit()
{
    const float corner = clampCorner(1.0f, m_fSampleRate);
    const float t = tanSeries(corner * 3.14159f / m_fSampleRate);
    m_fRotB = t / (1.0f + t);
    m_fRotA = (1.0f - t) / (1.0f + t);
    m_fDryRamp = 1.0f / (0.001f * m_fSampleRate);
    m_fHeadRamp = 1.0f / (0.002f * m_fSampleRate);
    processEventInP2(0.0f);
    processEventInP4(m_fGate);
    processEventInB4(0.0f);
    updateGrid();
    float l = 0.0f, r = 0.0f, cl, cr;
    processAudio(l, r, cl, cr);
}

void Stuttrix::updateGrid()
{
    // m_fSync blends the tapped rate with the tempo in beats per second: 120 BPM at 48 kHz gives
    // 48000 / (4 * 2) = 6000 samples per sixteenth.
    const float rate = (1.0f - m_fSync) * m_Tap.m_fTapRate + m_fSync * m_fBPM * 0.0166667f;
    double n = static_cast<double>(m_fSampleRate) / (4.0 * static_cast<double>(rate));
    if (!(n <= kMaxN16)) // also a rate of 0 or not a number
        n = kMaxN16;
    int32_t n16 = nearestInt(static_cast<float>(n));
    m_iN16 = n16 < 1 ? 1 : n16;
    m_iBar = 16 * m_iN16;
    updateReadPosition();
}

void Stuttrix::updateReadPosition()
{
    const int64_t start = nearestInt(m_fLatchedOffset * static_cast<float>(m_iN16));
    // The slice wraps round the bar: with 6000 samples per sixteenth, offset 14 and counter 18000,
    // (84000 + 18000) % 96000 = 6000. The remainder keeps the sign of the sum, hence the
    // correction below.
    int64_t p = (start + m_iSliceCounter) % m_iBar;
    if (p < 0)
        p += m_iBar;
    m_iReadPos = static_cast<int32_t>(p + kPreRollDelay);
}

void Stuttrix::processEventInP2(float v)
{
    int i = nearestInt(8.0f * v);
    m_fLength = s_05395E80[i < 0 ? 0 : (i > 8 ? 8 : i)];
}

void Stuttrix::processEventInP3(float v)
{
    m_fRot = v;
    m_fRotIn = 16.0f * v;
}

void Stuttrix::processEventInP4(float v)
{
    m_fGate = v;
    // The open part grows from 0 at v = 0 to 0.99 of the slice at 0.5, then narrows to about 0.14
    // at 1. Above 0.5 the gaps are silent instead of filled with the input.
    const float lo = 1.9f - 1.8f * v;
    const float hi = 2.0f * v;
    const float a = (lo < 1.0f ? lo : 1.0f) * (hi < 1.0f ? hi : 1.0f);
    m_fGateFraction = 0.99f * (0.5f * (1.0f - (1.0f - a) * (1.0f - a)) + 0.5f * a);
    m_fFill = v <= 0.5f ? 1.0f : 0.0f;
}

void Stuttrix::processEventInB1(float v)
{
    m_Tap.tap(v);
    updateGrid();
}

void Stuttrix::processEventInB2(float v)
{
    const int32_t b = nearestInt(v);
    m_fRotIn = 0.0f;
    if (b > 0)
    {
        // Restarts the recording so that index kPreRollDelay will hold the last input before the
        // press: the delayed input fills the elements up to there over the coming samples, while
        // new input is written after it.
        m_iStepClock = 0;
        m_iRecordPos = kPreRollDelay + 1;
        m_iWritePos = kPreRollDelay;
        m_iReadLimit = kPreRollDelay;
        m_iFillCount = 1;
        m_pRecord[0][0] = m_fPreRoll[0];
        m_pRecord[1][0] = m_fPreRoll[1];
    }
    if (b != m_iAction)
    {
        // A press fades from the input to the loop, a release back, over 1 ms.
        m_fDry = b < 0 ? 0.0f : (b > 1 ? 1.0f : static_cast<float>(b));
        m_fDrySlope = m_fDry > 0.5f ? -m_fDryRamp : m_fDryRamp;
    }
    m_iAction = b;
    if (b > 0)
    {
        if (m_fLatchedLength > 0.5f)
            m_fOffset = 0.0f;
        m_iSliceCounter = 0;
    }
}

void Stuttrix::processEventInB3(float v)
{
    m_fSync = v;
    updateGrid();
}

void Stuttrix::processEventInB4(float v)
{
    m_iDirection = nearestInt(v) > 0 ? -1 : 1;
}

void Stuttrix::processEventInBPM(float bpm)
{
    m_fBPM = bpm;
    updateGrid();
}

void Stuttrix::processAudio(float& a0, float& a1, float& a2, float& a3)
{
    const float in[2] = {a0, a1};
    m_Tap.beginSample();

    m_fRotOut = m_fRotA * m_fRotOut + m_fRotB * (m_fRotIn + m_fRotPrevIn) + kDenormalGuard;
    m_fRotPrevIn = m_fRotIn;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* line = m_pPreRollLine[ch];
        line[m_iPreRollIndex] = in[ch];
        int32_t back = m_iPreRollIndex - kPreRollDelay;
        if (back < 0)
            back += kPreRollLength;
        m_fPreRoll[ch] = line[back];
    }
    m_Tap.windowStep();

    // Recording: after the region is full its last element is overwritten.
    if (m_iRecordPos <= kRecordLength - 1)
    {
        m_iWritePos = m_iRecordPos;
        m_iReadLimit = m_iRecordPos;
    }
    m_pRecord[0][m_iWritePos] = in[0];
    m_pRecord[1][m_iWritePos] = in[1];
    // Stopping at the maximum keeps a long recording from overflowing the count into a negative
    // index.
    if (m_iRecordPos < std::numeric_limits<int32_t>::max())
        ++m_iRecordPos;

    m_fDry = clampUnit(m_fDry + m_fDrySlope);
    // At the ends one gain is 1 and the other 0; halfway through both are 0.75.
    const float dryGain = m_fDry * (2.0f - m_fDry);
    const float sliceGain = (1.0f - m_fDry) * (1.0f + m_fDry);

    // Sixteenth steps latch length, direction and gate; the rotation step moves
    // the offset only when it changes.
    if (m_iStepClock + 1 > m_iN16)
    {
        m_fLatchedLength = m_fLength;
        m_iSliceLength = nearestInt(m_fLatchedLength * static_cast<float>(m_iN16));
        m_iLatchedDirection = m_iDirection;
        m_fGateLength = static_cast<float>(m_iSliceLength) * m_fGateFraction;
        // The closing slope of 0.0005 needs these 2000 samples to fall from 1 to 0. In reverse the
        // counter runs down, so both slopes change sign: the 2000 samples open the gate and the
        // last 100 close it.
        m_fGateEnd = m_fGateLength + 2000.0f;
        m_fOpenSlope = 0.01f * static_cast<float>(m_iLatchedDirection);
        m_fCloseSlope = -0.0005f * static_cast<float>(m_iLatchedDirection);
        // A rotation of 0.5 gives step 3 and so an offset of 6 sixteenths.
        m_iRotStep = nearestInt(7.0f * m_fRot - 0.5f);
        m_iStepClock = 0;
        if (m_iRotStep != m_iLastRotStep && m_fLatchedLength > 0.5f)
            m_fOffset = 2.0f * static_cast<float>(m_iRotStep);
        m_iLastRotStep = m_iRotStep;
    }
    else
    {
        ++m_iStepClock;
    }

    const float c = static_cast<float>(m_iSliceCounter);
    if (c > m_fGateLength && c <= m_fGateEnd)
        m_fEnvelopeSlope = m_fCloseSlope;
    else if (c <= 100.0f)
        m_fEnvelopeSlope = m_fOpenSlope;
    else if (c <= m_fGateLength)
        m_fEnvelopeSlope = 0.01f;
    const float envelope = m_fEnvelope;
    m_fEnvelope = clampUnit(m_fEnvelope + m_fEnvelopeSlope);

    if (m_fLatchedLength <= 0.5f)
        m_fOffset = m_fRotOut < 15.0f ? m_fRotOut : 15.0f;
    // Taken over only at counter 0, so that rotation does not move a slice while it plays.
    if (m_iSliceCounter == 0)
        m_fLatchedOffset = m_fOffset;

    const int32_t previousRead = m_iReadPos;
    updateReadPosition();
    const int32_t jump = previousRead - m_iReadPos;
    // Normal playback moves by a sample; a bigger change is a loop or a rotation. Adding the jump
    // leaves that head where it was: going from 12000 back to 6000 the jump is 6000, and 6000 +
    // 6000 = 12000.
    if (jump > 8 || jump < -8)
    {
        // The dominant head keeps its place and fades out; the other jumps in.
        const int dominant = m_fHeadMix >= 0.5f ? 1 : 0;
        m_iHeadOffset[dominant] += jump;
        m_iHeadOffset[1 - dominant] = 0;
        m_fHeadSlope = dominant == 1 ? -m_fHeadRamp : m_fHeadRamp;
    }
    m_fHeadMix = clampUnit(m_fHeadMix + m_fHeadSlope);

    float slice[2] = {0.0f, 0.0f};
    const float headWeight[2] = {1.0f - m_fHeadMix, m_fHeadMix};
    for (int head = 0; head < 2; ++head)
    {
        int64_t pos = static_cast<int64_t>(m_iReadPos) + m_iHeadOffset[head];
        // Keeps both heads between the start of the recording and its newest element.
        pos = pos < 0 ? 0 : (pos > m_iReadLimit ? m_iReadLimit : pos);
        for (int ch = 0; ch < 2; ++ch)
            slice[ch] += headWeight[head] * m_pRecord[ch][pos];
    }

    for (int ch = 0; ch < 2; ++ch)
        slice[ch] = slice[ch] * envelope + m_fFill * in[ch] * (1.0f - envelope);
    a0 = dryGain * in[0] + sliceGain * slice[0];
    a1 = dryGain * in[1] + sliceGain * slice[1];
    a2 = 0.0f;
    a3 = 0.0f;

    // Reverse counts down and wraps to the slice length, so the slice plays from its end.
    if (m_iLatchedDirection > 0)
        m_iSliceCounter = m_iSliceCounter <= m_iSliceLength ? m_iSliceCounter + 1 : 0;
    else
        m_iSliceCounter = m_iSliceCounter > 0 ? m_iSliceCounter - 1 : m_iSliceLength;

    if (m_iFillCount <= kPreRollDelay)
    {
        m_pRecord[0][m_iFillCount] = m_fPreRoll[0];
        m_pRecord[1][m_iFillCount] = m_fPreRoll[1];
        ++m_iFillCount;
    }

    m_iPreRollIndex = m_iPreRollIndex + 1 < kPreRollLength ? m_iPreRollIndex + 1 : 0;
    m_Tap.endSample();
}

} // namespace engine::fx
