// Phase-locked loop on the 1200 Hz quadrature carrier of a timecode record, with one
// amplitude slicer per channel turning each half cycle into a bit.
#pragma once

#include <cstdint>

// Called from the audio thread of its position producer, sample by sample; staticInit
// and staticDeinit run on the main thread before and after any audio.
class Pll
{
public:
    static constexpr int c_iSinSteps = 256; // phase unit: 1/256 of a cycle

    // The slots of one channel that its slicer reads and writes (levels in the
    // slicer's own units, time in milliseconds).
    struct Channel
    {
        float m_fAccumulator = 0.0f;
        float m_fMeasured = 0.0f;
        float m_fLevel = 0.0f;
        float m_fLowThreshold = 0.0f;
        float m_fHighThreshold = 0.0f;
        float m_fLowFactor = 0.0f;
        float m_fHighFactor = 0.0f;
    };

    class Bitstream
    {
    public:
        Bitstream(bool bInvert, Channel& channel) : m_bInvert(bInvert), m_channel(channel) {}

        void setDecisionL(float f) { m_channel.m_fLowFactor = f; }
        void setDecisionH(float f) { m_channel.m_fHighFactor = f; }
        void setSampleRate(float fRate);
        void resume();

        // One sample: u is the oscillator signal whose zero crossings end a half cycle,
        // fSmoothFreq the loop's smoothed frequency in Hz, fLevelCoef the level
        // smoother. Returns the bit of a half cycle that has just ended, else -1.
        int process(float u, float fFast, float fSlow, float fSmoothFreq, float fLevelCoef);

    private:
        float m_fSamplePeriodMs = 0.0f;
        bool m_bSign = false;
        int32_t m_iCount = 0;
        float m_fRecipDuration = 0.0f;
        float m_fPrevAccumulator = 0.0f;
        bool m_bPrevBit = false;
        bool m_bInvert;
        Channel& m_channel;
    };

    static void staticInit();
    static void staticDeinit();

    Pll();
    virtual ~Pll() = default;
    Pll(const Pll&) = delete;
    Pll& operator=(const Pll&) = delete;

    void setSampleRate(float fRate);
    void init();
    void resume();
    void suspend() {}

    void setPllSmooth(float s);
    void setLockThreshold(float t);
    void setAmpCompThreshold(float a);
    void setAmpCompCutoff(float c);
    void setPllCutoff(float k);
    void setDynamicCutoffMin(float m);
    void setDynamicCutoffMax(float x);
    void setDynamicCutoffResponse(float r);

    float getDynamicCutoffOut() const { return m_fDynGain; }
    float getRealLockThreshold() const { return m_fRealLockThreshold; }
    float getSmoothedFrequency() const { return m_fSmoothFreq; }
    float getOscillatorFrequency() const { return m_fOscFreq; }
    float getLockDetector() const { return m_fLockDet; }
    float getAmpThreshold() const { return m_fAmpThreshold; }
    float getAmpThresholdSquare() const { return m_fAmpThreshold2; }
    float getAmpGateLevel() const { return m_fAmpThreshold11; }

    // Stores a bit in the channel's one-deep mailbox; a newer bit replaces one that was
    // not fetched yet.
    virtual void onBit(int iChannel, int iBit);
    bool fetchBit(int iChannel, int& iBit);

    // Gained samples of channel 0 and 1; returns the amplitude gate (1 or 0).
    int processSample(float a, float b);

    static float* s_pSinStep;
    static float* s_pSinSlope;

private:
    float coefficient(float fHz) const;
    static float sinAt(float fPhase);

    float m_fSamplePeriodMs = 0.0f;
    float m_fAngularFactor = 0.0f;
    float m_fPhaseFactor = 0.0f;
    float m_fSampleRate = 44100.0f;

    float m_fHighPassCoef = 0.0f;
    float m_fLevelCoef = 0.0f;
    float m_fLockCoef = 0.0f;
    float m_fAmpCoef = 0.0f;
    float m_fSmoothCoef = 0.0f;
    float m_fResponseCoef = 0.0f;
    float m_fResponseHz = 0.0f;
    float m_fSmoothHz = 0.0f;
    float m_fAmpCutoffHz = 0.0f;

    float m_fLoopGain = 1778.28f;
    float m_fIntegralFactor = 0.35481f;
    float m_fBaseFreq = 0.0f;
    float m_fDynMin = 0.031623f;
    float m_fDynMaxFactor = 0.00066138f;
    float m_fRealLockThreshold = 0.0f;
    float m_fAmpThreshold = 0.0f;
    float m_fAmpThreshold2 = 0.0f;
    float m_fAmpThreshold11 = 0.0f;

    float m_fHp0 = 0.0f;
    float m_fHp1 = 0.0f;
    float m_fPower = 0.0f;
    float m_fPhase = 0.0f;
    float m_fOscFreq = 0.0f;
    float m_fIntegrator = 0.0f;
    float m_fLockDet = 0.0f;
    float m_fDynGain = 0.0f;
    float m_fSmoothFreq = 0.0f;
    float m_fSmoothAbs = 0.0f;

    Channel m_aChannel[2];
    Bitstream m_bitstream0;
    Bitstream m_bitstream1;

    uint8_t m_abReady[2] = {0, 0};
    int32_t m_aiBit[2] = {0, 0};
};
