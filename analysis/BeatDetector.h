// Real-time beat onsets of decoded audio, kept as sorted rows of sample positions,
// with a running tempo estimate and a beat-phase reference.
#pragma once

#include "dsp/src/AudioFaultCounter.h"

#include <cstdint>

// Called from the deck refresh thread inside the deck's critical section; every other
// caller must be serialised with that pass (a row may be reallocated in processAudio).
class BeatDetector
{
public:
    static constexpr int c_iRows = 2;
    static constexpr int c_iHistory = 24;
    static constexpr int c_iCandidates = 180;

    BeatDetector();
    ~BeatDetector();
    BeatDetector(const BeatDetector&) = delete;
    BeatDetector& operator=(const BeatDetector&) = delete;

    void init(uint32_t uSampleRate);
    void reset();

    // Sample i of the block has position uStartPos + i; left and right are summed.
    void processAudio(uint32_t uStartPos, const float* pfLeft, const float* pfRight, int iCount);
    // The sample level the detector takes for full scale (1 unless set): its onset thresholds are
    // relative to it, so a quietly mastered track is heard as if at full scale. Set between blocks.
    void setFullScale(float fLevel) { m_fFullScale = fLevel; }

    int storeBeatEvent(int iRow, uint32_t uPos);
    int getNextBeatEvent(int iRow, uint32_t* puPos) const;
    int getPrevBeatEvent(int iRow, uint32_t* puPos) const;
    float getBeatEvent(int iRow, int iIndex) const;
    float getBeatPhase(uint32_t uPos, float fBpm);
    bool fetchBeatFlash();

    // Onsets dropped because a row could not grow. The refresh pass must not log: the
    // owner calls reportDroppedEvents from another thread.
    uint32_t getDroppedEventCount() const { return m_droppedEvents.getCount(); }
    uint32_t reportDroppedEvents() { return m_droppedEvents.report("Beat detector"); }

    uint32_t getSampleRate() const { return m_uSampleRate; }
    int getEventCapacity(int iRow) const { return m_aiEventCapacity[iRow]; }

    // Read by the deck: the latest and the best tempo estimate since the last reset, with
    // their quality (0 to 0.99), and the number of events in each row.
    float m_fCurrentBPM = 0.0f;
    float m_fCurrentQuality = 0.0f;
    float m_fBestBPM = 0.0f;
    float m_fBestQuality = 0.0f;
    int m_aiEventCount[c_iRows] = {0, 0};

    // Coefficients, public for inspection; set by init.
    float m_fLowCoef = 0.0f;
    float m_fHighCoef = 0.0f;
    float m_fLowDamp = 0.0f;
    float m_fHighDamp = 0.0f;
    float m_fLowEnvDecay = 0.0f;
    float m_fHighEnvDecay = 0.0f;
    float m_fLowPeakDecay = 0.0f;
    float m_fHighPeakDecay = 0.0f;
    float m_fSmoothCoef = 0.0f;
    float m_fLowMinGap = 0.0f;
    float m_fHighMinGap = 0.0f;

private:
    struct Chain
    {
        bool m_bInBeat = false;
        float m_fBand1 = 0.0f;
        float m_fLow1 = 0.0f;
        float m_fBand2 = 0.0f;
        float m_fLow2 = 0.0f;
        float m_fEnv = 0.0f;
        float m_fSmooth = 0.0f;
        float m_fPeak = 0.0f;
        float m_fCounter = 0.0f;
    };

    struct Row
    {
        uint32_t* m_puPos = nullptr;
        uint32_t m_uLength = 0;
    };

    struct ChainParams
    {
        float fCoef, fDamp, fEnvDecay, fPeakDecay, fMinGap, fPeakFloor, fMaxGapFactor;
    };

    void runChain(Chain& chain, const ChainParams& params, int iRow, float x, uint32_t uPos);
    void doBeatEvent(int iRow, uint32_t uPos);
    bool resizeRow(int iRow, uint32_t uLength);
    void updateEstimate();

    uint32_t m_uSampleRate = 0;
    float m_fFullScale = 1.0f;
    uint32_t m_auIntervals[c_iRows][c_iHistory] = {};
    uint32_t m_uAccumInterval = 0;
    uint8_t m_bBeatFlash = 0;
    Chain m_aChains[c_iRows];
    int m_aiEventCapacity[c_iRows] = {0, 0};
    Row m_aEvents[c_iRows];
    float m_fPhaseScore = 0.0f;
    uint32_t m_uPhaseRefPos = 0;
    int m_iPhaseLastIndex = -1;
    AudioFaultCounter m_droppedEvents;
};
