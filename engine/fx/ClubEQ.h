#pragma once

#include "engine/fx/EQSection.h"
#include "engine/fx/ThreeBandEQPorts.h"

#include <array>

namespace engine::fx
{

// EQ mode "P600": the low and the high knob each drive a peak and a shelf at a
// fixed frequency, the mid knob one peak; knobs are squared. Same record form
// as XoneEQ. Audio thread.
class ClubEQ : public ThreeBandEQPorts
{
public:
    ClubEQ();

    void clear() { *this = ClubEQ(); }
    void endInit();
    void processAudio();

    void updateLow(float k);
    void updateMid(float k);
    void updateHigh(float k);

private:
    std::array<EQSection*, 5> chain() { return {&m_LowPeak, &m_LowShelf, &m_Mid, &m_HighPeak, &m_HighShelf}; }
    void setLowTargets(float k);
    void setMidTargets(float k);
    void setHighTargets(float k);

    EQSection m_LowPeak;
    EQSection m_LowShelf;
    EQSection m_Mid;
    EQSection m_HighPeak;
    EQSection m_HighShelf;
};

} // namespace engine::fx
