// The general-ratio path: a symmetric piecewise-polynomial kernel turned at init into
// per-tap polynomials in the fractional position (a Farrow structure).
#include "dsp/src/SampleRateConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace QV::DSP
{

namespace
{

// Row v, column k holds the factor of the k-th power of the distance in the segment from v to v +
// 1. The entries are float bit patterns, so the constructor loads them bit for bit, with no
// decimal rounding.
const uint32_t c_auHighRows[4][6] = {
    {0x3F800000, 0x00000000, 0xBFEFBF40, 0xBDAB07B6, 0x3FC9948E, 0xBF1E49A5},
    {0x3EE7235D, 0x4046AD79, 0xC10D895E, 0x40F77D97, 0xC0343706, 0x3EBE7B5C},
    {0x41102672, 0xC1ADD1F9, 0x419D38BB, 0xC107B3D9, 0x3FE231FE, 0xBE12D342},
    {0xC0BD1D3C, 0x4125984E, 0xC0DC3032, 0x400D18B9, 0xBEAFEAFA, 0x3CABBD9A},
};

} // namespace

// Each row covers one unit segment on one side of the symmetric kernel. It is a polynomial in the
// whole distance from the centre, not in the offset within its segment: low-quality row 1 at
// distance 1 gives 2 - 4 + 2.5 - 0.5 = 0. The switch has no default, so initGeneral() replaces
// unknown qualities first.
SampleRateConverter::InterpolCoefficients::InterpolCoefficients(eQuality quality)
{
    switch (quality)
    {
    case eQualityLow:
        m_uPoints = 4;
        m_uOrder = 3;
        initArray();
        m_rows[0] = {1.0f, 0.0f, -2.5f, 1.5f};
        m_rows[1] = {2.0f, -4.0f, 2.5f, -0.5f};
        break;
    case eQualityMedium:
        m_uPoints = 6;
        m_uOrder = 3;
        initArray();
        m_rows[0] = {1.0f, 0.0f, static_cast<float>(-7.0 / 3.0), static_cast<float>(4.0 / 3.0)};
        m_rows[1] = {2.5f, static_cast<float>(-59.0 / 12.0), 3.0f, static_cast<float>(-7.0 / 12.0)};
        m_rows[2] = {-1.5f, 1.75f, static_cast<float>(-2.0 / 3.0), static_cast<float>(1.0 / 12.0)};
        break;
    case eQualityHigh:
        m_uPoints = 8;
        m_uOrder = 5;
        initArray();
        for (unsigned v = 0; v < 4; ++v)
            for (unsigned k = 0; k < 6; ++k)
                m_rows[v][k] = std::bit_cast<float>(c_auHighRows[v][k]);
        break;
    }
}

// Sizes the rows from m_uPoints and m_uOrder, so both must be set before the call; the
// high-quality loop writes element by element into this storage.
void SampleRateConverter::InterpolCoefficients::initArray()
{
    m_rows.resize(m_uPoints / 2);
    for (std::vector<float>& row : m_rows)
        row.resize(m_uOrder + 1, 0.0f);
}

unsigned SampleRateConverter::InterpolCoefficients::bino(unsigned n, unsigned k)
{
    if (k == 0)
        return 1;
    unsigned long long r = 1;
    // After step i, r is C(n - k + i, i), so the division leaves no remainder: bino(5, 2) goes 1,
    // 4, 4 * 5 / 2 = 10. Callers keep k <= n.
    for (unsigned i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return static_cast<unsigned>(r);
}

// Gives the factor of x^w once a + b * x is put into the row's polynomial, by the binomial
// theorem. For low-quality row 0 with a = 1, b = -1, w = 1 the sum is -2.5 * 2 + 1.5 * 3 = -0.5,
// which b turns into 0.5.
float SampleRateConverter::InterpolCoefficients::getPolyCoefficient(unsigned uRow, unsigned w, float a,
                                                                    float b) const
{
    if (uRow >= m_uPoints / 2 || w > m_uOrder)
        return 0.0f;
    float fSum = 0.0f;
    float fPower = 1.0f; // a^(k-w)
    for (unsigned k = w; k <= m_uOrder; ++k)
    {
        fSum += m_rows[uRow][k] * static_cast<float>(bino(k, w)) * fPower;
        fPower *= a;
    }
    float fB = 1.0f;
    for (unsigned i = 0; i < w; ++i)
        fB *= b;
    return fSum * fB;
}

void SampleRateConverter::initGeneral(eQuality quality)
{
    if (quality != eQualityLow && quality != eQualityMedium)
        quality = eQualityHigh; // any other value gets the best kernel
    const InterpolCoefficients kernel(quality);
    const unsigned N = kernel.getPoints();
    m_uOrder = kernel.getOrder();
    m_fInvDenominator = 1.0f / m_fDenominator;

    const double dSrc = m_fSrcRate, dDst = m_fDstRate;
    double au = 2.0, av = 2.0;
    float g = 1.0f;
    if (m_fRatio <= 1.0f)
    {
        // Going down, the kernel spans N target periods, counted here in source frames and rounded
        // up: 48000 to 32000 with N = 4 needs 6 taps. The clamp keeps the conversion to unsigned
        // in range.
        m_uTaps = static_cast<unsigned>(std::min(std::ceil(dSrc * N / dDst), 4294967295.0));
        au = 2.0 * dDst;
        av = 2.0 * dSrc;
        g = m_fRatio;
    }
    else
        m_uTaps = N;
    m_uStateGroups = (m_uTaps + 3) / 4;

    // The kernel's distance changes by au/av per unit of the fractional position: 1 going
    // up, the rate ratio going down (the kernel stretched into a low-pass).
    const float rr = static_cast<float>(au / av);
    const unsigned uCoefs = m_uOrder + 1;
    // Writes, lowest power first, the polynomial in the fractional position for segment dV at
    // distance e + fFactor * position, scaled by g. Segments past the kernel's half width become
    // zeros.
    auto expand = [&](double dV, float e, float fFactor, float* pfOut)
    {
        if (dV < 0.0 || dV >= N / 2)
        {
            std::fill_n(pfOut, uCoefs, 0.0f);
            return;
        }
        const unsigned v = static_cast<unsigned>(dV);
        float fF = 1.0f;
        for (unsigned w = 0; w < uCoefs; ++w, fF *= fFactor)
        {
            float fSum = 0.0f, fPower = 1.0f;
            for (unsigned k = w; k < uCoefs; ++k, fPower *= e)
                fSum += kernel.getCoefficient(v, k) * static_cast<float>(InterpolCoefficients::bino(k, w)) *
                        fPower;
            pfOut[w] = g * fF * fSum;
        }
    };

    m_pfBreak.assign(m_uTaps, 0.0f);
    m_pfPoly.assign(static_cast<size_t>(m_uTaps) * 2 * uCoefs, 0.0f);
    // A tap's distance from the centre is (t + au * position) / av. It moves by at most 1 over a
    // full unit of position, so two polynomials and one breakpoint describe each tap.
    for (unsigned a = 0; a < m_uTaps; ++a)
    {
        const double t = au * a - av * N / 2;
        const double dAbs = std::fabs(t);
        const float e = static_cast<float>(dAbs / av);
        double v = std::floor(dAbs / av);
        // Left of the centre the distance shrinks as the position grows, so a tap exactly on a
        // border belongs to the segment nearer the centre.
        if (t < 0 && dAbs / av == v)
            v -= 1;
        const double dRem = dAbs - av * v;
        // The position at which the tap reaches its next border. For 48000 to 32000 with N = 4, a
        // = 1 gives t = 64000 - 192000 = -128000, distance 1.333 and dRem 32000, so b = 32000 /
        // 64000 = 0.5.
        double b;
        if (t >= 0)
            b = (av - dRem) / au;
        else
            b = dRem != 0 ? dRem / au : av / au;
        const unsigned i = m_uTaps - 1 - a; // history order, oldest first
        m_pfBreak[i] = static_cast<float>(b);
        float* pfFirst = &m_pfPoly[static_cast<size_t>(i) * 2 * uCoefs];
        float* pfSecond = pfFirst + uCoefs;
        if (t >= 0)
        {
            expand(v, e, rr, pfFirst);
            expand(v + 1, e, rr, pfSecond);
        }
        else
        {
            expand(v, e, -rr, pfFirst);
            // In the innermost segment the next border is the centre itself; past it the distance
            // grows again, hence -e with rr. If the centre is not passed before position 1, both
            // polynomials are equal.
            if (v > 0)
                expand(v - 1, e, -rr, pfSecond);
            else if (0 < au + t)
                expand(0, -e, rr, pfSecond);
            else
                expand(0, e, -rr, pfSecond);
        }
    }
    m_pfCoef.assign(static_cast<size_t>(m_uStateGroups) * 4, 0.0f);
    m_aState.assign(m_uChannels, DelayLine{});
    for (DelayLine& line : m_aState)
        line.init(m_uTaps);
}

void SampleRateConverter::getGeneralWeights(float fMu, float* pfWeights) const
{
    const unsigned uCoefs = m_uOrder + 1;
    for (unsigned i = 0; i < m_uTaps; ++i)
    {
        const float* pf = &m_pfPoly[static_cast<size_t>(i) * 2 * uCoefs];
        // At the breakpoint itself the second polynomial applies.
        if (!(fMu < m_pfBreak[i]))
            pf += uCoefs;
        float fW = pf[m_uOrder];
        for (int w = static_cast<int>(m_uOrder) - 1; w >= 0; --w)
            fW = fW * fMu + pf[w];
        pfWeights[i] = fW;
    }
}

void SampleRateConverter::processGeneral()
{
    const unsigned uSrcFrames = m_uSrcFrames;
    unsigned uUsed = 0;
    auto take = [&](unsigned n)
    {
        const unsigned t = std::min(n, uSrcFrames - uUsed);
        for (unsigned c = 0; c < m_uActive; ++c)
        {
            DelayLine& line = m_aState[m_auChannel[c]];
            const float* pf = m_ppfSrc[c] + uUsed;
            for (unsigned i = 0; i < t; ++i)
                line.push(pf[i]);
        }
        uUsed += t;
        return t;
    };

    unsigned uPending = static_cast<unsigned>(std::max(m_iPending, 0));
    uPending -= take(uPending);
    float* pfW = m_pfCoef.data();
    for (unsigned j = 0; j < m_uDstFrames; ++j)
    {
        // The weights depend on the phase alone, so one set serves all active channels of this
        // frame.
        getGeneralWeights(m_fPhase * m_fInvDenominator, pfW);
        for (unsigned c = 0; c < m_uActive; ++c)
        {
            const float* pfH = m_aState[m_auChannel[c]].window();
            float afLane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (unsigned i = 0; i < m_uTaps; ++i)
                afLane[i & 3] += pfH[i] * pfW[i];
            // Float addition is not associative: another grouping of the four lanes would change
            // the last bits of the output.
            m_ppfDst[c][j] = (afLane[1] + afLane[3]) + (afLane[0] + afLane[2]);
        }
        m_fPhase += m_fRemainder;
        unsigned n = m_uWhole;
        // Carries whole source frames out of the phase. With whole 1, remainder 1, denominator 2,
        // the phase goes 0, 1, 2, 1 and takes 1, 1, 2 frames; a phase equal to the denominator
        // stays and is weighed at position 1.
        if (m_fPhase > m_fDenominator)
        {
            m_fPhase -= m_fDenominator;
            ++n;
        }
        uPending += n - take(n);
    }
    // Frames the source could not supply are taken in at the start of the next call;
    // frames beyond the contract's count are left unread.
    m_iPending = static_cast<int>(uPending);
}

} // namespace QV::DSP
