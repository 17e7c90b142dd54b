/*
 * Registers an XMLEnvironment with GoogleTest during static initialisation, before the tests run.
 */
#include "tests/support/XMLEnvironment.h"

namespace
{
const auto* const s_appXmlEnvironment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);
}
