/*
 * Registers a global gtest environment during static initialisation, so the log starts before the
 * first test and stops after the last.
 */
#include "LogEnvironment.h"

#include <gtest/gtest.h>

namespace
{

class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Log::initSinkCS();
        Log::init();
    }
    void TearDown() override
    {
        Log::deInit();
        Log::deInitSinkCS();
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace
