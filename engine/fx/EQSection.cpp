#include "engine/fx/EQSection.h"

#include "engine/fx/FXMath.h"

#include <initializer_list>

namespace engine::fx
{

using namespace FXMath;

namespace
{

// Amplitude of a gain in dB as the filters use it: 10^(G/40).
float amplitude(float gainDb)
{
    return fastExp2(0.0830482468f * gainDb);
}

float sqrtApprox(float x)
{
    return fastExp2(0.5f * fastLog2(x));
}

} // namespace

float EQLaws::gainDb(float factor, float scale, float k, float offset)
{
    return factor * fastLog2(scale * (k + offset));
}

void EQSection::setTargets(float gainDb, float frequency, float width)
{
    m_Gain.m_fTarget = gainDb;
    m_Freq.m_fTarget = frequency;
    m_Width.m_fTarget = width;
}

void EQSection::startRamp()
{
    for (Param* p : {&m_Gain, &m_Freq, &m_Width})
        p->m_fStart = p->m_fCurrent;
    m_fPosition = 0.0f;
}

void EQSection::endInit(float sampleRate)
{
    for (Param* p : {&m_Gain, &m_Freq, &m_Width})
        p->m_fStart = p->m_fCurrent;
    m_fIncrement = 1.0f / (sampleRate * 0.1f);
    m_fPosition = m_fIncrement < 1.0f ? m_fIncrement : 1.0f;
    m_fPrevPosition = m_fPosition;
    m_fMinFreq = minCorner(sampleRate);
    m_fMaxFreq = maxCorner(sampleRate);
    m_fRadPerHz = 6.28319f / sampleRate;
    updateCurrent();
    updateCoefficients();
}

void EQSection::advanceRamp()
{
    const float next = m_fPosition + m_fIncrement;
    m_fPosition = next < 1.0f ? next : 1.0f;
    if (m_fPosition != m_fPrevPosition)
    {
        updateCurrent();
        updateCoefficients();
    }
    m_fPrevPosition = m_fPosition;
}

void EQSection::updateCurrent()
{
    const float pos = m_fPosition;
    for (Param* p : {&m_Gain, &m_Freq, &m_Width})
        p->m_fCurrent = (1.0f - pos) * p->m_fStart + pos * p->m_fTarget;
    float& f = m_Freq.m_fCurrent;
    if (f > m_fMaxFreq)
        f = m_fMaxFreq;
    else if (!(f >= m_fMinFreq))
        f = m_fMinFreq;
}

void EQSection::updateCoefficients()
{
    const float A = amplitude(m_Gain.m_fCurrent);
    const float w = m_Freq.m_fCurrent * m_fRadPerHz;
    const float sn = sinPoly(w);
    const float cs = cosPoly(w);
    if (m_eType == ePeak)
    {
        const float x = 0.346574f * m_Width.m_fCurrent * w / sn;
        // Above x = π/2 the sinh arguments are held, which bounds the bandwidth.
        const float sh = x > 1.5708f ? 0.5f * (fastExp2(2.2661932f) - fastExp2(-1.5708f * 1.4427f))
                                     : 0.5f * (fastExp2(1.4427f * x) - fastExp2(-1.4427f * x));
        const float alpha = sn * sh;
        const float n = 1.0f / (1.0f + alpha / A);
        m_fB0 = (1.0f + alpha * A) * n;
        m_fB1 = -2.0f * cs * n;
        m_fB2 = (1.0f - alpha * A) * n;
        m_fC1 = 2.0f * cs * n;
        m_fC2 = -(1.0f - alpha / A) * n;
        return;
    }
    const float slope = m_Width.m_fCurrent - 1.0f;
    const float q = slope > 0.0f ? slope : 0.0f;
    const float r = 2.0f * sqrtApprox(A);
    const float beta = 0.5f * sn * sqrtApprox((A + 1.0f / A) * q + 2.0f) * r;
    if (m_eType == eHighShelf)
    {
        const float n = 1.0f / ((A + 1.0f) - (A - 1.0f) * cs + beta);
        m_fB0 = A * ((A + 1.0f) + (A - 1.0f) * cs + beta) * n;
        m_fB1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs) * n;
        m_fB2 = A * ((A + 1.0f) + (A - 1.0f) * cs - beta) * n;
        m_fC1 = -2.0f * ((A - 1.0f) - (A + 1.0f) * cs) * n;
        m_fC2 = -((A + 1.0f) - (A - 1.0f) * cs - beta) * n;
    }
    else
    {
        const float n = 1.0f / ((A + 1.0f) + (A - 1.0f) * cs + beta);
        m_fB0 = A * ((A + 1.0f) - (A - 1.0f) * cs + beta) * n;
        m_fB1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs) * n;
        m_fB2 = A * ((A + 1.0f) - (A - 1.0f) * cs - beta) * n;
        m_fC1 = 2.0f * ((A - 1.0f) + (A + 1.0f) * cs) * n;
        m_fC2 = -((A + 1.0f) + (A - 1.0f) * cs - beta) * n;
    }
}

float EQSection::process(int channel, float x)
{
    float* s = m_fState[channel];
    const float y = m_fB0 * x + m_fB1 * s[0] + m_fB2 * s[1] + m_fC1 * s[2] + m_fC2 * s[3];
    s[1] = s[0] + kDenormalGuard;
    s[0] = x + kDenormalGuard;
    s[3] = s[2] + kDenormalGuard;
    s[2] = y + kDenormalGuard;
    return y;
}

namespace EQChain
{
static void runFrame(std::span<EQSection* const> chain, float inLeft, float inRight, float& outLeft,
                     float& outRight)
{
    float r = inRight;
    for (EQSection* s : chain)
        r = s->process(1, r);
    outRight = r;
    float l = inLeft;
    for (EQSection* s : chain)
        l = s->process(0, l);
    outLeft = l;
}

void endInit(std::span<EQSection* const> chain, float sampleRate, float inLeft, float inRight, float& outLeft,
             float& outRight)
{
    for (EQSection* s : chain)
        s->endInit(sampleRate);
    runFrame(chain, inLeft, inRight, outLeft, outRight);
}

void process(std::span<EQSection* const> chain, float inLeft, float inRight, float& outLeft, float& outRight)
{
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->advanceRamp();
    runFrame(chain, inLeft, inRight, outLeft, outRight);
}
} // namespace EQChain

} // namespace engine::fx
