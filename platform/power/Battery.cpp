/*
 * Averages the charge of the batteries listed below a folder. Each entry must first pass the type
 * test, then supplyLevel turns its figures into a fraction, and entries that fail either step
 * enter neither the sum nor the count. Everything is read afresh on each call.
 */
#include "platform/power/Battery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace plat::power
{

namespace
{

bool readNumber(const std::filesystem::path& file, double& value)
{
    std::ifstream in(file);
    return static_cast<bool>(in >> value);
}

std::string readWord(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// The charge of one battery, 0 to 1; false when its figures are missing or meaningless.
bool supplyLevel(const std::filesystem::path& supply, double& level)
{
    double now = 0, full = 0;
    // Both figures must come from the same pair, as energy and charge have different units. 30 of
    // 40 gives 0.75, and 41 of 40 is cut to 1.
    for (const char* kind : {"energy", "charge"})
    {
        if (readNumber(supply / (std::string(kind) + "_now"), now) &&
            readNumber(supply / (std::string(kind) + "_full"), full) && full > 0 && now >= 0)
        {
            level = std::min(now / full, 1.0);
            return true;
        }
    }
    double percent = 0;
    if (readNumber(supply / "capacity", percent) && percent >= 0)
    {
        level = std::min(percent / 100.0, 1.0);
        return true;
    }
    return false;
}

} // namespace

float batteryLevel(const std::string& root)
{
    std::error_code error;
    double sum = 0;
    int count = 0;
    // With the error code, a folder that cannot be opened gives no entries, so the result is 0.
    for (const auto& item : std::filesystem::directory_iterator(root, error))
    {
        double level = 0;
        if (readWord(item.path() / "type") == "Battery" && supplyLevel(item.path(), level))
        {
            sum += level;
            ++count;
        }
    }
    return count ? static_cast<float>(sum / count) : 0.0f;
}

} // namespace plat::power
