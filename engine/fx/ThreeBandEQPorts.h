#pragma once

#include "engine/fx/EQSection.h"

namespace engine::fx
{

// Port fields of the three-band models ("P600", "NUO4") in the record's order,
// written by the mixer as it writes the "Xone:92" record; after them the low
// knob, which only endInit reads.
struct ThreeBandEQPorts
{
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
    float m_fLowKnob = 0.0f;

protected:
    // At set-up a band whose on-flag is set takes its knob; the others keep the
    // knob they last took.
    void takeKnobs()
    {
        if (EQLaws::isOn(m_fLowOn))
            m_fTakenKnob[0] = m_fLowKnob;
        if (EQLaws::isOn(m_fMidOn))
            m_fTakenKnob[1] = m_fMidKnob;
        if (EQLaws::isOn(m_fHighOn))
            m_fTakenKnob[2] = m_fHighKnob;
    }

    float m_fTakenKnob[3] = {};
};

} // namespace engine::fx
