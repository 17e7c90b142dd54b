/*
 * Maps four band knobs to the targets of four filter sections that run as one chain. endInit sets
 * the targets directly and prepares the chain, and processAudio runs it from the input to the
 * output port fields. Each update method starts its section's ramp first and then sets the new
 * targets.
 */
#include "engine/fx/XoneEQ.h"

namespace engine::fx
{

XoneEQ::XoneEQ()
    : m_Low(EQSection::eLowShelf), m_LowMid(EQSection::ePeak), m_HighMid(EQSection::ePeak),
      m_High(EQSection::eHighShelf)
{
}

// The knob is used linearly in this model.
void XoneEQ::setLowTargets(float k)
{
    m_Low.setTargets(EQLaws::gainDb(6.02053f, 1.999f, k, 0.001f), 150.0f * k + 50.0f, 1.0f);
}

void XoneEQ::setLowMidTargets(float k)
{
    m_LowMid.setTargets(EQLaws::gainDb(6.02053f, 1.982f, k, 0.018f), 350.0f, 2.4f - 1.6f * k);
}

void XoneEQ::setHighMidTargets(float k)
{
    m_HighMid.setTargets(EQLaws::gainDb(6.02053f, 1.982f, k, 0.018f), 1850.0f, 2.4f - 1.6f * k);
}

void XoneEQ::setHighTargets(float k)
{
    // The frequency falls as the knob opens, from 10000 at 0 to 2000 at 1, while the low shelf's
    // rises from 50 to 200.
    m_High.setTargets(EQLaws::gainDb(6.02053f, 1.998f, k, 0.002f), 10000.0f - 8000.0f * k, 1.0f);
}

void XoneEQ::endInit()
{
    // A band whose flag is clear keeps the knob taken by an earlier endInit, or 0 after clear(),
    // and still gets its targets from that value below.
    if (EQLaws::isOn(m_fLowOn))
        m_fTakenKnob[0] = m_fLowKnob;
    if (EQLaws::isOn(m_fLowMidOn))
        m_fTakenKnob[1] = m_fLowMidKnob;
    if (EQLaws::isOn(m_fHighMidOn))
        m_fTakenKnob[2] = m_fHighMidKnob;
    if (EQLaws::isOn(m_fHighOn))
        m_fTakenKnob[3] = m_fHighKnob;
    setLowTargets(m_fTakenKnob[0]);
    setLowMidTargets(m_fTakenKnob[1]);
    setHighMidTargets(m_fTakenKnob[2]);
    setHighTargets(m_fTakenKnob[3]);
    EQChain::endInit(chain(), m_fSampleRate, m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void XoneEQ::processAudio()
{
    EQChain::process(chain(), m_fInputLeft, m_fInputRight, m_fOutputLeft, m_fOutputRight);
}

void XoneEQ::updateLow(float k)
{
    m_Low.startRamp();
    setLowTargets(k);
}

void XoneEQ::updateLowMid(float k)
{
    m_LowMid.startRamp();
    setLowMidTargets(k);
}

void XoneEQ::updateHighMid(float k)
{
    m_HighMid.startRamp();
    setHighMidTargets(k);
}

void XoneEQ::updateHigh(float k)
{
    m_High.startRamp();
    setHighTargets(k);
}

} // namespace engine::fx
