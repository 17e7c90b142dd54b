// Speed and absolute position of a timecode control record, block by block: channel
// gains, the search over the four ways the cables can be wired, the carrier loop, the
// bit decoder and needle-lift detection.
#pragma once

#include "analysis/BitDecoder.h"
#include "analysis/Pll.h"

#include <cstdint>

enum pp_state : int32_t
{
    pp_state_off = 1,
    pp_state_calibrating_wait = 2, // read like calibrating; the producer never sets it
    pp_state_calibrating = 3,
    pp_state_locked = 4,
    pp_state_on = 6, // waiting for bits
};

// Fed from one audio thread; its owner reads state and events on the same thread.
// staticInit and staticDeinit run on the main thread around all audio.
class PositionProducer
{
public:
    static constexpr uint32_t c_uCalibrationBits = 600;
    static constexpr int32_t c_iCalibrationFailures = 180;
    // Bits each wiring trial lets the loop lock from cold before its failures count.
    static constexpr uint32_t c_uSettleBits = 300;

    static void staticInit();
    static void staticDeinit();

    PositionProducer();
    virtual ~PositionProducer() = default;
    PositionProducer(const PositionProducer&) = delete;
    PositionProducer& operator=(const PositionProducer&) = delete;

    void init(unsigned uSampleRate);

    void set_state_on(bool bKeepWiring);
    void set_state_off() { m_state = pp_state_off; }
    void set_state(pp_state state) { m_state = state; }
    pp_state get_state() const { return m_state; }

    void setDefaultLevels();
    void setPllDefaults();
    void setPllSmooth(float f);
    void setPllLockThreshold(float f);
    void setPllAmpCompThreshold(float f);
    void setPllSkiplessPlayMode(bool bOn);

    void setPositionErrorCorrection(float x);
    float getPositionErrorCorrection() const;

    int32_t get_cur_fix() const { return m_iFix; }
    void set_fix_params(int32_t iFix);
    bool getCalibrationFixPhase() const { return m_iInvert != 0; }
    bool getCalibrationLRSwap() const { return m_iSwap != 0; }

    float getQuality() const;
    void resetQualityStatistic() { m_decoder.resetQualityStatistic(); }
    float getGainAdjust(int iChannel) const;

    bool isSignalPresent() const { return m_bSignalPresent; }
    // True once after the signal was lost; clears the event.
    bool fetchNeedleLiftedEvent();

    float getSpeed() const { return m_fSpeed; }
    const BitDecoder& getDecoder() const { return m_decoder; }
    const Pll& getPll() const { return m_pll; }

    // apBuffers: channel 0 then channel 1; with the swapped wiring the two pointers are
    // exchanged in the caller's array. Position in milliseconds of code at the block's
    // start, or -1.0; speed is the block's mean (negative backward).
    // Virtual so that an owner can be tested against scripted blocks.
    virtual void process(float* apBuffers[2], int iCount, double& dPosition, double& dSpeed);

protected:
    float m_fSampleRate = 44100.0f;
    float m_fSamplesPerBit = 0.0f;
    pp_state m_state = pp_state_on;

private:
    float m_fGain0 = 1.0f;
    float m_fGain1 = 1.0f;
    float m_fPeak0 = 0.0f;
    float m_fPeak1 = 0.0f;
    float m_fSpeed = 0.0f;
    BitDecoder m_decoder;
    int32_t m_iLastBit0 = 0;
    int32_t m_iLastBit1 = 0;
    int32_t m_iFix = 0;
    int32_t m_iSwap = 0;
    int32_t m_iInvert = 0;
    bool m_bTrialSettling = true;
    bool m_bInitialised = false;
    Pll m_pll;
    float m_fPllSmooth = 0.75f;
    float m_fPllLockThreshold = 0.33f;
    float m_fPllAmpThreshold = 0.0f;
    bool m_bSkiplessPlayMode = false;
    bool m_bSignalPresent = true;
    bool m_bNeedleLifted = false;
    float m_fEnvelope = 0.0f;
    float m_fCorrelation = 0.0f;
    int32_t m_iDropCountdown = 0;
    uint32_t m_uDropTime = 0;
    float m_fRememberedLevel = 0.0f;
    int32_t m_iQuietCounter = 0;
    int32_t m_iDetectionState = 0;
    bool m_bPositionValid = false;
    int32_t m_iPositionIndex = 0;
};
