// The range of the mixer's knob and fader values.
#pragma once

namespace engine::mixer
{

// A control value held to 0..1; a value that is not a number reads as 0.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace engine::mixer
