/*
 * Registers XMLEnvironment with GoogleTest during static initialisation, before the first test
 * runs.
 */
#include "tests/support/XMLEnvironment.h"

namespace
{

const auto* const s_storeEnvironment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

} // namespace
