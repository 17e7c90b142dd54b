/*
 * Turns elapsed milliseconds into a square on/off gate that flips every length units.
 */
#include "engine/deck/GaterMacro.h"

namespace engine::deck
{

void GaterMacro::start(int offset, int length, float bpm)
{
    m_offset = offset;
    m_length = length;
    // A beat lasts 60000 / bpm ms, so a 48th is 1250 / bpm, 10.416667 at 120.
    m_unit = bpm > 0.0f ? (1.0f / bpm) * 1250.0f : 10.416667f;
    m_time = static_cast<float>(offset) * m_unit;
}

bool GaterMacro::process(float dt, bool* gate)
{
    *gate = false;
    if (!isActive())
        return false;
    const float stretch = static_cast<float>(m_length) * m_unit;
    if (stretch > 0.0f)
        *gate = (static_cast<long long>(m_time / stretch) % 2) != 0;
    m_time += dt;
    return true;
}

} // namespace engine::deck
