// The pitch marks that link the two halves of the PSOLA key lock: the analysis appends
// one mark per pitch period, the synthesis places its grains at them. Positions are
// absolute input sample indices since the last reset of the analysis.
#pragma once

#include "dsp/src/AudioFaultCounter.h"

#include <cstdint>

struct BSampleInfoEntry
{
    int32_t m_iPosition;
    float m_fEnergy;
    float m_fTransientVal;
    float m_fTonality;
    float m_fOnset;
    float m_fEstPitch;
};

// Result codes of the PSOLA classes.
enum : int
{
    kPSOLANoError = 0,
    kPSOLAMemError = 1000001,
    kPSOLAAlreadyInitialised = 5000002,
    kPSOLAInvalidArgument = 5000004,
};

class CPitchMarksIf
{
public:
    static int CreateInstance(CPitchMarksIf*& pcOut);
    static int DestroyInstance(CPitchMarksIf* pcPitchMarks);

    virtual ~CPitchMarksIf() = default;

    virtual int Reset() = 0;
    virtual int FlushPitchMarks(int iIdx2Keep) = 0;
    virtual int GenerateInitialBuffers(int iNumOfEntries) = 0;
    virtual int GetPitchMarkBuffer(BSampleInfoEntry*& psBuffer) = 0;
    virtual int GetNumOfMarks() const = 0;
    virtual int PutBuffers(const BSampleInfoEntry* psEntries, int iNumOfEntries) = 0;
    virtual int AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient,
                             float fOnset) = 0;
    virtual int AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient, float fOnset,
                             float fEstimatedPitch) = 0;
    virtual int RemoveLastMark() = 0;
    virtual int GetLastPitchMark() const = 0;
    virtual int GetPitchMark(int iIdx) const = 0;
    virtual int GetPitch(int iIdx) const = 0;
    virtual int GetEstPitch(int iIdx) const = 0;
    virtual float GetTransientVal(int iIdx) const = 0;
    virtual float GetEnergy(int iIdx) const = 0;
    virtual float GetTonality(int iIdx) const = 0;
    virtual float GetOnset(int iIdx) const = 0;
    virtual int GetClosestPitchMarkIdx(int iIdx, int iPosition) const = 0;
    virtual int GetNextDist(int& iIdx, int iMinDistance) const = 0;

    // Calls that broke the store's contract (a flush of more marks than stored, a mark
    // that could not be stored) and were refused instead of ending the program. Read by
    // the owner, which reports them outside the audio thread.
    virtual uint32_t GetContractViolations() const = 0;
    // Logs the violations since the last report; not on the audio thread.
    virtual uint32_t ReportContractViolations() = 0;
};

// Driven from the deck's rendering on the audio thread, one call at a time. Sized at set-up
// (GenerateInitialBuffers, PutBuffers); adding never allocates: a mark beyond the size is
// dropped and counted as a contract violation.
class CPitchMarks : public CPitchMarksIf
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;
    CPitchMarks(const CPitchMarks&) = delete;
    CPitchMarks& operator=(const CPitchMarks&) = delete;

    int Reset() override;
    int FlushPitchMarks(int iIdx2Keep) override;
    int GenerateInitialBuffers(int iNumOfEntries) override;
    int GetPitchMarkBuffer(BSampleInfoEntry*& psBuffer) override;
    int GetNumOfMarks() const override { return m_iCurrentWritePos; }
    int PutBuffers(const BSampleInfoEntry* psEntries, int iNumOfEntries) override;
    int AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient, float fOnset) override;
    int AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient, float fOnset,
                     float fEstimatedPitch) override;
    int RemoveLastMark() override;
    int GetLastPitchMark() const override;
    int GetPitchMark(int iIdx) const override;
    int GetPitch(int iIdx) const override;
    int GetEstPitch(int iIdx) const override;
    float GetTransientVal(int iIdx) const override;
    float GetEnergy(int iIdx) const override;
    float GetTonality(int iIdx) const override;
    float GetOnset(int iIdx) const override;
    int GetClosestPitchMarkIdx(int iIdx, int iPosition) const override;
    int GetNextDist(int& iIdx, int iMinDistance) const override;
    uint32_t GetContractViolations() const override { return m_violations.getCount(); }
    uint32_t ReportContractViolations() override { return m_violations.report("Pitch-mark store"); }

    int GetBufferSize() const { return m_iBufferSize; }

private:
    bool inRange(int iIdx) const { return iIdx >= 0 && iIdx < m_iCurrentWritePos; }

    int m_iBufferSize = 0;
    int m_iCurrentWritePos = 0;
    BSampleInfoEntry* m_psPitchMarkBuffer = nullptr;
    int m_bInitialised = 0;
    AudioFaultCounter m_violations;
};
