// A timecode control record synthesised for the tests: a 1200 Hz quadrature carrier
// (channel 0 a cosine, channel 1 the negated sine of the same phase when played
// forward), one bit per half cycle on each channel as an amplitude step. Channel 0
// carries the 22-bit register sequence, channel 1 hint words "1110" + the 12-bit code
// that names the segment of 6288 positions being played.
#pragma once

#include "analysis/PositionLookup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace timecodesignal
{

constexpr int c_iDelay = 32; // channel-0 slot k carries register bit k - 32
constexpr int c_iPositions = 3312000;

// Register bits c[j] for j = -21 .. c_iPositions + 64, stored from index 0.
inline const std::vector<uint8_t>& registerBits()
{
    static const std::vector<uint8_t> bits = []
    {
        std::vector<uint8_t> v;
        v.reserve(c_iPositions + 96);
        LFSR lfsr(22, 0xB14E4);
        for (int i = 0; i < 10; ++i)
            lfsr.clock();
        for (int k = 21; k >= 1; --k)
            v.push_back(static_cast<uint8_t>((lfsr.m_uState >> k) & 1u));
        for (int i = 0; i <= c_iPositions + 64; ++i)
        {
            v.push_back(static_cast<uint8_t>(lfsr.m_uState & 1u));
            lfsr.clock();
        }
        return v;
    }();
    return bits;
}

inline int registerBit(int64_t j)
{
    const int64_t i = j + 21;
    const auto& bits = registerBits();
    return (i >= 0 && i < static_cast<int64_t>(bits.size())) ? bits[static_cast<size_t>(i)] : 0;
}

// The 12-bit code with the given hint number.
inline uint32_t hintCode(int iNumber)
{
    static const std::vector<uint32_t> codes = []
    {
        std::vector<uint32_t> v;
        for (uint32_t code = 0; code < 4096; ++code)
            if (position_lookup::hint_table[code] >= 0)
                v.push_back(code);
        return v;
    }();
    return iNumber >= 0 && iNumber < static_cast<int>(codes.size()) ? codes[static_cast<size_t>(iNumber)] : 0;
}

constexpr int c_iHintNumbers = 2031; // the valid 12-bit codes

// Four hint numbers name each segment; the record uses the one with the fewest ones,
// since a hint channel dense with ones pushes its slicer's level past the 1 bits. The
// segments past the last hint number carry code 0.
inline uint32_t segmentCode(int iSegment)
{
    uint32_t uBest = hintCode(4 * iSegment);
    for (int r = 1; r < 4 && 4 * iSegment + r < c_iHintNumbers; ++r)
    {
        const uint32_t uCode = hintCode(4 * iSegment + r);
        if (std::popcount(uCode) < std::popcount(uBest))
            uBest = uCode;
    }
    return uBest;
}

inline int channel0Bit(int64_t iSlot)
{
    return registerBit(iSlot - c_iDelay);
}

inline int channel1Bit(int64_t iSlot)
{
    const int64_t iWordStart = iSlot - (((iSlot % 16) + 16) % 16);
    // A word is read while the newest channel-0 lookup lies within its 16 slots before
    // its start (the register holds 32 bits, as many as the channel-0 delay).
    const int64_t iSegment = std::max<int64_t>(0, (iWordStart - 1) / position_lookup::c_iSegmentSize);
    const uint32_t uWord = (0xEu << 12) | segmentCode(static_cast<int>(iSegment));
    return static_cast<int>((uWord >> (15 - (iSlot - iWordStart))) & 1u);
}

struct Options
{
    float fSampleRate = 44100.0f;
    float fAmplitude = 0.5f;
    float fZeroRatio = 0.3f; // amplitude of a 0 bit relative to a 1 bit
    float fNoise = 0.0f;     // peak of uniform noise added to both channels
};

class Generator
{
public:
    Generator(double dStartBits, Options options = {})
        : m_dPosition(dStartBits), m_options(options), m_random(1234)
    {
    }

    // Appends n samples at the given speed (1 = normal, negative = backward).
    void render(int n, double dSpeed, std::vector<float>& left, std::vector<float>& right)
    {
        const double dStep = dSpeed * 2400.0 / m_options.fSampleRate;
        std::uniform_real_distribution<float> noise(-m_options.fNoise, m_options.fNoise);
        for (int i = 0; i < n; ++i)
        {
            const double dTheta = std::numbers::pi * m_dPosition;
            const int64_t k0 = static_cast<int64_t>(std::floor(m_dPosition + 0.5));
            const int64_t k1 = static_cast<int64_t>(std::floor(m_dPosition));
            const float a0 = channel0Bit(k0) ? 1.0f : m_options.fZeroRatio;
            const float a1 = channel1Bit(k1) ? 1.0f : m_options.fZeroRatio;
            float l = m_options.fAmplitude * a0 * static_cast<float>(std::cos(dTheta));
            float r = -m_options.fAmplitude * a1 * static_cast<float>(std::sin(dTheta));
            if (m_options.fNoise > 0.0f)
            {
                l += noise(m_random);
                r += noise(m_random);
            }
            left.push_back(l);
            right.push_back(r);
            m_dPosition += dStep;
        }
    }

    // Position in bits (2400 per second of record) and in milliseconds of code.
    double positionBits() const { return m_dPosition; }
    double positionMs() const { return m_dPosition / 2.4; }

private:
    double m_dPosition;
    Options m_options;
    std::mt19937 m_random;
};

} // namespace timecodesignal
