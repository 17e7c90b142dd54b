// Process-wide table of 2^(k/60 - 20) for k = 0..2400 (1/60-octave steps, k = 1200 is
// 1.0), stored as (value, step to the next value) pairs for linear interpolation.
#pragma once

namespace QV::DSP
{

// Filled once before main by a static instance; read-only afterwards, from any thread.
class ExpTable
{
public:
    static constexpr int c_iSteps = 2400;
    static float m_fExpTable[2 * c_iSteps + 2];

    ExpTable();

    // x in 1/60-octave steps, 1200 meaning a factor of 1.0.
    static float lookup(float x)
    {
        const int n = static_cast<short>(static_cast<int>(x));
        if (n >= c_iSteps)
            return m_fExpTable[2 * c_iSteps];
        if (n < 0)
            return 0.0f;
        return m_fExpTable[2 * n] + (x - static_cast<float>(n)) * m_fExpTable[2 * n + 1];
    }
};

} // namespace QV::DSP
