// Integer-ratio paths: up- and down-sampling by L with fractional-delay filters cut from
// one Kaiser-windowed sinc of 16 taps per phase. The filters run in direct form over a
// per-channel delay line; factor 2 shares the code of the general factor.
#include "dsp/src/SampleRateConverter.h"

#include <algorithm>
#include <cmath>

namespace QV::DSP
{

namespace
{

const unsigned c_uTaps = 16;
const unsigned c_uHalf = 8;
const float c_fBeta = 8.0f;

// Modified Bessel function of the first kind, order 0 (Abramowitz and Stegun 9.8.1, 9.8.2).
double besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75)
    {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 +
               t * (3.5156229 +
                    t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            t * (0.01328592 +
                 t * (0.00225319 +
                      t * (-0.00157565 +
                           t * (0.00916281 + t * (-0.02057706 +
                                                  t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

} // namespace

float SampleRateConverter::kaisersinc(float x, unsigned uN, float fBeta)
{
    if (x == 0.0f)
        return 1.0f;
    const double pi = 3.14159265358979;
    const float fArg = 2.0f * x / static_cast<float>(uN);
    const double dWindow = 1.0 - static_cast<double>(fArg) * fArg;
    if (dWindow < 0.0)
        return 0.0f; // outside the window
    const double dSinc = std::sin(pi * x) / (pi * x);
    return static_cast<float>(dSinc * besselI0(fBeta * std::sqrt(dWindow)) / besselI0(fBeta));
}

void SampleRateConverter::initIntRatio()
{
    const unsigned L = m_uFactor;
    const bool bUp = m_eMode == eModeUp || m_eMode == eModeDouble;
    m_aState.assign(m_uChannels, DelayLine{});
    m_pfHeld.assign(m_uChannels, 0.0f);
    if (bUp)
    {
        // Per phase p = 1..L-1, the taps reversed so that they meet the delay line oldest
        // first: weight of x[n - q] at index 15 - q.
        m_pfCoef.assign(static_cast<size_t>(L - 1) * c_uTaps, 0.0f);
        for (unsigned p = 1; p < L; ++p)
        {
            const float c = static_cast<float>(p) / static_cast<float>(L);
            for (unsigned q = 0; q < c_uTaps; ++q)
                m_pfCoef[(p - 1) * c_uTaps + (c_uTaps - 1 - q)] =
                    kaisersinc(static_cast<float>(q) - static_cast<float>(c_uHalf) + c, c_uTaps, c_fBeta);
        }
        for (DelayLine& line : m_aState)
            line.init(c_uTaps);
    }
    else
    {
        // One output weighs the 16L - 1 newest frames but x[s] itself; index w of the
        // window stands at distance d = w - 8L + 1 from the output instant.
        const unsigned uLength = c_uTaps * L;
        m_pfCoef.assign(uLength, 0.0f);
        for (unsigned w = 0; w + 1 < uLength; ++w)
        {
            const int d = static_cast<int>(w) - static_cast<int>(c_uHalf * L) + 1;
            if (d == 0)
                m_pfCoef[w] = 1.0f;
            else if (d % static_cast<int>(L) != 0)
                m_pfCoef[w] = kaisersinc(static_cast<float>(d) / static_cast<float>(L), c_uTaps, c_fBeta);
        }
        m_fOutScale = m_fRatio;
        for (DelayLine& line : m_aState)
            line.init(uLength);
    }
}

void SampleRateConverter::processUp()
{
    const unsigned L = m_uFactor;
    unsigned uPhase = static_cast<unsigned>(m_fPhase);
    unsigned uUsed = 0;
    for (unsigned j = 0; j < m_uDstFrames; ++j)
    {
        if (m_iPending == 1 && uPhase == 0)
        {
            if (uUsed == m_uSrcFrames)
                break; // the caller asked for more than the block contract gives
            for (unsigned c = 0; c < m_uActive; ++c)
                m_aState[m_auChannel[c]].push(m_ppfSrc[c][uUsed]);
            ++uUsed;
            m_iPending = 0;
        }
        for (unsigned c = 0; c < m_uActive; ++c)
        {
            const float* pfH = m_aState[m_auChannel[c]].window();
            float y;
            if (uPhase == 0)
                y = pfH[c_uTaps - 1 - c_uHalf]; // x[n - 8]
            else
            {
                const float* pfTaps = &m_pfCoef[(uPhase - 1) * c_uTaps];
                y = 0.0f;
                for (unsigned i = 0; i < c_uTaps; ++i)
                    y += pfTaps[i] * pfH[i];
            }
            m_ppfDst[c][j] = y;
        }
        if (++uPhase == L)
        {
            uPhase = 0;
            m_iPending = 1;
        }
    }
    m_fPhase = static_cast<float>(uPhase);
}

void SampleRateConverter::processDown()
{
    const unsigned L = m_uFactor;
    const unsigned uLength = c_uTaps * L;
    unsigned uWritten = 0;
    if (m_iPending == 0 && m_uDstFrames != 0)
    {
        // A frame completed when the previous target block was already full.
        for (unsigned c = 0; c < m_uActive; ++c)
        {
            m_ppfDst[c][0] = m_pfHeld[m_auChannel[c]];
            m_pfHeld[m_auChannel[c]] = 0.0f;
        }
        uWritten = 1;
        m_iPending = static_cast<int>(L);
    }
    for (unsigned uUsed = 0; uUsed < m_uSrcFrames && m_iPending > 0; ++uUsed)
    {
        for (unsigned c = 0; c < m_uActive; ++c)
            m_aState[m_auChannel[c]].push(m_ppfSrc[c][uUsed]);
        if (--m_iPending != 0)
            continue;
        for (unsigned c = 0; c < m_uActive; ++c)
        {
            const float* pfH = m_aState[m_auChannel[c]].window();
            float y = 0.0f;
            for (unsigned w = 0; w + 1 < uLength; ++w)
                y += m_pfCoef[w] * pfH[w];
            y *= m_fOutScale;
            if (uWritten < m_uDstFrames)
                m_ppfDst[c][uWritten] = y;
            else
                m_pfHeld[m_auChannel[c]] = y;
        }
        if (uWritten < m_uDstFrames)
        {
            ++uWritten;
            m_iPending = static_cast<int>(L);
        }
    }
}

} // namespace QV::DSP
