/*
 * Turns values into positions, step indices and back with one signed range, maximum minus minimum,
 * so the same formulas serve a range that runs downwards. Every division by the step count goes
 * through steps(), which keeps the divisor at one or more. The setters report changes, and a
 * default set by a caller or reached by a key passes through clamp.
 */
#include "kgl/src/Detail/SteppedRange_KGL.h"

#include <algorithm>
#include <cmath>

namespace QV::KGL::DETAIL
{

namespace
{
constexpr uint32_t kKeyHome = 22;
constexpr uint32_t kKeyEnd = 23;
constexpr uint32_t kKeyPageUp = 24;
constexpr uint32_t kKeyPageDown = 25;
constexpr uint32_t kKeyUp = 129;
constexpr uint32_t kKeyDown = 130;
constexpr uint32_t kKeyPad5 = 149;
} // namespace

float SteppedRange::positionOf(float value) const
{
    const float r = range();
    if (r == 0.0f || std::isnan(value))
        return 0.0f;
    return (value - m_fMin) / r;
}

uint32_t SteppedRange::indexAt(float position) const
{
    // Adding 0.5 before the truncating cast rounds to the nearest step: 4 steps at position 0.625
    // give 3.0, so index 3. With 0.0 as the first argument, std::max also turns a NaN position
    // into 0. A position above 1 is not cut to the step count.
    const double raw = std::max(0.0, static_cast<double>(steps()) * position + 0.5);
    // Casting a double too large for the target type is undefined, so it saturates first.
    return raw >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(raw);
}

float SteppedRange::valueAt(float position) const
{
    // With minimum 10, maximum 0 and 4 steps, index 3 gives 10 - 2.5 * 3 = 2.5.
    return m_fMin + range() / static_cast<float>(steps()) * static_cast<float>(indexAt(position));
}

float SteppedRange::clamp(float value) const
{
    // The ends are sorted first because the minimum may be the larger. NaN comes out as NaN, which
    // is why setDefault tests for it beforehand.
    return std::min(std::max(value, std::min(m_fMin, m_fMax)), std::max(m_fMin, m_fMax));
}

bool SteppedRange::setMin(float value)
{
    if (std::isnan(value) || value == m_fMin)
        return false;
    m_fMin = value;
    if (m_fMin > m_fDefault)
        m_fDefault = m_fMin;
    return true;
}

bool SteppedRange::setMax(float value)
{
    if (std::isnan(value) || value == m_fMax)
        return false;
    m_fMax = value;
    if (m_fMax < m_fDefault)
        m_fDefault = m_fMax;
    return true;
}

bool SteppedRange::setSteps(uint32_t steps)
{
    if (steps == m_uSteps)
        return false;
    m_uSteps = steps;
    return true;
}

void SteppedRange::setDefault(float value)
{
    if (!std::isnan(value))
        m_fDefault = clamp(value);
}

void SteppedRange::readRange(QV::GP::Stream& stream)
{
    const float minimum = stream.readF32();
    const float maximum = stream.readF32();
    m_fMin = std::isnan(minimum) ? 0.0f : minimum;
    m_fMax = std::isnan(maximum) ? 1.0f : maximum;
    // Kept as read, zero included, so writeRange returns the same number.
    m_uSteps = stream.readU32();
}

void SteppedRange::writeRange(QV::GP::Stream& stream) const
{
    stream.writeF32(m_fMin);
    stream.writeF32(m_fMax);
    stream.writeU32(m_uSteps);
}

void SteppedRange::readDefault(QV::GP::Stream& stream)
{
    const float value = stream.readF32();
    // The fallback uses the current minimum, so readRange has to come first when both are loaded.
    m_fDefault = std::isnan(value) ? m_fMin : value;
}

std::optional<float> SteppedRange::keyTarget(uint32_t key, float value, uint32_t resetMode) const
{
    // The step carries the range's sign, so Up moves towards the maximum even when that is the
    // smaller end. From 0 to 100 in 20 steps, Page Up at 70 aims at 120 and is clamped to 100.
    const float step = range() / static_cast<float>(steps());
    float target = value;
    switch (key)
    {
    case kKeyHome:
        target = m_fMax;
        break;
    case kKeyEnd:
        target = m_fMin;
        break;
    case kKeyPageUp:
        target = value + 10 * step;
        break;
    case kKeyPageDown:
        target = value - 10 * step;
        break;
    case kKeyUp:
        target = value + step;
        break;
    case kKeyDown:
        target = value - step;
        break;
    case kKeyPad5:
        // Mode 1 matches neither branch and leaves the value to the clamp alone.
        if (resetMode == 0)
            target = (m_fMin < 0.0f && 0.0f < m_fMax) ? 0.0f : value;
        else if (resetMode >= 2)
            target = m_fDefault;
        break;
    default:
        return std::nullopt;
    }
    return clamp(target);
}

} // namespace QV::KGL::DETAIL
