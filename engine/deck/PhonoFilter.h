// The deck's phono emphasis: pre-emphasis on the source before the speed change, de-emphasis on the
// output after it. The two are exact inverses (zeros at 50 Hz and 2,120 Hz, poles at 10 Hz and
// 500 Hz, and the reverse), so at normal speed the sound is unchanged and at any other speed the
// curve moves with the record. Each curve is placed for the rate it runs at: the pre-emphasis for
// the source's, the de-emphasis for the output's, so that a track of another rate than the
// output's comes out at its own level. Audio thread, in place, no allocation.
#pragma once

namespace engine::deck
{

class PhonoFilter
{
public:
    PhonoFilter();
    // Both curves for the rate, state cleared.
    void init(float rate);
    // The pre-emphasis for the source's rate; the state runs on. Nothing when the rate is the one set.
    void setSourceRate(float rate);
    void reset();
    void processPreemphasis(float* left, float* right, unsigned frames);
    void processDeemphasis(float* left, float* right, unsigned frames);

    float getA2120() const { return m_a2120; }

private:
    float m_rate = 44100.0f;
    float m_w10 = 0.0f;
    float m_w50 = 0.0f;
    float m_w500 = 0.0f;
    float m_w2120 = 0.0f;
    float m_a10 = 0.0f;
    float m_a50 = 0.0f;
    float m_a500 = 0.0f;
    float m_a2120 = 0.0f;
    // The pre-emphasis coefficients, for the source's rate.
    float m_sourceRate = 44100.0f;
    float m_preA10 = 0.0f;
    float m_preA50 = 0.0f;
    float m_preA500 = 0.0f;
    float m_preA2120 = 0.0f;
    float m_preL1 = 0.0f, m_preL2 = 0.0f, m_preR1 = 0.0f, m_preR2 = 0.0f;
    float m_deL1 = 0.0f, m_deL2 = 0.0f, m_deR1 = 0.0f, m_deR2 = 0.0f;
};

} // namespace engine::deck
