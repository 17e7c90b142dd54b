/*
 * Builds the output from grains of the input cut at pitch marks and joined by cross-fades. The
 * caller asks GetSamplesNeeded how much input the next block takes, feeds it to ProcessData and
 * gets one block back. An analysis position chooses the marks: when it moves slower than the
 * output, marks repeat and the sound gets longer; when it moves faster, marks are skipped. Marks
 * rated as transients can be copied in one unscaled piece. Mark positions are absolute while the
 * buffers slide, so the input counters convert between the two.
 */
#include "dsp/PSOLA/PSOLASynthesis.h"

#include <algorithm>
#include <cstring>
#include <new>

int CPSOLASynthesisIf::CreateInstance(CPSOLASynthesisIf*& pcOut, CPitchMarksIf* pcPitchMarks,
                                      int iOutputBlockSize, int iNumOfChannels)
{
    pcOut = nullptr;
    // The cast yields null for a null store as well as for another implementation of the
    // interface, so one test refuses both.
    auto* pcMarks = dynamic_cast<CPitchMarks*>(pcPitchMarks);
    if (!pcMarks || iOutputBlockSize < 1 || iOutputBlockSize > CPSOLASynthesis::c_iBufferSize ||
        iNumOfChannels < 1 || iNumOfChannels > 2)
        return kPSOLAInvalidArgument;
    auto* p = new (std::nothrow) CPSOLASynthesis(pcMarks, iOutputBlockSize, iNumOfChannels);
    if (!p || !p->isValid())
    {
        // Works for a half-allocated object too, since the destructor skips null buffers.
        delete p;
        return kPSOLAMemError;
    }
    pcOut = p;
    return kPSOLANoError;
}

int CPSOLASynthesisIf::DestroyInstance(CPSOLASynthesisIf* pCPSOLASynthesis)
{
    if (!pCPSOLASynthesis)
        return kPSOLAInvalidArgument;
    delete pCPSOLASynthesis;
    return kPSOLANoError;
}

CPSOLASynthesis::CPSOLASynthesis(CPitchMarks* pcPitchMarks, int iOutputBlockSize, int iNumOfChannels)
    : m_pcPitchMarks(pcPitchMarks), m_iNumOfChannels(iNumOfChannels), m_iOutputBlockSize(iOutputBlockSize)
{
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
    {
        // Indices -2048..-1 are valid: a grain's cross-fade may reach before the start.
        float* pfIn = new (std::nothrow) float[m_iInBufferSize + c_iPreRoll]();
        float* pfOut = new (std::nothrow) float[m_iOutBufferSize + c_iPreRoll]();
        // The stored pointer lies past the pre-roll and is not the address new returned, so the
        // destructor moves it back before delete[].
        m_pfInBuffer[ch] = pfIn ? pfIn + c_iPreRoll : nullptr;
        m_pfOutBuffer[ch] = pfOut ? pfOut + c_iPreRoll : nullptr;
    }
}

CPSOLASynthesis::~CPSOLASynthesis()
{
    // Visits both slots even for a mono instance, which relies on the unused pointers being null.
    for (int ch = 0; ch < 2; ++ch)
    {
        if (m_pfInBuffer[ch])
            delete[](m_pfInBuffer[ch] - c_iPreRoll);
        if (m_pfOutBuffer[ch])
            delete[](m_pfOutBuffer[ch] - c_iPreRoll);
    }
}

bool CPSOLASynthesis::isValid() const
{
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        if (!m_pfInBuffer[ch] || !m_pfOutBuffer[ch])
            return false;
    return true;
}

// The pitch, stretch and transient settings and the violation count survive a reset.
int CPSOLASynthesis::Reset()
{
    m_dAnalysisPos = 0.0;
    m_iInBufferPointer = 0;
    m_iOutBufferPointer = 0;
    m_iOutWritePos = 0;
    m_iTotalInput = 0;
    m_iPrevPitch = 0;
    m_iPitch = 0;
    m_iLastTransientMark = 0;
    m_iMarkPos = 0;
    m_iCurrentIdx = 0;
    m_iLastIdx = 0;
    m_bInTransient = 0;
    m_iRepeatCount = 1;
    return kPSOLANoError;
}

int CPSOLASynthesis::SetPitchFactor(float fPitchFactor)
{
    // The negated test also refuses NaN.
    if (!(fPitchFactor > 0.0f))
        return kPSOLAInvalidArgument;
    m_fInvPitch = 1.0f / fPitchFactor;
    // At least 1 in both directions: factors 2 and 0.5 both give 2. GetSamplesNeeded uses it to
    // bound the grain length from above.
    m_fMaxPitchRatio = std::max(fPitchFactor, m_fInvPitch);
    return kPSOLANoError;
}

int CPSOLASynthesis::SetStretchFactor(float& fStretchFactor)
{
    if (!(fStretchFactor > 0.0f))
        return kPSOLAInvalidArgument;
    m_fStretchFactor = fStretchFactor;
    m_fInvStretch = 1.0f / fStretchFactor;
    m_fMaxInvStretch = std::max(1.0f, m_fInvStretch);
    return kPSOLANoError;
}

int CPSOLASynthesis::EnableTransientCopy(int bEnable)
{
    m_bTransientCopy = bEnable;
    return kPSOLANoError;
}

int CPSOLASynthesis::SetTransientSize(int iSize)
{
    m_iTransientSize = iSize;
    return kPSOLANoError;
}

int CPSOLASynthesis::SetTransientThreshold(float fThreshold)
{
    m_fTransientThreshold = fThreshold;
    return kPSOLANoError;
}

int CPSOLASynthesis::GetCurrentPitch() const
{
    return m_pcPitchMarks->GetPitch(m_iCurrentIdx);
}

void CPSOLASynthesis::SetWindowInc(int n)
{
    // The ramp includes both ends: n = 5 gives steps of 0.25 and weights from 0 to 1. Below 2
    // there is no n - 1 to divide by, and a single sample gets weight 0.
    m_fWindowInc = n < 2 ? 1.0f : 1.0f / static_cast<float>(n - 1);
}

bool CPSOLASynthesis::isTransient(int iIdx) const
{
    return m_pcPitchMarks->GetTransientVal(iIdx) > m_fTransientThreshold;
}

// Shared by ProcessData and GetSamplesNeeded, so that the plan picks marks by the same rule as the
// processing. With 4 as the last mark and 6 as the closest, 5 is taken if it is a transient. A
// negative result means that no mark fits yet.
int CPSOLASynthesis::chooseMark(int iLastIdx, int iPosition) const
{
    int idx = m_pcPitchMarks->GetClosestPitchMarkIdx(iLastIdx, iPosition);
    // A transient just skipped over is not lost: its grain is taken instead.
    if (idx >= 0 && m_bTransientCopy && idx > iLastIdx + 1 && isTransient(idx - 1))
        --idx;
    return idx;
}

int CPSOLASynthesis::transientLength(int iIdx, int iMarkPos) const
{
    // GetNextDist moves k to the mark that ends the span, and the scan below runs up to it.
    // Another transient on the way shortens the copy so that it stops where that one begins.
    int k = iIdx;
    int iLength = m_pcPitchMarks->GetNextDist(k, m_iTransientSize);
    if (iLength < 0)
        return -1;
    for (int i = iIdx + 1; i < k; ++i)
    {
        if (isTransient(i))
            return m_pcPitchMarks->GetPitchMark(i) - iMarkPos;
    }
    return iLength;
}

bool CPSOLASynthesis::PushIntoInputBuffer(float** ppfIn, int iNumOfFrames)
{
    if (iNumOfFrames < 0 || iNumOfFrames > m_iInBufferSize - m_iInBufferPointer)
        return false;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::memcpy(m_pfInBuffer[ch] + m_iInBufferPointer, ppfIn[ch],
                    sizeof(float) * static_cast<size_t>(iNumOfFrames));
    // Both counters grow here, but a flush lowers the fill alone. m_iTotalInput -
    // m_iInBufferPointer is therefore the absolute position of buffer index 0.
    m_iInBufferPointer += iNumOfFrames;
    m_iTotalInput += iNumOfFrames;
    return true;
}

bool CPSOLASynthesis::FlushInputBuffer(int iNumOfSamplesToFlush)
{
    if (iNumOfSamplesToFlush > m_iInBufferPointer)
        return false;
    // Lowered before the move, because the new fill is the number of samples to shift.
    m_iInBufferPointer -= iNumOfSamplesToFlush;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::memmove(m_pfInBuffer[ch], m_pfInBuffer[ch] + iNumOfSamplesToFlush,
                     sizeof(float) * static_cast<size_t>(m_iInBufferPointer));
    return true;
}

bool CPSOLASynthesis::FlushOutputBuffer(float** ppfOut, int iNumOfSamplesToFlush)
{
    if (iNumOfSamplesToFlush > m_iOutBufferPointer)
        return false;
    m_iOutBufferPointer -= iNumOfSamplesToFlush;
    // This is an index into the buffer being shifted, so it has to move with it.
    m_iOutWritePos -= iNumOfSamplesToFlush;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
    {
        std::memcpy(ppfOut[ch], m_pfOutBuffer[ch], sizeof(float) * static_cast<size_t>(iNumOfSamplesToFlush));
        std::memmove(m_pfOutBuffer[ch], m_pfOutBuffer[ch] + iNumOfSamplesToFlush,
                     sizeof(float) * static_cast<size_t>(m_iOutBufferPointer));
    }
    return true;
}

bool CPSOLASynthesis::PushIntoOutputBuffer(int iFade, int iPitch, int iMarkPos)
{
    // Turns the absolute mark into a buffer index: with 10000 samples received, 3000 still held
    // and a mark at 8000, index 0 is position 7000 and the offset is 1000.
    const int iInOffs = iMarkPos - m_iTotalInput + m_iInBufferPointer;
    // At a pitch factor of 2, a period of 200 yields 100 samples, so the periods follow each other
    // twice as fast.
    const int iLength = static_cast<int>(static_cast<float>(iPitch) * m_fInvPitch);
    const int iWritePos = m_iOutBufferPointer - iFade;
    // Every index stays inside the buffers, pre-roll included; a mark already trimmed
    // from the input or a grain beyond the room is refused.
    if (iInOffs < 0 || iFade < 0 || iLength <= 0 || iInOffs - iFade < -c_iPreRoll ||
        iInOffs + iLength > m_iInBufferSize || iWritePos < -c_iPreRoll ||
        m_iOutBufferPointer + iLength > m_iOutBufferSize)
        return false;
    // The input just before the mark is blended over the last iFade output samples, so the output
    // grows by iLength alone.
    SetWindowInc(iFade);
    m_iOutWritePos = iWritePos;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
    {
        float* pfOut = m_pfOutBuffer[ch] + m_iOutWritePos;
        const float* pfIn = m_pfInBuffer[ch] + iInOffs - iFade;
        for (int j = 0; j < iFade; ++j)
        {
            const float w = static_cast<float>(j) * m_fWindowInc;
            pfOut[j] = (1.0f - w) * pfOut[j] + w * pfIn[j];
        }
    }
    m_iOutWritePos += iFade;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::memcpy(m_pfOutBuffer[ch] + m_iOutWritePos, m_pfInBuffer[ch] + iInOffs,
                    sizeof(float) * static_cast<size_t>(iLength));
    m_iOutBufferPointer = m_iOutWritePos + iLength;
    return true;
}

bool CPSOLASynthesis::PushTransIntoOutputBuffer(int iFade, int iLength, int iMarkPos)
{
    const int iInOffs = iMarkPos - m_iTotalInput + m_iInBufferPointer;
    // Blends over a sixteenth of the fade and copies the rest unmixed, which keeps the attack
    // sharp. With a fade of 160 and a length of 800, 10 samples are blended and 950 copied, and
    // the output grows by 800. The length is not scaled by the pitch factor.
    const int f = iFade >> 4;
    const int iWritePos = m_iOutBufferPointer - iFade;
    const int iCopy = iLength + iFade - f;
    if (iInOffs < 0 || iFade < 0 || iLength <= 0 || iInOffs - iFade < -c_iPreRoll ||
        iInOffs + iLength > m_iInBufferSize || iWritePos < -c_iPreRoll ||
        iWritePos + f + iCopy > m_iOutBufferSize)
        return false;
    SetWindowInc(f);
    m_iOutWritePos = iWritePos;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
    {
        float* pfOut = m_pfOutBuffer[ch] + m_iOutWritePos;
        const float* pfIn = m_pfInBuffer[ch] + iInOffs - iFade;
        for (int j = 0; j < f; ++j)
        {
            const float w = static_cast<float>(j) * m_fWindowInc;
            pfOut[j] = (1.0f - w) * pfOut[j] + w * pfIn[j];
        }
    }
    m_iOutWritePos += f;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::memcpy(m_pfOutBuffer[ch] + m_iOutWritePos, m_pfInBuffer[ch] + iInOffs - iFade + f,
                    sizeof(float) * static_cast<size_t>(iCopy));
    m_iOutBufferPointer = m_iOutWritePos + iCopy;
    // Set back from the end by the fade, unlike a plain grain, where it stays at the start of the
    // copied part. GetSamplesNeeded mirrors this with iLength - iFade.
    m_iOutWritePos = m_iOutBufferPointer - iFade;
    return true;
}

// Returns the success code, so the violation count is the sign of a failed block. Running out of
// marks is reported by -1 instead and is not counted.
int CPSOLASynthesis::failBlock(float** ppfOut)
{
    // On the audio thread a broken contract must not end the program: the block goes out
    // silent and the owner reads the count.
    ++m_uViolations;
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::fill_n(ppfOut[ch], m_iOutputBlockSize, 0.0f);
    return kPSOLANoError;
}

// ProcessData has already stored the input by the time it gets here, so a retry must not pass the
// same samples again.
int CPSOLASynthesis::outOfMarks(float** ppfOut)
{
    // The caller feeds the analysis and asks again; the block it holds is silent rather
    // than whatever the buffers held before.
    for (int ch = 0; ch < m_iNumOfChannels; ++ch)
        std::fill_n(ppfOut[ch], m_iOutputBlockSize, 0.0f);
    return -1;
}

int CPSOLASynthesis::ProcessData(float** ppfIn, int iNumOfFrames, float** ppfOut)
{
    if (!PushIntoInputBuffer(ppfIn, iNumOfFrames))
        return failBlock(ppfOut);
    if (m_iInBufferPointer == 0)
        return kPSOLANoError;

    // The next cross-fade reaches back by at most m_iPrevPitch * m_iRepeatCount, so running this
    // far ahead ensures that it cannot touch the block about to leave. With a period of 200, a
    // repeat count of 2 and a block of 512, the loop goes on until the write position is at least
    // 912.
    while (m_iOutWritePos < m_iPrevPitch * m_iRepeatCount + m_iOutputBlockSize)
    {
        const int idx = chooseMark(m_iLastIdx, static_cast<int>(m_dAnalysisPos));
        m_iCurrentIdx = idx;
        if (idx < 0)
            return outOfMarks(ppfOut);
        m_iPitch = m_pcPitchMarks->GetPitch(idx);
        m_iMarkPos = m_pcPitchMarks->GetPitchMark(idx);
        // The grain right after a transient takes the plain path even if its mark is a transient
        // too, so two transient copies never follow each other directly.
        if (m_bInTransient || !m_bTransientCopy || !isTransient(idx))
        {
            if (!PushIntoOutputBuffer(m_iPrevPitch, m_iPitch, m_iMarkPos))
                return failBlock(ppfOut);
            m_bInTransient = 0;
        }
        else
        {
            const int iLength = transientLength(idx, m_iMarkPos);
            if (iLength < 0)
                return outOfMarks(ppfOut);
            // Half the distance to the previous transient, capped at the reach the loop condition
            // allows for. Marks 300 apart give 150, which a period of 100 used once cuts to 100.
            const int iFade =
                std::min((m_iMarkPos - m_iLastTransientMark) >> 1, m_iRepeatCount * m_iPrevPitch);
            if (!PushTransIntoOutputBuffer(iFade, iLength, m_iMarkPos))
                return failBlock(ppfOut);
            m_iPitch = iLength;
            m_iLastTransientMark = m_iMarkPos;
            m_bInTransient = 1;
        }
        // Has to compare with m_iLastIdx before the next line overwrites it.
        m_iRepeatCount = idx == m_iLastIdx ? m_iRepeatCount + 1 : 1;
        m_iLastIdx = idx;
        // Read from the store again because m_iPitch holds the whole copied length after a
        // transient, while the next fade needs the period.
        m_iPrevPitch = m_pcPitchMarks->GetPitch(idx);
        // With a pitch factor of 1 and a stretch factor of 2, a period of 200 advances the
        // position by 100, so a mark serves about two grains.
        m_dAnalysisPos += static_cast<double>(static_cast<float>(m_iPitch) * m_fInvPitch * m_fInvStretch);
    }

    // Keep 4096 samples plus one period before the current mark.
    const int iDrop =
        m_iInBufferPointer + (m_iMarkPos - m_iTotalInput) - m_iPrevPitch * m_iRepeatCount - 4096;
    if (iDrop > 0 && !FlushInputBuffer(iDrop))
        return failBlock(ppfOut);
    if (!FlushOutputBuffer(ppfOut, m_iOutputBlockSize))
        return failBlock(ppfOut);

    // Trims in batches, and the index is rebased by the number of marks dropped. With 200 marks
    // and 160 in use, 100 are kept and 160 becomes 60; with 400 marks, 240 are kept and it becomes
    // 0.
    if (m_iLastIdx > 150)
    {
        const int c = m_pcPitchMarks->GetNumOfMarks();
        // Never flush the mark in use: when the analysis runs more than 100 marks ahead,
        // keep everything from the current mark on.
        const int iKeep = std::max(100, c - m_iLastIdx);
        m_pcPitchMarks->FlushPitchMarks(iKeep);
        m_iCurrentIdx = m_iLastIdx = iKeep - (c - m_iLastIdx);
    }
    return kPSOLANoError;
}

int CPSOLASynthesis::GetSamplesNeeded(int iOutputBlockSize)
{
    // A size outside the range is ignored and the previous one stays. An accepted size also sets
    // how many samples ProcessData writes from then on.
    if (iOutputBlockSize >= 1 && iOutputBlockSize <= m_iOutBufferSize / 2)
        m_iOutputBlockSize = iOutputBlockSize;
    return GetSamplesNeeded();
}

// Replays the loop of ProcessData on local copies, without touching audio or state. The result
// counts samples beyond those already received; -1 means that marks are missing and the analysis
// has to run first. A change to how ProcessData selects or advances grains has to be repeated
// here.
int CPSOLASynthesis::GetSamplesNeeded()
{
    // The read position advances exactly as ProcessData advances it (in double, by each
    // grain's float length): a position truncated at every grain drifts behind, and the
    // plan then passes a block whose processing still runs out of marks.
    double dPos = m_dAnalysisPos;
    int iWritePos = m_iOutWritePos;
    int iSpan = m_iOutBufferPointer - m_iOutWritePos;
    int iPrevPitch = m_iPrevPitch;
    int iRepeat = m_iRepeatCount;
    int iLastIdx = m_iLastIdx;
    int iLastTransientMark = m_iLastTransientMark;
    bool bInTransient = m_bInTransient != 0;

    if (m_pcPitchMarks->GetNumOfMarks() == 0)
        return -1;
    // Enough finished output is waiting, so the next block needs no new input.
    if (iWritePos >= iPrevPitch * iRepeat + m_iOutputBlockSize)
        return 0;

    int iNeeded = 0;
    while (iWritePos < iPrevPitch * iRepeat + m_iOutputBlockSize)
    {
        const int idx = chooseMark(iLastIdx, static_cast<int>(dPos));
        if (idx < 0)
            return -1;
        const int iPitch = m_pcPitchMarks->GetPitch(idx);
        if (iPitch < 0)
            return -1;
        const int iMarkPos = m_pcPitchMarks->GetPitchMark(idx);
        int iGrain;
        int iAdvance;
        if (bInTransient || !m_bTransientCopy || !isTransient(idx))
        {
            // An upper bound, not the exact length. For a mark at 8000, a period of 200, a pitch
            // factor of 2, no stretch and 8100 samples received, it asks for 300 more, though the
            // grain itself copies 100.
            iNeeded = std::max(
                iNeeded, static_cast<int>(static_cast<float>(iMarkPos) +
                                          static_cast<float>(iPitch) * m_fMaxPitchRatio * m_fMaxInvStretch -
                                          static_cast<float>(m_iTotalInput)));
            bInTransient = false;
            iGrain = iPitch;
            iAdvance = iPitch;
        }
        else
        {
            const int iLength = transientLength(idx, iMarkPos);
            if (iLength < 0)
                return -1;
            iNeeded = iLength + iMarkPos - m_iTotalInput;
            const int iFade = std::min((iMarkPos - iLastTransientMark) >> 1, iRepeat * iPrevPitch);
            iSpan += iLength - iFade;
            iLastTransientMark = iMarkPos;
            bInTransient = true;
            iGrain = iFade;
            iAdvance = iLength;
        }
        iRepeat = idx == iLastIdx ? iRepeat + 1 : 1;
        // Adds the span left by the previous grain; the new grain's span is computed after that
        // and counts in the next round, as the write position trails the end of the output.
        iWritePos += iSpan;
        iSpan = static_cast<int>(static_cast<float>(iGrain) * m_fInvPitch);
        dPos += static_cast<double>(static_cast<float>(iAdvance) * m_fInvPitch * m_fInvStretch);
        iPrevPitch = m_pcPitchMarks->GetPitch(idx);
        iLastIdx = idx;
        // A grain of no length would never fill the block; ProcessData refuses it.
        if (iSpan <= 0 && iWritePos < iPrevPitch * iRepeat + m_iOutputBlockSize)
            return iNeeded;
    }
    return iNeeded;
}
