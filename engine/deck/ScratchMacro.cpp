/*
 * Turns elapsed milliseconds into a speed by stepping through numbered phases, each with its own
 * length. start loads the parameters and sets the time to zero; process then advances the time
 * within the phase, and a negative time marks the macro inactive. advance moves on to the next
 * phase, and endCycle decides whether patterns 1 and 2 repeat. A phase number that a pattern does
 * not have ends it on the next step.
 */
#include "engine/deck/ScratchMacro.h"

#include <algorithm>

namespace engine::deck
{

void ScratchMacro::start(int pattern, int amplitude, float baseSpeed, float rampTime, float bpm, int sixteenths,
                         int repeats)
{
    m_pattern = pattern;
    m_amplitude = amplitude;
    m_baseSpeed = baseSpeed;
    m_rampTime = rampTime;
    m_bpm = bpm;
    m_sixteenths = sixteenths;
    m_repeats = repeats;
    m_repeatsLeft = repeats;
    m_phase = 0;
    m_time = 0.0f;
    m_released = false;
}

float ScratchMacro::sixteenthsMs() const
{
    // Four sixteenths at 120 bpm give 4 * 60000 / 480 = 500 ms. Without a positive tempo the
    // length is zero, which avoids the division.
    return m_bpm > 0.0f ? static_cast<float>(m_sixteenths) * 60000.0f / (4.0f * m_bpm) : 0.0f;
}

bool ScratchMacro::advance(float dt, float length)
{
    m_time += dt;
    if (m_time < length)
        return false;
    // The overrun is carried into the next phase: 105 ms in a 100 ms phase leaves 5 ms, so step
    // size does not stretch the pattern.
    m_time -= length;
    ++m_phase;
    return true;
}

// The step that crosses the end of a phase: the value before the step and the next phase's value,
// weighted by the time after the step.
float ScratchMacro::blend(float before, float next, float length, float dt) const
{
    if (dt <= 0.0f)
        return next;
    const float past = m_time;
    return (before * past + next * (length - (length + past) + dt)) / dt;
}

void ScratchMacro::endCycle()
{
    // The overrun is dropped, so a new cycle starts at exactly zero. With m_repeats at 2 the
    // counter runs 2, 1, 0, giving three cycles, and only then does a release count; without one
    // the counter is reloaded.
    m_time = 0.0f;
    if (m_repeatsLeft > 0)
    {
        --m_repeatsLeft;
        m_phase = 0;
    }
    else if (m_released)
    {
        m_phase = 99; // no pattern has it: inactive on the next step
    }
    else
    {
        m_repeatsLeft = m_repeats;
        m_phase = 0;
    }
}

bool ScratchMacro::process(float dt, float* speed)
{
    const float b = m_baseSpeed;
    const float a = static_cast<float>(m_amplitude);
    const float r = m_rampTime;
    const float s = sixteenthsMs();
    *speed = b;
    if (m_time < 0.0f)
        return false;

    switch (m_pattern)
    {
    case 0:
        switch (m_phase)
        {
        case 0:
        {
            const float t = b * r;
            // There is nothing to brake here, and t is a divisor below, so the pattern ends at
            // once.
            if (b == 0.0f || t <= 0.0f)
            {
                m_time = -1.0f;
                return false;
            }
            *speed = advance(dt, t) ? 0.0f : 1.0f - m_time * b / t;
            break;
        }
        case 1:
        {
            // The brake time is taken off so that brake and hold together fill whole pattern
            // lengths: with s 500 and b * r 100 the hold is 400 ms, or 900 ms after one extension.
            // A release waits for that boundary.
            const float t = s * static_cast<float>(m_repeatsLeft + 1) - b * r;
            *speed = 0.0f;
            if (m_time + dt >= t && !m_released)
            {
                // Not released: the hold lasts one more pattern length.
                ++m_repeatsLeft;
                m_time += dt;
            }
            else
            {
                advance(dt, t);
            }
            break;
        }
        case 2:
        {
            const float t = b * r;
            if (advance(dt, t))
                *speed = b;
            else
                *speed = std::min(m_time * b / t, b);
            break;
        }
        default:
            m_time = -1.0f;
            return false;
        }
        break;
    case 1:
        switch (m_phase)
        {
        case 0:
        {
            const float t = (a + b) * r;
            // Worked out before advance changes m_time; the guard avoids dividing by a ramp of no
            // length.
            const float before = t > 0.0f ? b - m_time * (a + b) / t : -a;
            *speed = advance(dt, t) ? blend(before, -a, t, dt) : b - m_time * (a + b) / t;
            break;
        }
        case 1:
        {
            const float denominator = a * a * 0.5f + b * a;
            const float t = denominator != 0.0f ? ((s - r * b) / denominator - r) * a : 0.0f;
            const float before = t > 0.0f ? -a + m_time * a / t : 0.0f;
            *speed = advance(dt, t) ? blend(before, 0.0f, t, dt) : -a + m_time * a / t;
            break;
        }
        case 2:
        {
            const float t = b * r;
            const float before = t > 0.0f ? m_time / t : b;
            if (advance(dt, t))
            {
                *speed = t > 0.0f ? blend(before, b, t, dt) : b;
                // Must follow blend, which reads the overrun in m_time that this call clears. It
                // also replaces the phase number that advance has just raised to 3.
                endCycle();
            }
            else
            {
                *speed = m_time / t;
            }
            break;
        }
        default:
            m_time = -1.0f;
            return false;
        }
        break;
    case 2:
    {
        // A cycle lasts 4 * a * r + 2 * stroke = s / (m_repeats + 1), so the cycles share one
        // pattern length. With s 2000, one repeat, a 2, b 1 and r 50, stroke is 300 and the phases
        // add up to 150 + 300 + 200 + 300 + 50 = 1000 ms.
        const float stroke = s / (2.0f * static_cast<float>(m_repeats + 1)) - 2.0f * a * r;
        switch (m_phase)
        {
        case 0:
        {
            const float t = (a + b) * r;
            const float before = t > 0.0f ? b - m_time * (a + b) / t : -a;
            *speed = advance(dt, t) ? blend(before, -a, t, dt) : before;
            break;
        }
        case 1:
            *speed = -a;
            // The next ramp also starts at -a, so crossing the boundary needs no blend.
            advance(dt, stroke);
            break;
        case 2:
        {
            const float t = 2.0f * a * r;
            const float before = t > 0.0f ? -a + m_time * 2.0f * a / t : a;
            *speed = advance(dt, t) ? blend(before, a, t, dt) : before;
            break;
        }
        case 3:
            *speed = a;
            advance(dt, stroke);
            break;
        case 4:
        {
            const float t = (a - b) * r;
            const float before = t > 0.0f ? a + m_time * (b - a) / t : b;
            if (advance(dt, t))
            {
                *speed = blend(before, b, t, dt);
                endCycle();
            }
            else
            {
                *speed = before;
            }
            break;
        }
        default:
            m_time = -1.0f;
            return false;
        }
        break;
    }
    case 3:
        if (m_phase != 0)
        {
            m_time = -1.0f;
            return false;
        }
        *speed = b;
        m_time += dt;
        if (m_time >= s)
        {
            // The repeats play no part in this pattern: a release is looked at once per length,
            // and phase 1 makes the next call inactive.
            if (m_released)
                m_phase = 1;
            else
                m_time -= s;
        }
        break;
    default:
        // An unknown pattern plays the base speed until stopped.
        m_time += dt;
        break;
    }
    return m_time >= 0.0f;
}

bool ScratchMacro::process2(float dt, float* speed)
{
    float first = 0.0f;
    float second = 0.0f;
    // This result can be ignored: an ended pattern keeps its negative time, so the second half
    // reports it too.
    process(dt * 0.5f, &first);
    const bool active = process(dt * 0.5f, &second);
    *speed = 0.5f * (first + second);
    return active;
}

} // namespace engine::deck
