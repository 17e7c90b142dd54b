/*
 * Finds onsets in a low and a high band of the audio and derives a tempo and a beat phase from
 * their spacing. Samples pass from processAudio through one filter chain per band; a chain that
 * fires hands its position to doBeatEvent, which files it in that band's row, updates an interval
 * history and has the tempo recomputed. The phase is worked out on request from the low row alone.
 * init sets rate, coefficients and rows, while reset drops the estimates and filter states but
 * keeps the stored events.
 */
#include "analysis/BeatDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Added to the low-pass and smoothed levels on every sample so that they do not sink into slow
// denormal numbers during silence.
const float c_fEpsilon = 1e-12f;
const int c_iInitialRowLength = 2048;

} // namespace

BeatDetector::BeatDetector()
{
    init(44100);
}

BeatDetector::~BeatDetector()
{
    for (Row& row : m_aEvents)
        delete[] row.m_puPos;
}

// The new array is filled before the old one is freed, so a failed allocation leaves the row, its
// length and its events intact. Shrinking keeps the first uLength positions.
bool BeatDetector::resizeRow(int iRow, uint32_t uLength)
{
    Row& row = m_aEvents[iRow];
    uint32_t* puNew = new (std::nothrow) uint32_t[uLength];
    if (!puNew)
        return false;
    const uint32_t uKeep = std::min(row.m_uLength, uLength);
    if (uKeep != 0)
        std::memcpy(puNew, row.m_puPos, sizeof(uint32_t) * uKeep);
    delete[] row.m_puPos;
    row.m_puPos = puNew;
    row.m_uLength = uLength;
    return true;
}

void BeatDetector::init(uint32_t uSampleRate)
{
    m_uSampleRate = uSampleRate;
    const float fRate = static_cast<float>(uSampleRate);
    m_fLowCoef = 879.646f / fRate;
    m_fHighCoef = 0.99733096f; // 2*pi*7000/44100 at every rate
    m_fLowDamp = 0.5f;
    m_fHighDamp = 0.4f;
    // The decays are applied once per sample and scale with the rate, so their time constants do
    // not: the low envelope falls to 1/e in about 1/30 s.
    m_fLowEnvDecay = 1.0f - 30.0f / fRate;
    m_fHighEnvDecay = 1.0f - 40.0f / fRate;
    m_fLowPeakDecay = 1.0f - 0.9f / fRate;
    m_fHighPeakDecay = 1.0f - 2.4f / fRate;
    m_fSmoothCoef = 1884.9557f / fRate;
    // Minimum gaps in samples: at 44100 Hz, 3307 for the low band (75 ms) and 413 for the high
    // band (about 9 ms).
    m_fLowMinGap = static_cast<float>(uSampleRate * 60 / 800);
    m_fHighMinGap = static_cast<float>(uSampleRate * 60 / 6400);
    for (int iRow = 0; iRow < c_iRows; ++iRow)
    {
        // If the allocation fails, the capacity is what the row still has, 0 on the first call,
        // and storeBeatEvent tries again to grow it.
        m_aiEventCapacity[iRow] = resizeRow(iRow, c_iInitialRowLength)
                                      ? c_iInitialRowLength
                                      : static_cast<int>(m_aEvents[iRow].m_uLength);
        m_aiEventCount[iRow] = 0;
    }
    m_bBeatFlash = 0;
    reset();
}

void BeatDetector::reset()
{
    std::memset(m_auIntervals, 0, sizeof(m_auIntervals));
    m_fCurrentBPM = 0.0f;
    m_fCurrentQuality = 0.0f;
    m_fBestBPM = 0.0f;
    m_fBestQuality = 0.0f;
    for (Chain& chain : m_aChains)
        chain = Chain{};
    m_uAccumInterval = 0;
    m_fPhaseScore = 0.0f;
    m_uPhaseRefPos = 0;
    m_iPhaseLastIndex = -1;
}

void BeatDetector::processAudio(uint32_t uStartPos, const float* pfLeft, const float* pfRight, int iCount)
{
    // Every level in a chain is linear in the samples but the peak floor: scaling the floor by the
    // full-scale level is hearing the samples scaled up to full scale.
    const ChainParams low{m_fLowCoef,   m_fLowDamp, m_fLowEnvDecay, m_fLowPeakDecay, m_fLowMinGap,
                          0.7f * m_fFullScale, 3.0f};
    const ChainParams high{m_fHighCoef,  m_fHighDamp, m_fHighEnvDecay, m_fHighPeakDecay, m_fHighMinGap,
                           0.3f * m_fFullScale, 6.0f};
    for (int i = 0; i < iCount; ++i)
    {
        const float x = pfLeft[i] + pfRight[i];
        const uint32_t uPos = uStartPos + static_cast<uint32_t>(i);
        runChain(m_aChains[0], low, 0, x, uPos);
        runChain(m_aChains[1], high, 1, x, uPos);
    }
}

void BeatDetector::runChain(Chain& c, const ChainParams& p, int iRow, float x, uint32_t uPos)
{
    // Two state-variable stages; the second works on the first one's low-pass output.
    const float h1 = x - (c.m_fBand1 * p.fDamp + c.m_fLow1);
    c.m_fBand1 += h1 * p.fCoef;
    c.m_fLow1 += c.m_fBand1 * p.fCoef + c_fEpsilon;
    const float h2 = c.m_fLow1 - (c.m_fBand2 * p.fDamp + c.m_fLow2);
    c.m_fBand2 += h2 * p.fCoef;
    c.m_fLow2 += c.m_fBand2 * p.fCoef + c_fEpsilon;

    // The envelope jumps to the size of the second stage's high-pass output and otherwise decays;
    // the smoothed level trails it and evens out the ripple.
    c.m_fEnv *= p.fEnvDecay;
    if (h2 > c.m_fEnv)
        c.m_fEnv = h2;
    else if (h2 < -c.m_fEnv)
        c.m_fEnv = -h2;
    c.m_fSmooth += (c.m_fEnv - c.m_fSmooth) * m_fSmoothCoef + c_fEpsilon;

    if (c.m_bInBeat)
    {
        c.m_fPeak = std::max(c.m_fPeak, c.m_fEnv);
        // A beat ends once the minimum gap has passed and the level is below an eighth of the
        // beat's peak, or at the latest after fMaxGapFactor gaps: 9921 samples (225 ms) in the low
        // band at 44100 Hz. Until then no new onset can fire.
        if (c.m_fCounter > p.fMinGap)
        {
            if (c.m_fPeak * 0.125f > c.m_fSmooth || c.m_fCounter > p.fMaxGapFactor * p.fMinGap)
                c.m_bInBeat = false;
        }
        c.m_fCounter += 1.0f;
        return;
    }
    // Between beats the reference sinks from the last beat's peak to the floor. With full scale 1
    // the low floor is 0.7, so the smoothed level must pass 0.49 even after long silence.
    c.m_fPeak = std::max(c.m_fPeak * p.fPeakDecay, p.fPeakFloor);
    if (c.m_fSmooth > 0.7f * c.m_fPeak)
    {
        doBeatEvent(iRow, uPos);
        c.m_bInBeat = true;
        c.m_fCounter = 1.0f;
    }
    else
        c.m_fCounter += 1.0f;
}

// Keeps the row strictly ascending by cutting off everything at or after uPos, as happens when
// playback jumps back: storing 150 into 100, 200, 300 leaves 100, 150 and returns index 1. Returns
// -1 if the row is full and cannot grow.
int BeatDetector::storeBeatEvent(int iRow, uint32_t uPos)
{
    Row& row = m_aEvents[iRow];
    int& iCount = m_aiEventCount[iRow];
    if (iCount >= m_aiEventCapacity[iRow])
    {
        const int iNewCapacity = std::max(m_aiEventCapacity[iRow] * 2, c_iInitialRowLength);
        if (!resizeRow(iRow, static_cast<uint32_t>(iNewCapacity)))
        {
            m_droppedEvents.record();
            return -1;
        }
        m_aiEventCapacity[iRow] = iNewCapacity;
    }
    const int k = static_cast<int>(std::lower_bound(row.m_puPos, row.m_puPos + iCount, uPos) - row.m_puPos);
    row.m_puPos[k] = uPos;
    iCount = k + 1;
    return k;
}

void BeatDetector::doBeatEvent(int iRow, uint32_t uPos)
{
    const int k = storeBeatEvent(iRow, uPos);
    if (k < 0)
        return;
    // The previous position is read back as a float, as every reader of the rows sees it.
    uint32_t uInterval = k == 0 ? 0 : uPos - static_cast<uint32_t>(getBeatEvent(iRow, k - 1));
    if (iRow == 0)
        m_bBeatFlash = 1;
    else
    {
        // High onsets come too densely to be beats, so their intervals are summed until they reach
        // 150 ms, 6615 samples at 44100 Hz: three intervals of 3000 enter the history as one of
        // 9000.
        m_uAccumInterval += uInterval;
        if (m_uAccumInterval < m_uSampleRate * 60 / 400)
            return;
        uInterval = m_uAccumInterval;
        m_uAccumInterval = 0;
    }
    uint32_t* puHistory = m_auIntervals[iRow];
    std::memmove(puHistory, puHistory + 1, sizeof(uint32_t) * (c_iHistory - 1));
    puHistory[c_iHistory - 1] = uInterval;
    updateEstimate();
}

void BeatDetector::updateEstimate()
{
    const uint32_t* h0 = m_auIntervals[0];
    const uint32_t* h1 = m_auIntervals[1];
    uint32_t c[c_iCandidates];
    int n = 0;
    // Single intervals and the means of two, three and four neighbours give 48 + 46 + 44 + 42 =
    // 180 candidates, which must equal c_iCandidates.
    for (int k = 0; k < 24; ++k)
    {
        c[n++] = h0[k];
        c[n++] = h1[k];
    }
    for (int k = 0; k < 23; ++k)
    {
        c[n++] = (h0[k] + h0[k + 1]) / 2;
        c[n++] = (h1[k] + h1[k + 1]) / 2;
    }
    for (int k = 0; k < 22; ++k)
    {
        c[n++] = (h0[k] + h0[k + 1] + h0[k + 2]) / 3;
        c[n++] = (h1[k] + h1[k + 1] + h1[k + 2]) / 3;
    }
    for (int k = 0; k < 21; ++k)
    {
        // Row-0 quadruples are halved: they stand for two beats.
        c[n++] = (h0[k] + h0[k + 1] + h0[k + 2] + h0[k + 3]) / 2;
        c[n++] = (h1[k] + h1[k + 1] + h1[k + 2] + h1[k + 3]) / 4;
    }

    // Shell sort, longest first; the last gap of 1 makes the order complete. The middle entry, the
    // default below, is thus the median.
    for (int iGap : {40, 13, 4, 1})
    {
        for (int i = iGap; i < c_iCandidates; ++i)
        {
            const uint32_t v = c[i];
            int j = i;
            for (; j >= iGap && c[j - iGap] < v; j -= iGap)
                c[j] = c[j - iGap];
            c[j] = v;
        }
    }

    int iBest = c_iCandidates / 2;
    int iBestCount = 0;
    float fBestSum = 0.0f;
    for (int i = 0; i < c_iCandidates; ++i)
    {
        // Counts the candidates up to 0.6 percent shorter than this one: for 22050 the limit is
        // 132.3, so 21918 counts and 21917 does not. Zeros from an unfilled history have limit 0
        // and gather no neighbours.
        const float fLimit = 0.006f * static_cast<float>(c[i]);
        int iCount = 0;
        float fSum = 0.0f;
        for (int j = 0; j < c_iCandidates; ++j)
        {
            if (j == i)
                continue;
            // A larger neighbour wraps to a huge difference and never qualifies.
            const float fDiff = static_cast<float>(c[i] - c[j]);
            if (fDiff < fLimit)
            {
                ++iCount;
                fSum += fDiff;
            }
        }
        if (iCount > iBestCount || (iCount == iBestCount && fSum < fBestSum))
        {
            iBest = i;
            iBestCount = iCount;
            fBestSum = fSum;
        }
    }

    uint32_t uInterval = c[iBest];
    // Intervals faster than 200 BPM are doubled once: at 44100 Hz the limit is 13230, so 8000
    // becomes 16000 but 6000 is given up. A zero interval also leaves here, before the division,
    // and the previous estimate stays.
    const uint32_t uMin = m_uSampleRate * 60 / 200;
    if (uInterval < uMin)
    {
        uInterval *= 2;
        if (uInterval < uMin)
            return;
    }
    if (uInterval > m_uSampleRate * 60 / 4)
        return;
    // The winner is the longest interval of its group, so the factor shifts the tempo up by half
    // the 0.6 percent window.
    m_fCurrentBPM = (static_cast<float>(m_uSampleRate) * 60.0f / static_cast<float>(uInterval)) * 1.003f;
    const float fCount = static_cast<float>(iBestCount);
    m_fCurrentQuality =
        fBestSum == 0.0f ? 0.0f
                         : std::min((fCount / (180.0f * 0.6f)) / (1.0f + 10.0f * fCount / fBestSum), 0.99f);
    // The best estimate gives way only to one of equal or higher quality, so it holds until reset.
    if (m_fCurrentQuality > 0.05f && m_fCurrentQuality >= m_fBestQuality)
    {
        m_fBestQuality = m_fCurrentQuality;
        m_fBestBPM = m_fCurrentBPM;
    }
}

// Binary search for the first event strictly after *puPos, which receives its position, or 0 if
// there is none.
int BeatDetector::getNextBeatEvent(int iRow, uint32_t* puPos) const
{
    const uint32_t* pBegin = m_aEvents[iRow].m_puPos;
    const uint32_t* pEnd = pBegin + m_aiEventCount[iRow];
    const uint32_t* p = std::upper_bound(pBegin, pEnd, *puPos);
    if (p == pEnd)
    {
        *puPos = 0;
        return -1;
    }
    *puPos = *p;
    return static_cast<int>(p - pBegin);
}

int BeatDetector::getPrevBeatEvent(int iRow, uint32_t* puPos) const
{
    const uint32_t* pBegin = m_aEvents[iRow].m_puPos;
    const uint32_t* pEnd = pBegin + m_aiEventCount[iRow];
    const uint32_t* p = std::lower_bound(pBegin, pEnd, *puPos);
    if (p == pBegin)
    {
        *puPos = 0;
        return -1;
    }
    --p;
    *puPos = *p;
    return static_cast<int>(p - pBegin);
}

// A float holds whole numbers exactly only up to 16777216, about 380 s at 44100 Hz; later
// positions may be rounded. The caller must keep iIndex below the event count.
float BeatDetector::getBeatEvent(int iRow, int iIndex) const
{
    if (iIndex < 0)
        return 0.0f;
    return static_cast<float>(m_aEvents[iRow].m_puPos[iIndex]);
}

// Returns the distance from the reference beat as a fraction of a period, between -0.5 and 0.5,
// positive after the beat.
float BeatDetector::getBeatPhase(uint32_t uPos, float fBpm)
{
    int p = m_fBestQuality > 0.01f && fBpm > 4.0f
                ? static_cast<int>(static_cast<float>(m_uSampleRate) * 60.0f / fBpm)
                : static_cast<int>(static_cast<float>(m_uSampleRate) * 0.5f);
    p = std::max(p, 1);

    uint32_t uNext = uPos;
    const int i = getNextBeatEvent(0, &uNext);
    if (i >= 0 && i != m_iPhaseLastIndex)
    {
        m_iPhaseLastIndex = i;
        // The old score fades with each newly met event, so a later reference can replace one that
        // once scored higher.
        m_fPhaseScore *= 0.96f;
        const uint32_t* puEvents = m_aEvents[0].m_puPos;
        float fTotal = 0.0f;
        int64_t iAcc = 0;
        // Walks back over up to 48 intervals and folds their sum into one period. With p = 22050,
        // a sum of 22000 lies within 1 percent of a full period and adds about 0.9995; passing a
        // period without such a hit costs 1 percent of the total.
        for (int j = i, iSteps = 0; j > 0 && iSteps < 48; --j, ++iSteps)
        {
            iAcc += puEvents[j] - puEvents[j - 1];
            bool bCrossed = false;
            if (iAcc > p)
            {
                iAcc %= p;
                if (iAcc == 0)
                    iAcc = p;
                bCrossed = true;
            }
            if (static_cast<float>(iAcc) > 0.99f * static_cast<float>(p))
            {
                const float r = static_cast<float>(p - iAcc) / static_cast<float>(p);
                fTotal += 1.0f - 100.0f * r * r;
            }
            else if (bCrossed)
                fTotal *= 0.99f;
        }
        if (m_fPhaseScore <= fTotal)
        {
            m_fPhaseScore = fTotal;
            m_uPhaseRefPos = puEvents[i];
        }
    }

    // The signed difference also covers positions before the reference. With p = 22050, d = 16000
    // is nearer to the next beat and becomes -6050, a phase of about -0.27.
    int64_t d = static_cast<int32_t>(uPos - m_uPhaseRefPos);
    d %= p;
    if (d < 0)
        d += p;
    if (d > p / 2)
        d -= p;
    return static_cast<float>(d) / static_cast<float>(p);
}

// Reading clears the flag, so several low onsets between two calls show as one flash.
bool BeatDetector::fetchBeatFlash()
{
    const bool b = m_bBeatFlash != 0;
    m_bBeatFlash = 0;
    return b;
}
