// Start-up of the foundation library: version and flavour checks, one start at a time.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/CriticalSection.h"
#include "tests/support/LibStartUp.h"

#include <gtest/gtest.h>

using QV::GP::Lib;

namespace
{

TEST(FoundationLibDeathTest, MismatchesAndASecondStartAreRefused)
{
    // Nothing in this program starts the library before its tests do.
    testsupport::expectStartUpRefusals({0x01050001, 69, [] {}, &Lib::init});
}

TEST(FoundationLib, StartsItsServicesAndStopsThem)
{
    EXPECT_EQ(Lib::getCompiledVersion(), 0x01050001);
    EXPECT_EQ(Lib::getCompiledFlavour(), 69);
    ASSERT_TRUE(Lib::init(0x01050001, 69));
    EXPECT_TRUE(Lib::isInitialized());
    QV::GP::CriticalSection lock;
    EXPECT_TRUE(lock.init());
    lock.enter();
    lock.leave();
    lock.deInit();
    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
    // Stopped, it starts again.
    ASSERT_TRUE(Lib::init(0x01050001, 69));
    Lib::deInit();
}

} // namespace
