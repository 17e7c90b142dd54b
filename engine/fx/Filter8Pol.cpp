/*
 * Filters a stereo signal with a high-pass and a low-pass, each made of two cascaded
 * state-variable sections, arranged in series as a band or side by side as a notch. The setters
 * turn parameters into table positions: resonance selects the row and the corner note selects the
 * column. Coefficients are then interpolated from the tables and take effect at once, while the
 * amount, main mix and output gain glide to their targets. processEffect advances those glides and
 * runs both channels; getFilterResponse computes the matching curve from the same coefficients.
 * init must come before the setters that place the corners, since they scale by the inverse sample
 * rate.
 */
#include "engine/fx/Filter8Pol.h"

#include "engine/fx/FXMath.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <initializer_list>

namespace engine::fx
{

namespace
{

// Frequency coefficient g and damping k of one state-variable section, by
// resonance step (rows) and frequency step (columns).
const float s_TableG[121] = {
    0, 0.28179f, 0.50392f, 0.67389f, 0.79907f, 0.88669f, 0.94379f, 0.97723f, 0.99363f, 0.99928f, 1,
    0, 0.26786f, 0.48407f, 0.65359f, 0.78162f, 0.87363f, 0.93532f, 0.97267f, 0.99182f, 0.99893f, 1,
    0, 0.26856f, 0.48734f, 0.65972f, 0.78975f, 0.88224f, 0.94279f, 0.97777f, 0.99423f, 0.99942f, 1,
    0, 0.27649f, 0.50324f, 0.68189f, 0.81531f, 0.90772f, 0.96477f, 0.99359f, 1.00275f, 1.00181f, 1,
    0, 0.28623f, 0.52349f, 0.71124f, 0.85073f, 0.94503f, 0.9993f,  1.02091f, 1.01969f, 1.0079f,  1,
    0, 0.29479f, 0.54314f, 0.74218f, 0.89103f, 0.99094f, 1.04567f, 1.06171f, 1.0489f,  1.02123f, 1,
    0, 0.30096f, 0.56004f, 0.77212f, 0.93399f, 1.04458f, 1.10525f, 1.12022f, 1.09724f, 1.04906f, 1,
    0, 0.30477f, 0.57404f, 0.80089f, 0.97993f, 1.10753f, 1.18205f, 1.20407f, 1.17679f, 1.10642f, 1,
    0, 0.30704f, 0.58651f, 0.83036f, 1.03154f, 1.18417f, 1.28356f, 1.32609f, 1.30851f, 1.22458f, 1,
    0, 0.30915f, 0.6f,     0.86424f, 1.09408f, 1.28234f, 1.42234f, 1.50739f, 1.52901f, 1.46875f, 1,
    0, 0.31287f, 0.61803f, 0.90798f, 1.17557f, 1.41421f, 1.61803f, 1.78201f, 1.90211f, 1.97538f, 1,
};

// In the first column the damping falls from 2 in row 0 to 0 in row 10, so higher rows resonate
// more.
const float s_TableK[121] = {
    2,        1.71821f, 1.49608f, 1.32611f, 1.20093f, 1.11331f, 1.05621f, 1.02277f, 1.00637f, 1.00072f, 1,
    1.91498f, 1.67581f, 1.48093f, 1.32643f, 1.20819f, 1.12193f, 1.06314f, 1.02696f, 1.00814f, 1.00107f, 1,
    1.70715f, 1.531f,   1.38353f, 1.26343f, 1.16909f, 1.0987f,  1.05009f, 1.02033f, 1.0055f,  1.00057f, 1,
    1.45825f, 1.34133f, 1.24241f, 1.16103f, 1.09683f, 1.04942f, 1.0181f,  1.0014f,  0.99642f, 0.99816f, 1,
    1.21543f, 1.14522f, 1.0866f,  1.03954f, 1.00412f, 0.9806f,  0.96907f, 0.96905f, 0.97842f, 0.99199f, 1,
    0.99227f, 0.95591f, 0.9278f,  0.90798f, 0.8968f,  0.89479f, 0.90257f, 0.92044f, 0.94731f, 0.9785f,  1,
    0.78587f, 0.77299f, 0.76648f, 0.76669f, 0.77413f, 0.78964f, 0.81432f, 0.84938f, 0.89542f, 0.95031f, 1,
    0.58928f, 0.59101f, 0.59814f, 0.61116f, 0.63087f, 0.65844f, 0.69558f, 0.74466f, 0.80887f, 0.89204f, 1,
    0.39527f, 0.40389f, 0.41692f, 0.43503f, 0.45924f, 0.49105f, 0.53275f, 0.588f,   0.6631f,  0.77138f, 1,
    0.1992f,  0.2072f,  0.21803f, 0.23231f, 0.25094f, 0.27533f, 0.30773f, 0.35206f, 0.41611f, 0.52063f, 1,
    0,        0,        0,        0,        0,        0,        0,        0,        0,        0,        1,
};

constexpr int kRampFrames = 128;
// Added to the section states so that decaying tails do not sink into subnormal numbers.
constexpr float kGuard = 1e-12f;

// Column and fraction of a frequency position; 10 and above read the last column.
void tablePosition(float position, float& column, float& fraction)
{
    // The negated test also sends not-a-number to column 0. A position of 3.25 gives column 3 and
    // fraction 0.25.
    if (!(position >= 0.0f))
        position = 0.0f;
    column = std::floor(position);
    fraction = position - column;
    if (column >= 10.0f)
    {
        // Column 9 with fraction 1 reads column 10 exactly, while the neighbour at idx + 1 stays
        // inside the row.
        column = 9.0f;
        fraction = 1.0f;
    }
}

float bilinear(const float* table, float rowBase, float rowFrac, float column, float colFrac)
{
    // rowBase is already the row times 11, so idx + 11 is the same column one row on. The largest
    // idx is 99 + 9 = 108, and idx + 12 = 120 is then the last element.
    const int idx = static_cast<int>(rowBase) + static_cast<int>(column);
    const float a = rowFrac;
    const float b = colFrac;
    return (1 - a) * (1 - b) * table[idx] + (1 - a) * b * table[idx + 1] + a * (1 - b) * table[idx + 11] +
           a * b * table[idx + 12];
}

} // namespace

Filter8Pol::Filter8Pol()
{
    std::memcpy(m_fTableG, s_TableG, sizeof(m_fTableG));
    std::memcpy(m_fTableK, s_TableK, sizeof(m_fTableK));
}

float Filter8Pol::noteToHz(float note)
{
    // The index only decides the range; the frequency itself comes from the exact formula, with
    // note 69 at 440 Hz. Notes from about 203.6 up return 1048576 Hz, which lands in the last
    // table column at ordinary sample rates.
    const float index = 5.0f * note + 1381.8816f;
    // Checked before the cast because converting a float outside the int16_t range is undefined.
    // Not-a-number fails the first comparison and returns 0.
    if (!(index > -32768.0f) || index >= 32768.0f)
        return index > 0.0f ? 1048576.0f : 0.0f;
    const int16_t whole = static_cast<int16_t>(index);
    if (whole < 0)
        return 0.0f;
    if (whole >= 2400)
        return 1048576.0f;
    return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

void Filter8Pol::init(float sampleRate, float*, unsigned)
{
    m_fSampleRate = sampleRate;
    m_fInvSampleRate = 1.0f / sampleRate;
}

void Filter8Pol::setP1(float value)
{
    // Values 0 to 1 give notes 20 to 140.
    m_fLowNote = 120.0f * value + 20.0f;
    updateEdges();
}

void Filter8Pol::setP2(float value)
{
    // Maps 0 to 1 onto 0.04 to 0.94 along a curve. A value of 0.5 gives 0.75 * 0.5 * 0.9 + 0.04 =
    // 0.3775, hence row 3 with fraction 0.775.
    m_fResonance = (0.5f * value + 0.5f) * value * 0.9f + 0.04f;
    float row = std::floor(10.0f * m_fResonance);
    float frac = 10.0f * m_fResonance - row;
    if (row > 9.0f)
    {
        row = 9.0f;
        frac = 1.0f;
    }
    if (row < 0.0f)
    {
        row = 0.0f;
        frac = 0.0f;
    }
    m_fHpRowBase = m_fLpRowBase = row * 11.0f;
    m_fHpRowFrac = m_fLpRowFrac = frac;
    updateCoefficients();
    updateGainTarget();
    startRamps();
}

void Filter8Pol::setP3(float value)
{
    // The distance between the corners in semitones, 7 to 120 for values 0 to 1.
    m_fWidth = 113.0f * value + 7.0f;
    updateEdges();
}

void Filter8Pol::setP4(float value)
{
    m_Amount.m_fTarget = value;
    startRamps();
}

void Filter8Pol::setB1(float value)
{
    // Exactly one of the two mixes is 1. Any nonzero value selects the parallel form; the corners
    // must be placed again because each form offsets them differently.
    if (value != 0.0f)
    {
        m_fSeriesMix = 0.0f;
        m_fParallelMix = 1.0f;
    }
    else
    {
        m_fSeriesMix = 1.0f;
        m_fParallelMix = 0.0f;
    }
    updateEdges();
}

void Filter8Pol::setB4(float value)
{
    m_MainMix.m_fTarget = value;
    startRamps();
}

void Filter8Pol::updateEdges()
{
    float hpNote;
    float lpNote;
    if (m_fSeriesMix > 0.0f)
    {
        // Band mode: the two slopes move inside the band by up to 3 semitones.
        const float e = m_fLowNote >= 23.0f ? 3.0f : m_fLowNote - 20.0f;
        hpNote = m_fLowNote + e;
        lpNote = m_fLowNote + m_fWidth - e;
    }
    else
    {
        // The parallel form moves the corners apart instead. The factor is 3/13, so the offset
        // grows from 0 at width 7 to 3 at width 20 without a jump.
        const float e = m_fWidth >= 20.0f ? 3.0f : (m_fWidth - 7.0f) * 0.23076925f;
        lpNote = m_fLowNote - e;
        hpNote = m_fLowNote + m_fWidth + e;
    }
    // Both positions are 20·f over the half's own rate (the high-pass runs at 2·sr).
    const float h = noteToHz(hpNote) * m_fInvSampleRate * 10.0f;
    const float l = noteToHz(lpNote) * m_fInvSampleRate * 20.0f;
    // The high-pass output is a sum of two passes, so 0.5 averages them. Above h = 1.2 the scale
    // falls as 0.6 / h, which meets 0.5 at the limit; h = 2.4 gives 0.25.
    m_fHpScale = h > 1.2f ? 0.6f / h : 0.5f;
    tablePosition(h, m_fHpColumn, m_fHpColumnFrac);
    tablePosition(l, m_fLpColumn, m_fLpColumnFrac);
    // Coefficients need the columns just set, and the ramps need the new gain target, so this
    // order matters.
    updateCoefficients();
    updateGainTarget();
    startRamps();
}

void Filter8Pol::updateCoefficients()
{
    m_fHpK = bilinear(m_fTableK, m_fHpRowBase, m_fHpRowFrac, m_fHpColumn, m_fHpColumnFrac);
    m_fHpG = bilinear(m_fTableG, m_fHpRowBase, m_fHpRowFrac, m_fHpColumn, m_fHpColumnFrac);
    m_fLpK = bilinear(m_fTableK, m_fLpRowBase, m_fLpRowFrac, m_fLpColumn, m_fLpColumnFrac);
    m_fLpG = bilinear(m_fTableG, m_fLpRowBase, m_fLpRowFrac, m_fLpColumn, m_fLpColumnFrac);
}

void Filter8Pol::updateGainTarget()
{
    // Estimates the resonance peak so that the gain can offset it: resonance 0.94 gives 1 / 0.134,
    // about 7.5, and a parallel gain of 0.134. In the series form a narrow band lowers the gain
    // further; a width of at least 7 keeps the divisor positive.
    const float m = 1.0f / ((1.0f - m_fResonance) * 1.4f + 0.05f);
    if (m_fSeriesMix > 0.0f)
        m_OutputGain.m_fTarget = 1.0f / ((m - 1.0f) * (m - 1.0f) / ((m_fWidth - 6.0f) * 0.25f) + m);
    else
        m_OutputGain.m_fTarget = 1.0f / m;
}

void Filter8Pol::startRamps()
{
    for (Ramp* r : {&m_Amount, &m_MainMix})
    {
        // Each call restarts all the ramps from their current values, so a setter called in the
        // middle of a glide causes no jump. Going from 0 to 1 takes 128 steps of 0.0078125.
        r->m_fStep = (r->m_fTarget - r->m_fCurrent) / kRampFrames;
        if (r->m_fStep > -1e-11f && r->m_fStep < 1e-11f)
        {
            r->m_fStep = 0.0f;
            r->m_fCurrent = r->m_fTarget;
        }
    }
    m_OutputGain.m_fStep = (m_OutputGain.m_fTarget - m_OutputGain.m_fCurrent) / kRampFrames;
    m_iRampCounter = kRampFrames;
}

float Filter8Pol::processChannel(Channel& ch, float x) const
{
    // One state-variable section: hp = u - (k·b + s); b += g·hp; s += g·b.
    auto section = [](Section& s, float u, float g, float k, float guard)
    {
        // The low state integrates the band value just updated. Swapping the two updates would
        // change the filter and break its match with hpResponse.
        const float hp = u - (k * s.m_fBand + s.m_fLow);
        s.m_fBand += g * hp;
        s.m_fLow += g * s.m_fBand + guard;
        return hp;
    };

    // The high-pass runs twice per input sample (twice the rate).
    const float hpA = section(ch.m_Hp2, section(ch.m_Hp1, x, m_fHpG, m_fHpK, kGuard), m_fHpG, m_fHpK, kGuard);
    // Not a repeat of the same result: the first pass has moved the section states, and this one
    // feeds them the same input again.
    const float hpB = section(ch.m_Hp2, section(ch.m_Hp1, x, m_fHpG, m_fHpK, kGuard), m_fHpG, m_fHpK, kGuard);
    const float hpSum = (hpA + hpB) * m_fHpScale;

    // In parallel the low-pass takes the dry input and the high-pass is added at the end; in
    // series it takes the high-pass output.
    const float u = m_fParallelMix * x + m_fSeriesMix * hpSum;
    section(ch.m_Lp1, u, m_fLpG, m_fLpK, kGuard);
    section(ch.m_Lp2, ch.m_Lp1.m_fLow, m_fLpG, m_fLpK, 0.0f);
    const float lp = ch.m_Lp2.m_fLow;

    const float amount = m_Amount.m_fCurrent;
    // The amount blends filtered and dry signal, and the output gain applies to the filtered part
    // alone.
    return (lp + m_fParallelMix * hpSum) * m_OutputGain.m_fCurrent * amount + (1.0f - amount) * x;
}

void Filter8Pol::processEffect(float& left, float& right, float& cueLeft, float& cueRight)
{
    // The ramps advance once per frame, before either channel runs, so left and right use equal
    // gains.
    if (m_iRampCounter > 0)
    {
        --m_iRampCounter;
        m_MainMix.m_fCurrent += m_MainMix.m_fStep;
        m_Amount.m_fCurrent += m_Amount.m_fStep;
        m_OutputGain.m_fCurrent += m_OutputGain.m_fStep;
    }
    // The filter runs even with the main mix at 0, which keeps its states current and the cue
    // outputs fed. The main pair is then left untouched.
    cueLeft = processChannel(m_Channel[0], left);
    cueRight = processChannel(m_Channel[1], right);
    const float mainMix = m_MainMix.m_fCurrent;
    if (mainMix > 0.0f)
    {
        left = mainMix * cueLeft + (1.0f - mainMix) * left;
        right = mainMix * cueRight + (1.0f - mainMix) * right;
    }
}

void Filter8Pol::getFilterResponse(unsigned* values, unsigned count, unsigned height) const
{
    // A zero count would divide by zero below, and a zero height would wrap in height - 1.
    if (count == 0 || height == 0)
        return;
    using cd = std::complex<double>;
    // Spaces the points evenly in pitch from 30 Hz towards 30 * 367.5 = 11025 Hz; the last point
    // lies one step below that.
    const double ratio = std::pow(367.50003, 1.0 / count);
    double f = 30.0;

    // One section's high-pass response; the low-pass is g²/(1 - z⁻¹)² times it.
    auto hpResponse = [](cd zInv, double g, double k)
    {
        const cd integ = zInv / (1.0 - zInv);
        const cd integ2 = zInv / ((1.0 - zInv) * (1.0 - zInv));
        return 1.0 / (1.0 + k * g * integ + g * g * integ2);
    };

    for (unsigned i = 0; i < count; ++i)
    {
        const double w = 6.283 * f / m_fSampleRate;
        const cd zInvLp = std::polar(1.0, -w);
        // Half the angle, because the high-pass runs twice per sample.
        const cd zInvHp = std::polar(1.0, -w * 0.5);
        const cd hHp = hpResponse(zInvHp, m_fHpG, m_fHpK);
        const cd hLpBase = hpResponse(zInvLp, m_fLpG, m_fLpK);
        const cd hLp = m_fLpG * static_cast<double>(m_fLpG) / ((1.0 - zInvLp) * (1.0 - zInvLp)) * hLpBase;
        double magnitude;
        // Squares stand for two equal sections in cascade, and the factor 2 for the two summed
        // high-pass passes.
        if (m_fSeriesMix <= 0.0f)
            magnitude = std::abs(hLp * hLp + 2.0 * m_fHpScale * hHp * hHp);
        else
            magnitude = std::abs(2.0 * m_fHpScale * hHp * hHp * hLp * hLp);

        // Three decades fill the height, with a product of 1 in the middle. A magnitude and gain
        // of 1 give about 0.518, which is 51 for a height of 100. The gain is the ramped one, so
        // the curve moves during a glide.
        const double y = std::log10(magnitude * m_OutputGain.m_fCurrent * 1.135) / 3.0 + 0.5;
        double v;
        if (!(y >= 0.0)) // also catches not-a-number (a silent response)
            v = 0.0;
        else if (y > 1.0)
            v = height - 1;
        else
            v = (height - 1) * y;
        values[i] = static_cast<unsigned>(v);
        f *= ratio;
    }
}

} // namespace engine::fx
