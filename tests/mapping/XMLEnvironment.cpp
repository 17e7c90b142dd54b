/*
 * Registers an XMLEnvironment with GoogleTest before main(), to surround the whole test run.
 */
#include "tests/support/XMLEnvironment.h"

namespace
{
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);
}
