#pragma once

#include <span>

namespace engine::fx
{

// One band of the outside-mixer EQ models: a biquad (peak, low shelf or high
// shelf) whose gain, frequency and width glide over 100 ms to their targets.
// Coefficients are recomputed only while the glide moves. Audio thread.
class EQSection
{
public:
    enum eType
    {
        ePeak,
        eLowShelf,
        eHighShelf
    };

    explicit EQSection(eType type = ePeak) : m_eType(type) {}

    // Width is the peak's bandwidth in octaves or the shelf's slope.
    void setTargets(float gainDb, float frequency, float width);
    // Start a glide from the current sound to the targets (the mixer's band update).
    void startRamp();
    // Set-up after the sample rate is written: limits, first glide step, coefficients.
    void endInit(float sampleRate);
    void advanceRamp();
    // One sample of one channel (0 left, 1 right).
    float process(int channel, float x);

    float currentGainDb() const { return m_Gain.m_fCurrent; }
    float currentFrequency() const { return m_Freq.m_fCurrent; }

private:
    struct Param
    {
        float m_fStart = 0.0f;
        float m_fTarget = 0.0f;
        float m_fCurrent = 0.0f;
    };

    void updateCurrent();
    void updateCoefficients();

    eType m_eType;
    float m_fPosition = 0.0f;
    float m_fPrevPosition = 0.0f;
    float m_fIncrement = 0.0f;
    Param m_Gain;
    Param m_Freq;
    Param m_Width;
    float m_fMinFreq = 0.0f;
    float m_fMaxFreq = 0.0f;
    float m_fRadPerHz = 0.0f;
    float m_fB0 = 0.0f, m_fB1 = 0.0f, m_fB2 = 0.0f, m_fC1 = 0.0f, m_fC2 = 0.0f;
    float m_fState[2][4] = {}; // per channel x1, x2, y1, y2
};

namespace EQLaws
{
// Gain in dB of a law factor·log2(scale·(k + offset)).
float gainDb(float factor, float scale, float k, float offset);
// An on-flag counts when its integer part is nonzero.
inline bool isOn(float flag)
{
    return flag >= 1.0f || flag <= -1.0f;
}
} // namespace EQLaws

// The sections of one EQ model in series. Audio thread.
namespace EQChain
{
// Set-up after a clear: every section's endInit, then one frame through the chain.
void endInit(std::span<EQSection* const> chain, float sampleRate, float inLeft, float inRight, float& outLeft,
             float& outRight);
// One frame: every glide advances (last section first), then both channels run
// through the chain, the right one first.
void process(std::span<EQSection* const> chain, float inLeft, float inRight, float& outLeft, float& outRight);
} // namespace EQChain

} // namespace engine::fx
