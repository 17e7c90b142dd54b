/*
 * Computes one speed per block, either from a spring that follows the platter during a hold or by
 * slewing towards the target speed. m_speed links the two: a hold takes its first spring velocity
 * from it, and after a release the slew continues from the last held speed.
 */
#include "engine/deck/ScratchModul.h"

#include <algorithm>
#include <cmath>

namespace engine::deck
{

void ScratchModul::init(float rate)
{
    m_rate = rate;
    preCalc();
}

void ScratchModul::preCalc()
{
    m_dt = static_cast<float>(m_blockFrames) / m_rate;
    m_follow = m_dt * 16.666668f;
    m_slew = m_dt * 5.5f;
    m_speedScale = (1.0f / m_dt) * 0.0015f;
    m_omegaDt = m_dt * 62.83f;
    // This is the platter step that equals speed 8: at 128 frames and 44,100 Hz the scale is about
    // 0.517 and the step about 15.5 units.
    m_maxStep = (1.0f / m_speedScale) * 8.0f;
}

void ScratchModul::hold(int mode)
{
    if (mode != 0 && m_hold == 0)
    {
        // The hold starts at the current speed.
        m_platter = m_target = m_step = m_springPos = 0.0f;
        m_springVel = m_speed / m_speedScale;
    }
    m_hold = mode;
}

void ScratchModul::move(int delta)
{
    m_target += static_cast<float>(delta) * 0.25f;
    m_step = std::clamp((m_target - m_platter) * m_follow, -m_maxStep, m_maxStep);
}

float ScratchModul::process(float targetSpeed, unsigned frames)
{
    if (frames != m_blockFrames)
    {
        m_blockFrames = frames;
        preCalc();
    }
    m_platter += m_step;
    // A positive product means the platter has passed the target in its direction of travel, such
    // as 1.2 against 1.0 with a step of 0.3.
    if ((m_platter - m_target) * m_step > 0.0f)
    {
        m_platter = m_target;
        m_step = 0.0f;
    }
    if (m_hold != 0)
    {
        // Damped spring: natural frequency 10 Hz, damping ratio 0.67.
        m_springVel = ((m_platter - m_springPos) * m_omegaDt + m_springVel * -1.34f) * m_omegaDt + m_springVel;
        if (std::fabs(m_springVel) < 1e-12f)
            m_springVel = 0.0f;
        m_springPos += m_springVel;
        if (std::fabs(m_springPos) < 1e-12f)
            m_springPos = 0.0f;
        m_speed = m_springVel * m_speedScale;
        if (m_hold == 2)
            m_speed += targetSpeed;
        return m_speed;
    }
    // The hold branch returns earlier, so a hardset made during a hold stays pending until the
    // first block after the release.
    if (m_hardset)
    {
        m_hardset = false;
        m_speed = targetSpeed;
        return targetSpeed;
    }
    m_speed = std::clamp(targetSpeed, m_speed - m_slew, m_speed + m_slew);
    return m_speed;
}

} // namespace engine::deck
