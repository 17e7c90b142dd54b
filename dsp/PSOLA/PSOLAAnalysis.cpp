/*
 * Estimates the pitch period of a mono mix hop by hop and writes marks spaced by that period into
 * a store it is given but does not own. Input collects in a sliding buffer; once a window plus the
 * longest lag is present, the hop is analysed, its marks are placed and its samples are dropped.
 * Positions are sample counts since the last reset, so they keep their meaning while the buffer
 * slides. The simple mode advances the same mark counter without reading audio.
 */
#include "dsp/PSOLA/PSOLAAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

int CPSOLAAnalysisIf::CreateInstance(CPSOLAAnalysisIf*& pcOut, CPitchMarksIf* pcPitchMarks, float fSampleRate,
                                     int iBlockSize, int iNumOfChannels)
{
    pcOut = nullptr;
    // The range test is negated as a whole, so a NaN sample rate, which fails both comparisons, is
    // refused too.
    if (!pcPitchMarks || !(fSampleRate >= 8000.0f && fSampleRate <= 384000.0f) || iBlockSize < 1 ||
        iNumOfChannels < 1 || iNumOfChannels > 2)
        return kPSOLAInvalidArgument;
    pcOut = new (std::nothrow) CPSOLAAnalysis(pcPitchMarks, fSampleRate, iBlockSize, iNumOfChannels);
    return pcOut ? kPSOLANoError : kPSOLAMemError;
}

int CPSOLAAnalysisIf::DestroyInstance(CPSOLAAnalysisIf* pcAnalysis)
{
    delete pcAnalysis;
    return kPSOLANoError;
}

CPSOLAAnalysis::CPSOLAAnalysis(CPitchMarksIf* pcPitchMarks, float fSampleRate, int iBlockSize,
                               int iNumOfChannels)
    : m_pcPitchMarks(pcPitchMarks), m_iNumOfChannels(iNumOfChannels), m_iBlockSize(iBlockSize)
{
    // At 44100 Hz the lags run from 31 to 735, window and hop are 367 samples and the simple
    // distance is 441. The floor of 8 acts at low rates: 8000 / 1400 would give 5.
    m_iMinLag = std::max(8, static_cast<int>(fSampleRate / 1400.0f));
    m_iMaxLag = static_cast<int>(fSampleRate / 60.0f);
    m_iWindow = std::max(m_iMaxLag / 2, 2 * m_iMinLag);
    m_iHop = m_iWindow;
    m_iSimpleDistance = static_cast<int>(fSampleRate / 100.0f);
    // One hop's analysis reads window + longest lag samples; room for a block beyond that.
    m_afBuffer.assign(static_cast<size_t>(m_iWindow + m_iMaxLag + m_iHop + m_iBlockSize), 0.0f);
    m_afDiff.assign(static_cast<size_t>(m_iMaxLag) + 1, 0.0f);
}

// Marks already in the store stay there although placing restarts at position 0, so clearing them
// is up to the owner.
int CPSOLAAnalysis::Reset()
{
    m_iBufferStart = 0;
    m_iBufferFill = 0;
    m_iNextMark = 0;
    m_iHopStart = 0;
    return kPSOLANoError;
}

int CPSOLAAnalysis::ProcessData(float** ppfIn, int iNumOfFrames)
{
    int iDone = 0;
    while (iDone < iNumOfFrames)
    {
        // Room cannot be 0 here: analyseHops leaves less than a window plus the longest lag, so
        // more than a hop plus a block is free and the loop advances.
        const int iRoom = static_cast<int>(m_afBuffer.size()) - m_iBufferFill;
        const int n = std::min(iNumOfFrames - iDone, iRoom);
        float* pfDst = m_afBuffer.data() + m_iBufferFill;
        for (int i = 0; i < n; ++i)
        {
            float x = ppfIn[0][iDone + i];
            if (m_iNumOfChannels > 1)
                x += ppfIn[1][iDone + i];
            pfDst[i] = x;
        }
        m_iBufferFill += n;
        iDone += n;
        analyseHops();
    }
    return kPSOLANoError;
}

int CPSOLAAnalysis::ProcessDataSimple()
{
    // Counted from the next mark. With a block of 1024 and a distance of 441, the first call
    // places 0, 441 and 882 and leaves 1323 as the next.
    const int iEnd = m_iNextMark + m_iBlockSize;
    while (m_iNextMark < iEnd)
    {
        m_pcPitchMarks->AddPitchMark(m_iNextMark, 0.0f, 0.0f, 0.0f, 0.0f);
        m_iNextMark += m_iSimpleDistance;
    }
    return kPSOLANoError;
}

void CPSOLAAnalysis::analyseHops()
{
    const int iNeeded = m_iWindow + m_iMaxLag;
    while (m_iHopStart + iNeeded <= m_iBufferStart + m_iBufferFill)
    {
        const float* pf = m_afBuffer.data() + (m_iHopStart - m_iBufferStart);
        float fTonality = 0.0f;
        const int iPeriod = findPeriod(pf, fTonality);
        float fEnergy = 0.0f;
        for (int i = 0; i < m_iHop; ++i)
            fEnergy += pf[i] * pf[i];
        fEnergy /= static_cast<float>(m_iHop);
        // Marks one period apart through this hop; the grains the synthesis cuts at them
        // repeat or skip whole periods, so the waveform's period survives the stretch.
        const int iHopEnd = m_iHopStart + m_iHop;
        // The next position carries over between hops. A period of 600 exceeds a hop of 367, so
        // some hops place no mark.
        while (m_iNextMark < iHopEnd)
        {
            m_pcPitchMarks->AddPitchMark(m_iNextMark, fTonality, fEnergy, 0.0f, 0.0f,
                                         static_cast<float>(iPeriod));
            m_iNextMark += iPeriod;
        }
        m_iHopStart = iHopEnd;
        // Drop what no later hop reads.
        const int iDrop = m_iHopStart - m_iBufferStart;
        if (iDrop > 0)
        {
            m_iBufferFill -= iDrop;
            std::memmove(m_afBuffer.data(), m_afBuffer.data() + iDrop,
                         sizeof(float) * static_cast<size_t>(m_iBufferFill));
            m_iBufferStart += iDrop;
        }
    }
}

int CPSOLAAnalysis::findPeriod(const float* pf, float& fTonality)
{
    // Cumulative mean normalised difference: the first clear dip is the period, which
    // avoids picking a multiple of it.
    const int W = m_iWindow;
    float fRunning = 0.0f;
    m_afDiff[0] = 1.0f;
    // Starts at 1 although the search starts at m_iMinLag, because the running mean includes the
    // shorter lags. In silence the sum stays 0 and the value becomes 1, which is no dip.
    for (int lag = 1; lag <= m_iMaxLag; ++lag)
    {
        float d = 0.0f;
        for (int i = 0; i < W; ++i)
        {
            const float e = pf[i] - pf[i + lag];
            d += e * e;
        }
        fRunning += d;
        m_afDiff[static_cast<size_t>(lag)] = fRunning > 0.0f ? d * static_cast<float>(lag) / fRunning : 1.0f;
    }
    int iBest = -1;
    for (int lag = m_iMinLag; lag <= m_iMaxLag; ++lag)
    {
        if (m_afDiff[static_cast<size_t>(lag)] < 0.15f)
        {
            // The threshold is met on the way down, so walk on to the bottom of the dip.
            while (lag + 1 <= m_iMaxLag &&
                   m_afDiff[static_cast<size_t>(lag + 1)] < m_afDiff[static_cast<size_t>(lag)])
                ++lag;
            iBest = lag;
            break;
        }
    }
    if (iBest < 0)
    {
        iBest = m_iMinLag;
        for (int lag = m_iMinLag; lag <= m_iMaxLag; ++lag)
            if (m_afDiff[static_cast<size_t>(lag)] < m_afDiff[static_cast<size_t>(iBest)])
                iBest = lag;
        // Without a clear period (noise, dense mixes) fixed 10 ms grains sound best.
        if (m_afDiff[static_cast<size_t>(iBest)] > 0.5f)
        {
            fTonality = 0.0f;
            return m_iSimpleDistance;
        }
    }
    // Together with the unclear case above, tonality is either 0 or between 0.5 and 1: a dip of
    // 0.3 gives 0.7.
    fTonality = 1.0f - m_afDiff[static_cast<size_t>(iBest)];
    return iBest;
}
