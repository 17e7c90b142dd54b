#include "analysis/BitDecoder.h"

#include <cmath>

namespace
{
// The decoder's code: a 22-bit register started at 0xB14E4, 3,312,000 positions (23
// minutes at 2400 bits per second).
constexpr uint32_t c_uWidth = 22;
constexpr uint32_t c_uStartState = 0xB14E4;
constexpr uint32_t c_uPositions = 3312000;
constexpr int c_iHintBits = 16;

// The last position a hint code can name: four hint numbers name each segment.
constexpr int32_t lastHintedPosition()
{
    int32_t iCodes = 0;
    for (const int32_t iNumber : position_lookup::hint_table)
        iCodes += iNumber >= 0 ? 1 : 0;
    const int32_t iLastSegment = (iCodes - 1) / 4;
    return iLastSegment * position_lookup::c_iSegmentSize + position_lookup::c_iSegmentSize + 1;
}
constexpr int32_t c_iLastHintedPosition = lastHintedPosition();

int wrap16(int i)
{
    return ((i % c_iHintBits) + c_iHintBits) % c_iHintBits;
}
} // namespace

void BitRegister::append(int iDirection, int iBit, int iChannel)
{
    int32_t* slots = m_aiSlots[iChannel];
    int32_t& fill = m_aiFill[iChannel];
    bool bMovedDown = false;
    if (iDirection < 0)
    {
        for (int k = c_iSlots - 1; k > 0; --k)
            slots[k] = slots[k - 1];
        slots[0] = iBit;
        if (fill < c_iSlots)
            ++fill;
    }
    else if (fill == c_iSlots)
    {
        for (int k = 0; k < c_iSlots - 1; ++k)
            slots[k] = slots[k + 1];
        slots[c_iSlots - 1] = iBit;
        bMovedDown = true;
    }
    else
    {
        slots[fill++] = iBit;
    }
    // The hint position names a slot, so it moves only when the slots move: a forward
    // bit that fills a free slot leaves the earlier words where they were.
    if (iChannel == 1 && m_iHintPosition >= 0)
    {
        if (iDirection < 0)
            m_iHintPosition = wrap16(m_iHintPosition + 1);
        else if (bMovedDown)
            m_iHintPosition = wrap16(m_iHintPosition - 1);
    }
}

uint32_t BitRegister::real_bits(int iChannel, int iStart, int iCount) const
{
    uint32_t uBits = 0;
    for (int i = 0; i < iCount; ++i)
        uBits = (uBits << 1) | (static_cast<uint32_t>(m_aiSlots[iChannel][(iStart + i) % c_iSlots]) & 1u);
    return uBits;
}

int BitRegister::getHintComplete() const
{
    if (m_iHintPosition < 0 || m_aiFill[1] < m_iHintPosition + c_iHintBits)
        return -1;
    return m_iHintPosition;
}

uint32_t BitRegister::getHintBits() const
{
    const int iStart = getHintComplete();
    return iStart < 0 ? 0 : real_bits(1, iStart, c_iHintBits);
}

void BitRegister::clear()
{
    m_aiFill[0] = 0;
    m_aiFill[1] = 0;
    m_iHintPosition = -1;
}

BitDecoder::BitDecoder() : m_pLookup(new position_lookup(c_uWidth, c_uStartState, c_uPositions))
{
    reset();
}

BitDecoder::~BitDecoder()
{
    delete m_pLookup;
}

void BitDecoder::clearCounters()
{
    m_uBitCount = 0;
    m_iFailureCount = 0;
    m_iDirection = 0;
    m_fFailureWeight = 0.0f;
    m_fSuccessWeight = 0.0f;
    m_iAgreement = 0;
    m_iCurrentSegment = -1;
}

int BitDecoder::init(float fSampleRate)
{
    m_fSampleRate = fSampleRate;
    clearCounters();
    return -1;
}

void BitDecoder::reset()
{
    clearCounters();
    m_bRestart = true;
}

void BitDecoder::resetQualityStatistic()
{
    m_iFailureCount = 0;
    m_fFailureWeight = 0.0f;
    m_fSuccessWeight = 0.0f;
}

bool BitDecoder::decodeBits(float fSpeed, bool bBit0, int iBit0, bool bBit1, int iBit1, int32_t& iPosition)
{
    m_bFound = false;
    m_bSpeedValid = true;
    const int32_t iDirection = (fSpeed > 0.0f) ? 1 : (fSpeed < 0.0f ? -1 : 0);
    if (iDirection != m_iDirection)
        m_bRestart = true;
    m_iDirection = iDirection;

    // Written so that a speed that is not a number counts as out of range too.
    const float fAbs = std::fabs(fSpeed);
    if (!(fAbs >= 0.05f && fAbs <= 5.0f))
    {
        m_bSpeedValid = false;
        m_bRestart = true;
        return false;
    }
    if (m_bRestart)
    {
        m_register.clear();
        m_bRestart = false;
        m_iSyncState = m_iDirection < 0 ? 10 : 0;
    }
    if (bBit0)
    {
        m_register.append(m_iDirection, iBit0, 0);
        ++m_uBitCount;
        m_bFound = lookupPosition(iPosition);
    }
    if (bBit1)
    {
        m_register.append(m_iDirection, iBit1, 1);
        checkRightBit(iBit1);
    }
    return m_bFound;
}

int BitDecoder::checkRightBit(int iBit)
{
    if (m_iDirection < 0 && m_iSyncState < 10)
        m_iSyncState = 10;
    else if (m_iDirection > 0 && m_iSyncState >= 10)
        m_iSyncState = 0;

    switch (m_iSyncState)
    {
    case 0:
    case 1:
    case 2:
        m_iSyncState = iBit ? m_iSyncState + 1 : 0;
        return m_iSyncState;
    case 3:
        if (iBit)
            return m_iSyncState;
        // "1110" has just ended: the word starts four slots back.
        m_iSyncState = 0;
        m_register.m_iHintPosition = wrap16(m_register.m_aiFill[1] - 4);
        return m_register.m_iHintPosition;
    case 10:
        m_iSyncState = iBit ? 10 : 11;
        return m_iSyncState;
    case 11:
    case 12:
        m_iSyncState = iBit ? m_iSyncState + 1 : 11;
        return m_iSyncState;
    default: // 13
        if (!iBit)
        {
            m_iSyncState = 11;
            return m_iSyncState;
        }
        // "0111" read backward: the word's first bit has just entered slot 0.
        m_iSyncState = 10;
        m_register.m_iHintPosition = 0;
        return 0;
    }
}

bool BitDecoder::lookupPosition(int32_t& iPosition)
{
    const int n = m_register.m_aiFill[0];
    if (n <= 21 || m_register.getHintComplete() < 0)
    {
        m_iAgreement = 0;
        // A full register without a hint word is a failed lookup too: a wiring that
        // never shows a sync run must not pass the wiring search unopposed.
        if (n > 21 && m_uBitCount > 50)
            ++m_iFailureCount;
        return false;
    }
    const uint32_t uHint = m_register.getHintBits();
    const uint32_t uCode = m_register.real_bits(0, 0, n);

    int32_t s = position_lookup::hint_table[uHint & 0xFFF];
    if (s < 0)
        s = -1;
    else
    {
        s /= 4;
        if (s == m_iCurrentSegment)
            s = -1;
    }

    int32_t p = -1;
    if (s >= 0)
    {
        p = m_pLookup->lfsr_lookup(uCode, s);
        if (p >= 0)
            m_iCurrentSegment = s;
    }
    if (p < 0 && m_iCurrentSegment != -1)
        p = m_pLookup->lfsr_lookup(uCode, m_iCurrentSegment);
    if (p < 0)
    {
        // The hint codes name the segments up to c_iLastHintedPosition only; past it the record
        // carries no usable hint, and the code alone places the needle, with the agreement of the
        // lookups that follow as the guard against bit errors.
        const int32_t q = m_pLookup->lfsr_lookup(uCode, -1);
        if (q > c_iLastHintedPosition)
        {
            p = q;
            m_iCurrentSegment = q / position_lookup::c_iSegmentSize;
        }
    }
    int32_t iAgreement = 0;
    if (p >= 0 && p >= m_iLastPosition - 1 && p <= m_iLastPosition + 1)
        iAgreement = m_iAgreement + 1;
    m_iAgreement = iAgreement;
    if (p >= 0)
        m_iLastPosition = p;
    iPosition = p;

    if (iAgreement <= m_iThreshold)
    {
        if (m_uBitCount > 50)
            ++m_iFailureCount;
        m_fFailureWeight += 1.0f;
        return false;
    }
    if (m_iDirection > 0)
        iPosition = p + n;
    m_fSuccessWeight += 1.0f;
    return true;
}

void BitDecoder::updateQuality(int iSamples)
{
    const float fDecay = std::pow(0.2f, static_cast<float>(iSamples) / m_fSampleRate);
    m_fFailureWeight *= fDecay;
    m_fSuccessWeight *= fDecay;
}

float BitDecoder::getQuality() const
{
    const float q = 1.0f - (m_fFailureWeight + 1.0f) / (0.5f * m_fSuccessWeight + 1.0f);
    return q > 0.0f ? q : 0.0f;
}
