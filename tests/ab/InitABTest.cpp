// Start-up of the audio host library.
#include "ab/src/Init_AB.h"
#include "gp/src/Assertion.h"

#include <gtest/gtest.h>

namespace
{

TEST(AudioHostLibrary, StartsTheSignalLibraryAndStopsIt)
{
    ASSERT_TRUE(QV::AB::Lib::init(0x02010000, 69));
    EXPECT_TRUE(QV::AB::Lib::isInitialized());
    QV::AB::Lib::deInit();
    EXPECT_FALSE(QV::AB::Lib::isInitialized());
}

TEST(AudioHostLibraryDeathTest, AMismatchedVersionOrFlavourFailsItsAssertion)
{
    QV::GP::Assertion::setSilent(true);
    // The check ends the process with code 1, so it runs in a child process and this test carries
    // on.
    EXPECT_EXIT(QV::AB::Lib::checkVersionAndFlavour(0x02000000, 69), ::testing::ExitedWithCode(1), "");
    // The added 0x10000 leaves the low 16 bits at 69.
    EXPECT_EXIT(QV::AB::Lib::checkVersionAndFlavour(0x02010000, 69 + 0x10000), ::testing::ExitedWithCode(1),
                "");
    // A matching pair simply returns.
    QV::AB::Lib::checkVersionAndFlavour(0x02010000, 69);
}

} // namespace
