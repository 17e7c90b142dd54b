#include "engine/fx/ClubEQ.h"

namespace engine::fx
{

ClubEQ::ClubEQ()
    : m_LowPeak(EQSection::ePeak), m_LowShelf(EQSection::eLowShelf), m_Mid(EQSection::ePeak),
      m_HighPeak(EQSection::ePeak), m_HighShelf(EQSection::eHighShelf)
{
}

// 2.4·v + 2.4 is the peak's bandwidth and the shelf's slope at once; each of the
// two sections of a band carries two thirds of its decibels.
void ClubEQ::setLowTargets(float k)
{
    const float v = k * k;
    const float gain = EQLaws::gainDb(4.0136886f, 4.0f, v, 0.015f);
    m_LowPeak.setTargets(gain, 64.0f, 2.4f * v + 2.4f);
    m_LowShelf.setTargets(gain, 64.0f, 2.4f * v + 2.4f);
}

void ClubEQ::setMidTargets(float k)
{
    const float v = k * k;
    m_Mid.setTargets(EQLaws::gainDb(6.02053f, 4.0f, v, 0.015f), 1000.0f, 2.4f * v + 2.4f);
}

void ClubEQ::setHighTargets(float k)
{
    const float v = k * k;
    const float gain = EQLaws::gainDb(4.0136886f, 4.0f, v, 0.015f);
    m_HighPeak.setTargets(gain, 12750.0f, 2.4f * v + 2.4f);
    m_HighShelf.setTargets(gain, 12750.0f, 2.4f * v + 2.4f);
}

void ClubEQ::endInit()
{
    takeKnobs();
    setLowTargets(m_fTakenKnob[0]);
    setMidTargets(m_fTakenKnob[1]);
    setHighTargets(m_fTakenKnob[2]);
    EQChain::endInit(chain(), m_fSampleRate, m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void ClubEQ::processAudio()
{
    EQChain::process(chain(), m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void ClubEQ::updateLow(float k)
{
    m_LowPeak.startRamp();
    m_LowShelf.startRamp();
    setLowTargets(k);
}

void ClubEQ::updateMid(float k)
{
    m_Mid.startRamp();
    setMidTargets(k);
}

void ClubEQ::updateHigh(float k)
{
    m_HighPeak.startRamp();
    m_HighShelf.startRamp();
    setHighTargets(k);
}

} // namespace engine::fx
