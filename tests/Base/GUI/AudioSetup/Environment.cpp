// The program's environment, registered before main makes any thread.
#include "AudioSetupFixture.h"

namespace
{
const bool s_privateShm = jacktest::usePrivateShm();
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new audiosetuptest::Environment);
} // namespace
