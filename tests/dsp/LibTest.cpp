/*
 * Checks that the DSP library starts with matching version and flavour and has its constants in
 * place, that deInit() ends the initialised state, and that unsuitable starts are refused.
 */
#include "dsp/src/Lib.h"
#include "dsp/src/SIMDVars.h"
#include "tests/support/LibStartUp.h"

#include <gtest/gtest.h>

using QV::DSP::Lib;

TEST(DSPLib, InitChecksTheClientAndSetsUpConstants)
{
    EXPECT_TRUE(Lib::init(Lib::getCompiledVersion(), Lib::getCompiledFlavour()));
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_EQ(3.0f, QV::DSP::SIMDVars::s_SIMDVars[4].f[2]);
    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
}

TEST(DSPLibDeathTest, MismatchesAndASecondStartAreRefused)
{
    testsupport::expectStartUpRefusals({0x1000000, 69, &Lib::deInit, &Lib::init});
}
