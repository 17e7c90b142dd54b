/*
 * Keeps a local count of MIDI clocks and steers its speed toward clocks received from outside.
 * doAudioDoTheClocks adds the clocks elapsed locally to the phase error and smoothClock takes off
 * one for a clock received, so the error tells how far the local count is ahead. From it
 * smoothClock corrects m_clockIncrement, the clocks per sample used by the next run. The position
 * is held as whole clocks plus a fraction, with m_clockTotal as their sum.
 */
#include "ab/src/PulsaroClock.h"

#include <cmath>

namespace QV::AB
{

// A tempo of B beats per minute is B × 0.4 clocks per second (24 clocks per beat over 60 s).

void PulsaroClock::setBPM(float tempo)
{
    m_bpm = tempo;
    m_clockChanged = true;
    setIncrements(m_secondsPerSample * tempo * 0.4f);
}

void PulsaroClock::onSampleRateChange(float rate)
{
    m_clockChanged = true;
    m_secondsPerSample = 1.0f / rate;
    setIncrements((1.0f / rate) * m_bpm * 0.4f);
}

void PulsaroClock::initClockInc(float secondsPerSample, float tempo)
{
    m_clockChanged = true;
    setIncrements(tempo * secondsPerSample * 0.4f);
}

void PulsaroClock::setExternalSync(bool on)
{
    m_externalSync = on;
    if (on)
        initExternalSync();
}

void PulsaroClock::initExternalSync()
{
    m_phaseError = 0.0f;
    m_previousPhaseError = 0.0f;
    m_clockFraction = 1.0f;
    m_clockTotal = 1.0f + m_clockCount;
}

void PulsaroClock::start()
{
    m_running = true;
    m_startFlag = true;
    // A lead of more than 4 clocks is discarded; otherwise the error goes into the fraction, so
    // the count starts with the offset already measured.
    if (m_phaseError > 4.0f)
        m_phaseError = m_previousPhaseError = 0.0f;
    m_clockFraction = 1.0f + m_phaseError;
    m_clockTotal = m_clockFraction + m_clockCount;
}

void PulsaroClock::sendStarts(bool a, bool, bool c)
{
    if (m_running)
        return;
    m_running = true;
    m_startFlag = a;
    if (!m_externalSync)
        return;
    if (m_phaseError > 4.0f)
        m_phaseError = m_previousPhaseError = 0.0f;
    if (c)
    {
        m_clockFraction = 1.0f + m_phaseError;
        m_clockTotal = m_clockFraction + m_clockCount;
    }
}

void PulsaroClock::sendStops()
{
    if (!m_running)
        return;
    m_running = false;
    m_startFlag = false;
}

void PulsaroClock::sendLocate(float clock)
{
    m_clockFraction = 1.0f;
    m_clockCount = clock - 1.0f;
    m_clockTotal = m_clockTotalAtBufferStart = clock;
}

bool PulsaroClock::sendClocks(bool advance)
{
    if (advance)
    {
        m_clockCount += 1.0f;
        m_clockTotal = m_clockCount + m_clockFraction;
    }
    return m_running;
}

void PulsaroClock::doAudioDoTheClocks(unsigned int samples)
{
    const auto a = static_cast<float>(static_cast<double>(m_clockIncrement) * samples);
    // Accumulates while stopped too, so the loop can settle on the incoming tempo before a start.
    m_phaseError += a;
    if (!m_running)
        return;
    m_clockFraction += a;
    while (m_clockFraction >= 1.0f)
    {
        m_clockCount += 1.0f;
        m_clockFraction -= 1.0f;
    }
    m_clockTotal = m_clockCount + m_clockFraction;
}

void PulsaroClock::smoothClock()
{
    const float e = m_phaseError;
    if (e > 24.0f)
    {
        // More than a beat ahead: keep only the distance to the nearest whole clock.
        m_phaseError = e - std::trunc(e + 0.5f);
        return;
    }
    // A constant error e settles the gain at |e| / 24: 1 clock tends to about 0.04, and 12 clocks
    // tend to the cap.
    float g = 0.97f * m_loopGain + 0.025f * (0.05f * std::fabs(e));
    if (g > 0.5f)
        g = 0.5f;
    m_loopGain = g;
    // With the error unchanged since the last clock, the bracket comes to e × g / 2, so being
    // ahead lowers the increment and being behind raises it.
    m_clockIncrement += -2.0f * g * m_smoothedIncrement * (e + (g / 2.0f - 1.0f) * m_previousPhaseError);
    // Between 5 and 500 beats per minute.
    const float lower = 2.0f * m_secondsPerSample;
    const float upper = 200.0f * m_secondsPerSample;
    // The negated comparison also sends a NaN increment to the lower limit.
    if (!(m_clockIncrement > lower))
        m_clockIncrement = lower;
    else if (m_clockIncrement > upper)
        m_clockIncrement = upper;
    m_previousPhaseError = e;
    m_phaseError = e - 1.0f;
    m_clockChanged = true;
    m_smoothedIncrement = 0.985f * m_smoothedIncrement + 0.015f * m_clockIncrement;
    m_bpm = 2.5f * m_smoothedIncrement / m_secondsPerSample;
}

} // namespace QV::AB
