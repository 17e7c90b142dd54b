// Timecode bit decoder: collects the bits of both channels, finds the hint words of
// channel 1 and accepts a channel-0 position only after consecutive lookups agree.
#pragma once

#include "analysis/PositionLookup.h"

#include <cstdint>

// The last 32 bits of each channel, one slot per bit, and where (modulo 16) a hint
// word starts in channel 1.
class BitRegister
{
public:
    static constexpr int c_iSlots = 32;

    // Forward bits fill the slots upward and then shift down; backward bits always
    // enter at slot 0 and push the older ones up, so slot order is record order.
    void append(int iDirection, int iBit, int iChannel);
    uint32_t real_bits(int iChannel, int iStart, int iCount) const;
    int getHintComplete() const;
    uint32_t getHintBits() const;

    // Empties both channels; the hint position is unknown (-1) until a sync run.
    void clear();

    int32_t m_aiSlots[2][c_iSlots] = {};
    int32_t m_aiFill[2] = {0, 0};
    int32_t m_iHintPosition = -1;
};

// Called from the audio thread of its position producer; the constructor may fill the
// shared position table and belongs to the main thread.
class BitDecoder
{
public:
    BitDecoder();
    ~BitDecoder();
    BitDecoder(const BitDecoder&) = delete;
    BitDecoder& operator=(const BitDecoder&) = delete;

    int init(float fSampleRate);
    void reset();
    void resetQualityStatistic();

    void setValidLookUpThreshold(int32_t iThreshold) { m_iThreshold = iThreshold; }
    int32_t getValidLookUpThreshold() const { return m_iThreshold; }

    void initHintState(float fSpeed) { m_iSyncState = fSpeed >= 0.0f ? 0 : 10; }

    // Takes the bits that arrived at one sample; true with the position (in bits) of a
    // lookup that agreed with more than the threshold before it.
    bool decodeBits(float fSpeed, bool bBit0, int iBit0, bool bBit1, int iBit1, int32_t& iPosition);
    bool lookupPosition(int32_t& iPosition);

    // The channel-1 sync step on its own; the new sync state (or, where a sync run
    // ends, the hint position forward and 0 backward).
    int checkRightBit(int iBit);

    void updateQuality(int iSamples);
    float getQuality() const;

    uint32_t getBitCount() const { return m_uBitCount; }
    int32_t getFailureCount() const { return m_iFailureCount; }
    int32_t getSyncState() const { return m_iSyncState; }
    int32_t getCurrentSegment() const { return m_iCurrentSegment; }
    const BitRegister& getRegister() const { return m_register; }

private:
    void clearCounters();

    float m_fSampleRate = 44100.0f;
    int32_t m_iDirection = 0;
    bool m_bRestart = true;
    bool m_bSpeedValid = false;
    bool m_bFound = false;
    int32_t m_iThreshold = 12;
    BitRegister m_register;
    int32_t m_iSyncState = 0;
    uint32_t m_uBitCount = 0;
    int32_t m_iAgreement = 0;
    int32_t m_iLastPosition = 0;
    int32_t m_iCurrentSegment = -1;
    int32_t m_iFailureCount = 0;
    position_lookup* m_pLookup = nullptr;
    float m_fFailureWeight = 0.0f;
    float m_fSuccessWeight = 0.0f;
};
