// The value model of the toolkit's stepped controls (the knob and the fader): a range from a
// minimum to a maximum (either may be the larger) divided into steps, a default value, and the
// keyboard's moves over it. Positions run from 0 at the minimum to 1 at the maximum. Values from
// callers are held to what the formulas can use: NaN changes nothing, zero steps count as one,
// and an empty range maps every value to position 0.
#pragma once

#include "gp/src/Stream.h"

#include <cstdint>
#include <optional>

namespace QV::KGL::DETAIL
{

class SteppedRange
{
public:
    float getMin() const { return m_fMin; }
    float getMax() const { return m_fMax; }
    uint32_t getSteps() const { return m_uSteps; }
    float getDefault() const { return m_fDefault; }
    // At least one.
    uint32_t steps() const { return m_uSteps == 0 ? 1 : m_uSteps; }
    float range() const { return m_fMax - m_fMin; }

    // The position of a value; 0 over an empty range and for NaN.
    float positionOf(float value) const;
    // The step nearest a position, and that step's value.
    uint32_t indexAt(float position) const;
    float valueAt(float position) const;
    float clamp(float value) const;

    // Each answers whether the range changed, so that the owner redraws. An end moved past the
    // default takes the default along.
    bool setMin(float value);
    bool setMax(float value);
    bool setSteps(uint32_t steps);
    // Held inside the range.
    void setDefault(float value);

    // As the controls' records hold them: minimum, maximum and steps (a NaN end reads as 0 or
    // 1), and the default on its own (NaN reads as the minimum).
    void readRange(QV::GP::Stream& stream);
    void writeRange(QV::GP::Stream& stream) const;
    void readDefault(QV::GP::Stream& stream);

    // Where a key moves value, held inside the range: Home to the maximum, End to the minimum,
    // Page Up and Page Down ten steps, Up and Down one, keypad 5 to the reset value. resetMode
    // numbers the reset as both controls' default-value modes do: 0 zero where the range holds
    // it, 1 none, 2 and above the default. Empty for any other key.
    std::optional<float> keyTarget(uint32_t key, float value, uint32_t resetMode) const;

private:
    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    uint32_t m_uSteps = 1;
    float m_fDefault = 0.0f;
};

} // namespace QV::KGL::DETAIL
