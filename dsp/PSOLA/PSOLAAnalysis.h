// The analysis half of the PSOLA key lock: finds the pitch period of the input and
// appends one pitch mark per period to the pitch-mark store (or, in the simple mode,
// marks at a fixed distance).
#pragma once

#include "dsp/PSOLA/PitchMarks.h"

#include <vector>

class CPSOLAAnalysisIf
{
public:
    // fSampleRate: the input's rate; iBlockSize: the largest block ProcessData takes in one
    // step (larger inputs are split); iNumOfChannels: 1 or 2, summed to mono.
    static int CreateInstance(CPSOLAAnalysisIf*& pcOut, CPitchMarksIf* pcPitchMarks, float fSampleRate,
                              int iBlockSize, int iNumOfChannels);
    static int DestroyInstance(CPSOLAAnalysisIf* pcAnalysis);

    virtual ~CPSOLAAnalysisIf() = default;

    virtual int Reset() = 0;
    virtual int ProcessData(float** ppfIn, int iNumOfFrames) = 0;
    // Appends marks at a fixed distance for one block's worth of input, without audio.
    virtual int ProcessDataSimple() = 0;
};

// Driven from the deck's rendering on the audio thread; its buffers are sized at
// construction.
class CPSOLAAnalysis : public CPSOLAAnalysisIf
{
public:
    CPSOLAAnalysis(CPitchMarksIf* pcPitchMarks, float fSampleRate, int iBlockSize, int iNumOfChannels);

    int Reset() override;
    int ProcessData(float** ppfIn, int iNumOfFrames) override;
    int ProcessDataSimple() override;

    int getMinPeriod() const { return m_iMinLag; }
    int getMaxPeriod() const { return m_iMaxLag; }

private:
    void analyseHops();
    int findPeriod(const float* pf, float& fTonality);

    CPitchMarksIf* m_pcPitchMarks;
    int m_iNumOfChannels;
    int m_iBlockSize;
    int m_iMinLag;                 // shortest period searched (about 1.4 kHz)
    int m_iMaxLag;                 // longest period searched (about 60 Hz)
    int m_iWindow;                 // samples compared per lag
    int m_iHop;                    // samples whose marks one period estimate places
    int m_iSimpleDistance;         // mark distance of the simple mode (10 ms)
    std::vector<float> m_afBuffer; // mono input; m_afBuffer[0] is absolute position m_iBufferStart
    int m_iBufferStart = 0;
    int m_iBufferFill = 0;
    int m_iNextMark = 0;         // absolute position of the next mark to place
    int m_iHopStart = 0;         // absolute position of the next hop to analyse
    std::vector<float> m_afDiff; // per lag, the difference function of the current hop
};
