/*
 * Turns three knob values into targets for a chain of four filter sections and runs the stereo
 * input through them. endInit takes the knobs first and then sets the targets directly, while the
 * update methods call startRamp on their sections before setting new ones.
 */
#include "engine/fx/Neo4EQ.h"

namespace engine::fx
{

Neo4EQ::Neo4EQ()
    : m_Low(EQSection::eLowShelf), m_MidA(EQSection::ePeak), m_MidB(EQSection::ePeak),
      m_High(EQSection::eHighShelf)
{
}

void Neo4EQ::setLowTargets(float k)
{
    // With k from 0 to 1 the second target runs from 60 to 180; k = 0.5 gives v = 0.25 and 90.
    const float v = k * k;
    m_Low.setTargets(EQLaws::gainDb(6.02053f, 4.0f, v, 0.001f), 120.0f * v + 60.0f, 0.6f * v + 1.2f);
}

// Each mid section carries half the band's decibels.
void Neo4EQ::setMidTargets(float k)
{
    const float v = k * k;
    const float gain = EQLaws::gainDb(3.010265f, 3.5f, v, 0.015f);
    m_MidA.setTargets(gain, 1200.0f, 2.4f * v + 3.2f);
    m_MidB.setTargets(gain, 1200.0f, 2.4f * v + 3.2f);
}

void Neo4EQ::setHighTargets(float k)
{
    // The second target falls as the knob rises, from 18000 at 0 to 4000 at 1.
    const float v = k * k;
    m_High.setTargets(EQLaws::gainDb(6.02053f, 3.6f, v, 0.003f), 18000.0f - 14000.0f * v, 2.4f - 0.6f * v);
}

void Neo4EQ::endInit()
{
    takeKnobs();
    setLowTargets(m_fTakenKnob[0]);
    setMidTargets(m_fTakenKnob[1]);
    setHighTargets(m_fTakenKnob[2]);
    EQChain::endInit(chain(), m_fSampleRate, m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void Neo4EQ::processAudio()
{
    EQChain::process(chain(), m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void Neo4EQ::updateLow(float k)
{
    m_Low.startRamp();
    setLowTargets(k);
}

void Neo4EQ::updateMid(float k)
{
    m_MidA.startRamp();
    m_MidB.startRamp();
    setMidTargets(k);
}

void Neo4EQ::updateHigh(float k)
{
    m_High.startRamp();
    setHighTargets(k);
}

} // namespace engine::fx
