/*
 * Resets, labels and compares the plain cue point and loop records, in which a negative position
 * means unset.
 */
#include "engine/deck/AudioDeckBase.h"

#include <cmath>
#include <cstring>

namespace engine::deck
{

void AudioDeckBase::CuePoint::reset()
{
    std::memset(m_label, 0, sizeof(m_label));
    std::strcpy(m_label, "Cue");
    m_type = 0;
    m_pos = -1.0;
    m_triggered = false;
    m_armed = false;
}

void AudioDeckBase::CuePoint::setLabel(const char* text)
{
    std::memset(m_label, 0, sizeof(m_label));
    // The copy stops one byte short, so a cut label still ends in zero; null leaves it empty.
    if (text)
        std::strncpy(m_label, text, sizeof(m_label) - 1);
}

bool AudioDeckBase::CuePoint::equals(const CuePoint& other) const
{
    return std::fabs(m_pos - other.m_pos) <= 0.5;
}

void AudioDeckBase::CueLoop::reset()
{
    m_start = -1.0;
    m_end = -1.0;
    m_repeatLimit = -1;
    m_bidirectional = false;
}

bool AudioDeckBase::CueLoop::equals(const CueLoop& other) const
{
    return m_start == other.m_start && m_end == other.m_end;
}

bool AudioDeckBase::CueLoop::isInside(double t) const
{
    // A loop from 1000 to 2000 holds 997 to 2003; an unset start holds nothing.
    return m_start >= 0.0 && m_start - 3.0 <= t && t <= m_end + 3.0;
}

} // namespace engine::deck
