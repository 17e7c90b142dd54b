// The log runs for the whole test program, as in the application, so that refusals reach
// the listeners.
#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <gtest/gtest.h>

namespace
{

class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Log::initSinkCS();
        // No file: the lines reach the history, the standard output and the listeners.
        Log::init(QV::GP::FileName());
    }
    void TearDown() override
    {
        Log::deInit();
        Log::deInitSinkCS();
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace
