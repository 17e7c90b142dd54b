#pragma once

#include "engine/fx/EQSection.h"

#include <array>

namespace engine::fx
{

// EQ mode "Xone:92": low shelf, low-mid peak, high-mid peak, high shelf. The
// mixer writes the port fields, calls endInit after a clear, and per frame
// writes the inputs, calls processAudio and reads the outputs. Audio thread.
class XoneEQ
{
public:
    XoneEQ();

    // Port fields, in the record's order.
    float m_fSampleRate = 0.0f;
    float m_fInputLeft = 0.0f;
    float m_fLowKnob = 0.0f;
    float m_fLowOn = 0.0f;
    float m_fLowMidKnob = 0.0f;
    float m_fLowMidOn = 0.0f;
    float m_fHighMidKnob = 0.0f;
    float m_fHighMidOn = 0.0f;
    float m_fHighKnob = 0.0f;
    float m_fHighOn = 0.0f;
    float m_fOutputLeft = 0.0f;
    float m_fInputRight = 0.0f;
    float m_fOutputRight = 0.0f;

    // Back to the cleared record (every value 0), as before a new set-up.
    void clear() { *this = XoneEQ(); }
    void endInit();
    void processAudio();

    // Band updates: glide the band to knob k over 100 ms.
    void updateLow(float k);
    void updateLowMid(float k);
    void updateHighMid(float k);
    void updateHigh(float k);

private:
    std::array<EQSection*, 4> chain() { return {&m_Low, &m_LowMid, &m_HighMid, &m_High}; }
    void setLowTargets(float k);
    void setLowMidTargets(float k);
    void setHighMidTargets(float k);
    void setHighTargets(float k);

    float m_fTakenKnob[4] = {};
    EQSection m_Low;
    EQSection m_LowMid;
    EQSection m_HighMid;
    EQSection m_High;
};

} // namespace engine::fx
