/*
 * Runs ContentEntry::initSinkCS before all tests and deInitSinkCS after them, through a googletest
 * environment registered during static initialisation.
 */
#include "TrackFixture.h"

#include <gtest/gtest.h>

namespace
{

class TrackEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ContentEntry::initSinkCS(); }
    void TearDown() override { ContentEntry::deInitSinkCS(); }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new TrackEnvironment);

} // namespace
