// The mixer's own "Classic" equaliser of one channel: two cascaded state-variable splits
// per side whose low, band and high parts are weighted by three ramped gains.
#pragma once

namespace engine::mixer
{

// Audio thread; plain state, no allocation.
class ClassicEQ
{
public:
    enum eBand
    {
        eLow = 0,
        eMid = 1,
        eHigh = 2
    };

    // Split coefficients for the rate; gains and states stay.
    void setRate(float fRate);
    // Gain of a band value in [0, 1]: -12 dB at 0, 0 dB at 0.5, +6 dB at 1; the mid band's
    // gain is held doubled because the split rebuilds its input as high + 2 band + low.
    static float bandGain(float fValue, eBand band);

    void setActive(bool bActive);
    void setKill(eBand band, bool bKill);
    // Stores the band's gain; a killed band keeps ramping toward 0 until it is released.
    void setBandGain(eBand band, float fGain);

    void process(float& left, float& right);

    float getCurrentGain(eBand band) const { return m_afGain[band]; }

private:
    static constexpr float c_afFlat[3] = {1.0f, 2.0f, 1.0f};

    void restartRamp();
    float stage(float x, float& band, float& low, float k) const;

    float m_afState[8] = {};
    bool m_bActive = true;
    float m_afGain[3] = {1.0f, 2.0f, 1.0f};
    float m_afIncrement[3] = {};
    float m_afTarget[3] = {1.0f, 2.0f, 1.0f};
    int m_iRamp = 0;
    float m_afBandGain[3] = {1.0f, 2.0f, 1.0f};
    bool m_abKill[3] = {};
    float m_fK1 = 0.0f;
    float m_fK2 = 0.0f;
};

} // namespace engine::mixer
