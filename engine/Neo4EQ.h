#pragma once

#include "engine/EQSection.h"

// EQ mode "NUO4": low shelf, two identical mid peaks in series, high shelf;
// knobs are squared. Same record form as XoneEQ. Audio thread.
class Neo4EQ
{
public:
    Neo4EQ();

    // Port fields, in the record's order.
    float m_fSampleRate = 0.0f;
    float m_fInputLeft = 0.0f;
    float m_fLowOn = 0.0f;
    float m_fMidKnob = 0.0f;
    float m_fMidOn = 0.0f;
    float m_fHighKnob = 0.0f;
    float m_fHighOn = 0.0f;
    float m_fOutputLeft = 0.0f;
    float m_fInputRight = 0.0f;
    float m_fOutputRight = 0.0f;
    // Read only by endInit.
    float m_fLowKnob = 0.0f;

    void clear() { *this = Neo4EQ(); }
    void endInit();
    void processAudio();

    void updateLow(float k);
    void updateMid(float k);
    void updateHigh(float k);

private:
    void setLowTargets(float k);
    void setMidTargets(float k);
    void setHighTargets(float k);

    float m_fTakenKnob[3] = {};
    EQSection m_Low;
    EQSection m_MidA;
    EQSection m_MidB;
    EQSection m_High;
};
