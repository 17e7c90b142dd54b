#pragma once

#include "engine/fx/EQSection.h"
#include "engine/fx/ThreeBandEQPorts.h"

#include <array>

namespace engine::fx
{

// EQ mode "NUO4": low shelf, two identical mid peaks in series, high shelf;
// knobs are squared. Same record form as XoneEQ. Audio thread.
class Neo4EQ : public ThreeBandEQPorts
{
public:
    Neo4EQ();

    void clear() { *this = Neo4EQ(); }
    void endInit();
    void processAudio();

    void updateLow(float k);
    void updateMid(float k);
    void updateHigh(float k);

private:
    std::array<EQSection*, 4> chain() { return {&m_Low, &m_MidA, &m_MidB, &m_High}; }
    void setLowTargets(float k);
    void setMidTargets(float k);
    void setHighTargets(float k);

    EQSection m_Low;
    EQSection m_MidA;
    EQSection m_MidB;
    EQSection m_High;
};

} // namespace engine::fx
