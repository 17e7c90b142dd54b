/*
 * Registers the log environment during static initialisation; GoogleTest takes ownership of it.
 */
#include "tests/support/LogEnvironment.h"

const auto* const s_logEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);
