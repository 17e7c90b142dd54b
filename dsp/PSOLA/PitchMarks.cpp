/*
 * Keeps pitch marks in one flat array whose first m_iCurrentWritePos entries are live; the getters
 * answer from those alone. GenerateInitialBuffers or PutBuffers must give the array its size
 * before AddPitchMark can store anything. Marks are appended at the end and FlushPitchMarks drops
 * the oldest, which renumbers the rest. The searches walk forward from a given index and rely on
 * positions being added in ascending order.
 */
#include "dsp/PSOLA/PitchMarks.h"

#include <cstdlib>
#include <cstring>
#include <new>

int CPitchMarksIf::CreateInstance(CPitchMarksIf*& pcOut)
{
    // A new store has size zero, so AddPitchMark refuses marks until it has been sized.
    pcOut = new (std::nothrow) CPitchMarks();
    return pcOut ? kPSOLANoError : kPSOLAMemError;
}

int CPitchMarksIf::DestroyInstance(CPitchMarksIf* pcPitchMarks)
{
    delete pcPitchMarks;
    return kPSOLANoError;
}

CPitchMarks::~CPitchMarks()
{
    std::free(m_psPitchMarkBuffer);
}

int CPitchMarks::Reset()
{
    if (m_psPitchMarkBuffer && m_iBufferSize > 0)
        std::memset(m_psPitchMarkBuffer, 0, sizeof(BSampleInfoEntry) * static_cast<size_t>(m_iBufferSize));
    // The size and the initialised flag survive, so marks can be added again at once but
    // GenerateInitialBuffers still refuses.
    m_iCurrentWritePos = 0;
    return kPSOLANoError;
}

int CPitchMarks::FlushPitchMarks(int iIdx2Keep)
{
    if (iIdx2Keep < 0 || iIdx2Keep > m_iCurrentWritePos)
    {
        // Keeping more than is stored would read past the marks; keep them all instead.
        m_violations.record();
        return kPSOLAInvalidArgument;
    }
    // Keeps the newest marks: with 10 stored and 3 to keep, entries 7 to 9 move to 0 to 2. The
    // ranges may overlap, hence memmove. Indices held by a caller must drop by the number removed,
    // here 7.
    std::memmove(m_psPitchMarkBuffer, m_psPitchMarkBuffer + (m_iCurrentWritePos - iIdx2Keep),
                 sizeof(BSampleInfoEntry) * static_cast<size_t>(iIdx2Keep));
    m_iCurrentWritePos = iIdx2Keep;
    return kPSOLANoError;
}

int CPitchMarks::GenerateInitialBuffers(int iNumOfEntries)
{
    if (m_bInitialised)
        return kPSOLAAlreadyInitialised;
    if (iNumOfEntries < 0)
        return kPSOLAInvalidArgument;
    // The spare entry keeps a request for zero entries from being a zero-byte allocation, which
    // may return null and look like a failure; it isn't counted in the size.
    auto* psNew = static_cast<BSampleInfoEntry*>(
        std::calloc(static_cast<size_t>(iNumOfEntries) + 1, sizeof(BSampleInfoEntry)));
    if (!psNew)
        return kPSOLAMemError;
    std::free(m_psPitchMarkBuffer);
    m_psPitchMarkBuffer = psNew;
    m_iBufferSize = iNumOfEntries;
    m_bInitialised = 1;
    return kPSOLANoError;
}

int CPitchMarks::GetPitchMarkBuffer(BSampleInfoEntry*& psBuffer)
{
    // The pointer leads into the live array and dangles once PutBuffers replaces it.
    psBuffer = m_psPitchMarkBuffer;
    return m_iCurrentWritePos;
}

int CPitchMarks::PutBuffers(const BSampleInfoEntry* psEntries, int iNumOfEntries)
{
    if (iNumOfEntries < 0 || (iNumOfEntries > 0 && !psEntries))
        return kPSOLAInvalidArgument;
    auto* psNew = static_cast<BSampleInfoEntry*>(
        std::malloc(sizeof(BSampleInfoEntry) * (static_cast<size_t>(iNumOfEntries) + 1)));
    if (!psNew)
        return kPSOLAMemError;
    if (iNumOfEntries > 0)
        std::memcpy(psNew, psEntries, sizeof(BSampleInfoEntry) * static_cast<size_t>(iNumOfEntries));
    // Freed only after the copy, so a failed allocation leaves the old marks intact and psEntries
    // may point into the old array.
    std::free(m_psPitchMarkBuffer);
    m_psPitchMarkBuffer = psNew;
    // The store is now exactly full: the next AddPitchMark is refused until marks are removed.
    m_iBufferSize = iNumOfEntries;
    m_iCurrentWritePos = iNumOfEntries;
    m_bInitialised = 1;
    return kPSOLANoError;
}

int CPitchMarks::AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient, float fOnset)
{
    return AddPitchMark(iPosition, fTonality, fEnergy, fTransient, fOnset, 0.0f);
}

int CPitchMarks::AddPitchMark(int iPosition, float fTonality, float fEnergy, float fTransient, float fOnset,
                              float fEstimatedPitch)
{
    if (m_iCurrentWritePos >= m_iBufferSize)
    {
        // Runs on the audio thread, which may not allocate: the store is sized at set-up, and a
        // mark beyond it is dropped and counted.
        m_violations.record();
        return kPSOLAMemError;
    }
    // The entry's field order differs from the parameter order: energy and transient come before
    // tonality.
    m_psPitchMarkBuffer[m_iCurrentWritePos++] =
        BSampleInfoEntry{iPosition, fEnergy, fTransient, fTonality, fOnset, fEstimatedPitch};
    return kPSOLANoError;
}

int CPitchMarks::RemoveLastMark()
{
    if (m_iCurrentWritePos > 0)
        --m_iCurrentWritePos;
    return kPSOLANoError;
}

int CPitchMarks::GetLastPitchMark() const
{
    return m_iCurrentWritePos > 0 ? m_psPitchMarkBuffer[m_iCurrentWritePos - 1].m_iPosition : -1;
}

int CPitchMarks::GetPitchMark(int iIdx) const
{
    return inRange(iIdx) ? m_psPitchMarkBuffer[iIdx].m_iPosition : -1;
}

int CPitchMarks::GetPitch(int iIdx) const
{
    // The last mark has no successor to measure to, so its period is unknown until another is
    // added.
    if (iIdx < 0 || iIdx >= m_iCurrentWritePos - 1)
        return -1;
    return m_psPitchMarkBuffer[iIdx + 1].m_iPosition - m_psPitchMarkBuffer[iIdx].m_iPosition;
}

int CPitchMarks::GetEstPitch(int iIdx) const
{
    // The fraction is cut off: 220.9 gives 220.
    return inRange(iIdx) ? static_cast<int>(m_psPitchMarkBuffer[iIdx].m_fEstPitch) : -1;
}

float CPitchMarks::GetTransientVal(int iIdx) const
{
    return inRange(iIdx) ? m_psPitchMarkBuffer[iIdx].m_fTransientVal : -1.0f;
}

float CPitchMarks::GetEnergy(int iIdx) const
{
    return inRange(iIdx) ? m_psPitchMarkBuffer[iIdx].m_fEnergy : -1.0f;
}

float CPitchMarks::GetTonality(int iIdx) const
{
    return inRange(iIdx) ? m_psPitchMarkBuffer[iIdx].m_fTonality : -1.0f;
}

float CPitchMarks::GetOnset(int iIdx) const
{
    return inRange(iIdx) ? m_psPitchMarkBuffer[iIdx].m_fOnset : -1.0f;
}

// Finds the mark nearest iPosition at or after iIdx, stopping once the distance no longer shrinks.
// With marks 100, 200, 300, 400, index 0 and position 290, the distances 190, 90, 10, 110 give
// index 2. On a tie the earlier mark wins.
int CPitchMarks::GetClosestPitchMarkIdx(int iIdx, int iPosition) const
{
    const int n = m_iCurrentWritePos;
    if (n <= 1 || iIdx >= n - 1 || iIdx < 0)
        return -1;
    auto dist = [&](int k)
    {
        const int64_t d = static_cast<int64_t>(m_psPitchMarkBuffer[k].m_iPosition) - iPosition;
        return d < 0 ? -d : d;
    };
    int64_t iPrev = dist(iIdx);
    if (dist(iIdx + 1) >= iPrev)
        return iIdx;
    iPrev = dist(iIdx + 1);
    for (int k = iIdx + 2; k < n; ++k)
    {
        const int64_t d = dist(k);
        if (d >= iPrev)
            return k - 1;
        iPrev = d;
    }
    // Still nearer at the last mark: a nearer one may yet be added.
    return -1;
}

int CPitchMarks::GetNextDist(int& iIdx, int iMinDistance) const
{
    if (iIdx < 0 || iIdx >= m_iCurrentWritePos)
        return -1;
    const int64_t iLimit = static_cast<int64_t>(m_psPitchMarkBuffer[iIdx].m_iPosition) + iMinDistance;
    for (int k = iIdx; k < m_iCurrentWritePos; ++k)
    {
        // Strictly greater: with marks 0, 100, 220 and a minimum of 100 from index 0, the mark at
        // 100 is passed over and 220 is returned. iIdx moves only on success.
        if (m_psPitchMarkBuffer[k].m_iPosition > iLimit)
        {
            const int iDist = m_psPitchMarkBuffer[k].m_iPosition - m_psPitchMarkBuffer[iIdx].m_iPosition;
            iIdx = k;
            return iDist;
        }
    }
    return -1;
}
