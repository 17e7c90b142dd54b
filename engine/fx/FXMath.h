#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine::fx
{

// Fast numeric helpers shared by the effects and the EQ models. The polynomial
// approximations are part of the sound: the models are tuned to them, so they
// are used in place of the exact library functions.
namespace FXMath
{

// Denormal guard added to every recursive state: keeps decaying tails in the
// normal range so that the audio thread never hits the slow subnormal path.
inline constexpr float kDenormalGuard = 1e-18f;

// Nearest integer, ties to the even neighbour; out-of-range input is bounded
// so that the conversion is always defined.
inline int nearestInt(float x)
{
    if (!(x == x))
        return 0;
    if (x > 2.0e9f)
        return 2000000000;
    if (x < -2.0e9f)
        return -2000000000;
    return static_cast<int>(std::nearbyint(x));
}

// 2^n for an integer n, formed in a float's exponent field.
inline float exp2Int(int n)
{
    if (n < -126)
        n = -126;
    if (n > 127)
        n = 127;
    return std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23);
}

// log2 from the exponent field and a quadratic on the mantissa.
inline float fastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int e = static_cast<int>((bits >> 23) & 0xFFu);
    const float m = std::bit_cast<float>((bits & 0x807FFFFFu) | (127u << 23));
    const float u = m - 1.0f;
    return static_cast<float>(e - 127) + u * (1.34625f - 0.346247f * u);
}

// 2^y with a quadratic on the fraction around the nearest integer.
inline float fastExp2(float y)
{
    const int n = nearestInt(y);
    const float f = y - static_cast<float>(n);
    return (1.0f + f * (0.708f + 0.248f * f)) * exp2Int(n);
}

// 2^y with a cubic on the fraction (the tone, speed and mid-frequency laws).
inline float cubicExp2(float y)
{
    const int n = nearestInt(y);
    const float r = y - static_cast<float>(n);
    return (1.0f + 0.242f * r + 0.242f * r * r + 0.056f * r * r * r) * exp2Int(n);
}

inline float sinPoly(float w)
{
    const float v = w * w;
    return w * (1.0f +
                v * (-0.166667f + v * (0.00833333f + v * (-1.98409e-4f + v * (2.7526e-6f - 2.39e-8f * v)))));
}

inline float cosPoly(float w)
{
    const float v = w * w;
    return 1.0f +
           v * (-0.499923f + v * (0.0416666f + v * (-0.00138884f + v * (2.47609e-5f - 2.605e-7f * v))));
}

// Tangent series of the one-pole filters.
inline float tanSeries(float x)
{
    return x + x * x * x * 0.333333f + x * x * x * x * x * 0.133333f;
}

// Phase kept in -0.5..0.5 by subtracting the nearest integer.
inline float wrapPhase(float phase)
{
    return phase - static_cast<float>(nearestInt(phase));
}

// Smoothing coefficient reaching half way in seconds·sampleRate samples.
inline float smoothingCoefficient(float seconds, float sampleRate)
{
    const float samples = seconds * sampleRate;
    return samples < 1.0f ? 0.693147f : 0.693147f / samples;
}

inline float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Lower and upper corner limits of the filters: sampleRate/24576 and 8/17 of the rate.
inline float minCorner(float sampleRate)
{
    return sampleRate * 4.0690105e-5f;
}

inline float maxCorner(float sampleRate)
{
    return sampleRate * 0.47058824f;
}

// A corner clamped to the limits; not-a-number goes to the lower limit.
inline float clampCorner(float f, float sampleRate)
{
    if (f > maxCorner(sampleRate))
        return maxCorner(sampleRate);
    if (!(f >= minCorner(sampleRate)))
        return minCorner(sampleRate);
    return f;
}

} // namespace FXMath

} // namespace engine::fx
