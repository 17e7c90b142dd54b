/*
 * Checks entries of the exponential table, its interpolated lookup, and the SIMD constants. The
 * table doubles every 120 entries around 1.0 at entry 2400, and lookup() takes a position on a
 * scale half as long.
 */
#include "dsp/src/ExpTable.h"
#include "dsp/src/SIMDVars.h"

#include <gtest/gtest.h>

#include <cmath>

using QV::DSP::ExpTable;

TEST(ExpTable, LookupsAcrossTheScale)
{
    EXPECT_EQ(9.5367431640625e-07f, ExpTable::m_fExpTable[0]);
    EXPECT_EQ(1.0f, ExpTable::m_fExpTable[2400]);
    EXPECT_EQ(2.0f, ExpTable::m_fExpTable[2520]);
    EXPECT_EQ(1048576.0f, ExpTable::m_fExpTable[4800]);
    EXPECT_EQ(0.0f, ExpTable::m_fExpTable[4801]);

    EXPECT_EQ(1.0f, ExpTable::lookup(1200.0f));
    EXPECT_FLOAT_EQ(static_cast<float>(std::sqrt(2.0)), ExpTable::lookup(1230.0f));
    // Interpolation runs between whole input steps, which are two entries apart, so entry 2401 is
    // not used.
    EXPECT_EQ(1.0f + 0.5f * (ExpTable::m_fExpTable[2402] - 1.0f), ExpTable::lookup(1200.5f));
    // Below the scale the result is 0; above it, the top value is held.
    EXPECT_EQ(0.0f, ExpTable::lookup(-3.0f));
    EXPECT_EQ(1048576.0f, ExpTable::lookup(2400.0f));
    EXPECT_EQ(1048576.0f, ExpTable::lookup(3000.0f));
    // Decibels as the mixer converts them: +6.02 dB is about twice the gain.
    EXPECT_NEAR(2.0f, ExpTable::lookup(1200.0f + 6.0206f * 9.965784f), 1e-3f);
}

TEST(SIMDVars, ConstantsAfterInit)
{
    EXPECT_EQ(0, QV::DSP::SIMDVars::init());
    EXPECT_EQ(0.5f, QV::DSP::SIMDVars::s_SIMDVars[1].f[3]);
    EXPECT_EQ(4.0f, QV::DSP::SIMDVars::s_SIMDVars[5].f[0]);
}
