// The battery level from a power-supply folder the test makes.
#include "platform/power/Battery.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{

// Lays out a folder with one subfolder per supply and one small text file per value, each ending
// in a line break, then checks the level that batteryLevel works out from it. Every test has its
// own temporary folder, so the machine's real batteries play no part.
void writeSupply(const std::filesystem::path& root, const std::string& name,
                 const std::map<std::string, std::string>& files)
{
    std::filesystem::create_directories(root / name);
    for (const auto& [file, text] : files)
        std::ofstream(root / name / file) << text << "\n";
}

TEST(BatteryTest, TheMeanOfTheBatteriesPassingOverMainsAndBrokenEntries)
{
    testsupport::TempDir dir;
    const std::filesystem::path root = dir.path();
    writeSupply(root, "AC", {{"type", "Mains"}, {"capacity", "100"}});
    writeSupply(root, "BAT0", {{"type", "Battery"}, {"energy_now", "25000"}, {"energy_full", "50000"}});
    writeSupply(root, "BAT1", {{"type", "Battery"}, {"charge_now", "3000"}, {"charge_full", "3000"}});
    // No figures, or a full charge of 0: not counted rather than dividing by nothing.
    writeSupply(root, "BAT2", {{"type", "Battery"}});
    writeSupply(root, "BAT3", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "0"}, {"capacity", "x"}});
    // BAT0 gives 25000 / 50000 = 0.5 and BAT1 gives 1.0, so the mean is 0.75. Counting the mains
    // entry as well would give about 0.83.
    EXPECT_FLOAT_EQ(plat::power::batteryLevel(root.string()), 0.75f);
}

TEST(BatteryTest, CapacityPercentAndNoBatteryAtAll)
{
    testsupport::TempDir dir;
    EXPECT_EQ(plat::power::batteryLevel(dir.path().string()), 0.0f);
    // A missing folder reads as 0, the same as an empty one, and is not an error.
    EXPECT_EQ(plat::power::batteryLevel(dir.path().string() + "/missing"), 0.0f);
    writeSupply(dir.path(), "BAT0", {{"type", "Battery"}, {"capacity", "40"}});
    EXPECT_FLOAT_EQ(plat::power::batteryLevel(dir.path().string()), 0.4f);
}

} // namespace
