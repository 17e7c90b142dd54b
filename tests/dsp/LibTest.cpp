#include "dsp/src/Lib.h"
#include "dsp/src/SIMDVars.h"
#include "gp/src/Assertion.h"

#include <gtest/gtest.h>

using QV::DSP::Lib;

TEST(DSPLib, InitChecksTheClientAndSetsUpConstants)
{
    EXPECT_EQ(0x1000000, Lib::getCompiledVersion());
    EXPECT_EQ(69, Lib::getCompiledFlavour());
    EXPECT_TRUE(Lib::init(0x1000000, 69));
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_EQ(3.0f, QV::DSP::SIMDVars::s_SIMDVars[4].f[2]);
    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
}

TEST(DSPLibDeathTest, MismatchesFailWithTheirLine)
{
    struct Case
    {
        int iVersion, iFlavour;
        const char* pLine;
    };
    for (const Case& c : {Case{0x1000001, 69, "Init_DSP:96"}, Case{0x1000000, 70, "Init_DSP:99"},
                          Case{0x1000000, 69 + 0x10000, "Init_DSP:102"}})
    {
        EXPECT_EXIT(
            {
                QV::GP::Assertion::setSilent(true);
                Lib::checkVersionAndFlavour(c.iVersion, c.iFlavour);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.pLine);
    }
    EXPECT_EXIT(
        {
            QV::GP::Assertion::setSilent(true);
            Lib::init(0x1000000, 69);
            Lib::init(0x1000000, 69);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Init_DSP:56");
}
