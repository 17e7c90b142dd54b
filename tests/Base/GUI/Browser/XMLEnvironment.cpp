/*
 * Registers the shared XML environment with GoogleTest during static initialisation, before main
 * runs.
 */
#include "tests/support/XMLEnvironment.h"

namespace
{
const auto* const s_xmlEnvironment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);
}
