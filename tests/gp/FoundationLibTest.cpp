// Start-up of the foundation library: version and flavour checks, one start at a time.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/CriticalSection.h"

#include <gtest/gtest.h>

using QV::GP::Lib;

namespace
{

class FoundationLibDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FoundationLibDeathTest, WrongVersionOrFlavourFails)
{
    struct Case
    {
        int32_t version;
        int32_t flavour;
        const char* message;
    };
    const Case cases[] = {
        {0x01050002, 69, "library version mismatch"},
        {0x01050001, 70, "library flavour mismatch"},
        {0x01050001, 0x00010045, "unknown library flavour bits"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(Lib::init(c.version, c.flavour), ::testing::ExitedWithCode(1), c.message);
}

TEST_F(FoundationLibDeathTest, SecondInitFails)
{
    EXPECT_EXIT(
        {
            Lib::init(0x01050001, 69);
            Lib::init(0x01050001, 69);
        },
        ::testing::ExitedWithCode(1), "started twice");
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
