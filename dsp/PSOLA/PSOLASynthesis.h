// The synthesis half of the PSOLA key lock: cuts the input at the pitch marks into
// one-period grains, repeats or skips them and overlap-adds them with a linear
// cross-fade, which changes the duration without changing the pitch.
#pragma once

#include "dsp/PSOLA/PitchMarks.h"

class CPSOLASynthesisIf
{
public:
    static int CreateInstance(CPSOLASynthesisIf*& pcOut, CPitchMarksIf* pcPitchMarks, int iOutputBlockSize,
                              int iNumOfChannels);
    static int DestroyInstance(CPSOLASynthesisIf* pCPSOLASynthesis);

    virtual ~CPSOLASynthesisIf() = default;

    virtual int Reset() = 0;
    virtual int ProcessData(float** ppfIn, int iNumOfFrames, float** ppfOut) = 0;
    virtual int GetSamplesNeeded() = 0;
    virtual int GetSamplesNeeded(int iOutputBlockSize) = 0;
    virtual int SetPitchFactor(float fPitchFactor) = 0;
    virtual int SetStretchFactor(float& fStretchFactor) = 0;
    virtual int EnableTransientCopy(int bEnable) = 0;
    virtual int SetTransientSize(int iSize) = 0;
    virtual int SetTransientThreshold(float fThreshold) = 0;
    virtual int GetSamplesBuffered() const = 0;
    virtual int GetCurrentPitch() const = 0;

    // Blocks that broke the synthesis' contract (input beyond its room, a mark already
    // trimmed from the input, too little output for a block) and were delivered silent
    // instead of ending the program. Read by the owner, which reports them outside the
    // audio thread.
    virtual unsigned GetContractViolations() const = 0;
};

// Driven from the deck's rendering on the audio thread; all buffers are allocated at
// construction.
class CPSOLASynthesis : public CPSOLASynthesisIf
{
public:
    static constexpr int c_iBufferSize = 32768;
    static constexpr int c_iPreRoll = 2048; // valid indices before each buffer's start

    CPSOLASynthesis(CPitchMarks* pcPitchMarks, int iOutputBlockSize, int iNumOfChannels);
    ~CPSOLASynthesis() override;
    CPSOLASynthesis(const CPSOLASynthesis&) = delete;
    CPSOLASynthesis& operator=(const CPSOLASynthesis&) = delete;

    bool isValid() const;

    int Reset() override;
    int ProcessData(float** ppfIn, int iNumOfFrames, float** ppfOut) override;
    int GetSamplesNeeded() override;
    int GetSamplesNeeded(int iOutputBlockSize) override;
    int SetPitchFactor(float fPitchFactor) override;
    int SetStretchFactor(float& fStretchFactor) override;
    int EnableTransientCopy(int bEnable) override;
    int SetTransientSize(int iSize) override;
    int SetTransientThreshold(float fThreshold) override;
    int GetSamplesBuffered() const override { return m_iInBufferPointer; }
    int GetCurrentPitch() const override;
    unsigned GetContractViolations() const override { return m_uViolations; }

private:
    bool PushIntoInputBuffer(float** ppfIn, int iNumOfFrames);
    bool FlushInputBuffer(int iNumOfSamplesToFlush);
    bool FlushOutputBuffer(float** ppfOut, int iNumOfSamplesToFlush);
    bool PushIntoOutputBuffer(int iFade, int iPitch, int iMarkPos);
    bool PushTransIntoOutputBuffer(int iFade, int iLength, int iMarkPos);
    void SetWindowInc(int n);
    bool isTransient(int iIdx) const;
    int chooseMark(int iLastIdx, int iPosition) const;
    int transientLength(int iIdx, int iMarkPos) const;
    int failBlock(float** ppfOut);
    int outOfMarks(float** ppfOut);

    CPitchMarks* m_pcPitchMarks;
    float* m_pfInBuffer[2] = {nullptr, nullptr};
    float* m_pfOutBuffer[2] = {nullptr, nullptr};
    float m_fWindowInc = 1.0f;
    float m_fStretchFactor = 1.0f;
    float m_fInvStretch = 1.0f;
    float m_fInvPitch = 1.0f;
    float m_fTransientThreshold = 0.7f;
    float m_fMaxPitchRatio = 1.0f;
    float m_fMaxInvStretch = 1.0f;
    double m_dAnalysisPos = 0.0;
    int m_iNumOfChannels;
    int m_iInBufferSize = c_iBufferSize;
    int m_iOutBufferSize = c_iBufferSize;
    int m_iOutputBlockSize;
    int m_iInBufferPointer = 0;
    int m_iOutBufferPointer = 0;
    int m_iOutWritePos = 0;
    int m_iTotalInput = 0;
    int m_iPrevPitch = 0;
    int m_iPitch = 0;
    int m_iLastTransientMark = 0;
    int m_iMarkPos = 0;
    int m_iCurrentIdx = 0;
    int m_iLastIdx = 0;
    int m_iRepeatCount = 1;
    int m_iTransientSize = 1024;
    int m_bInTransient = 0;
    int m_bTransientCopy = 0;
    unsigned m_uViolations = 0;
};
