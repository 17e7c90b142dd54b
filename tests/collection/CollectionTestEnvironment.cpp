// The notifier of all entries needs its lock before any test registers a sink; the list files
// need the log and the XML library, started once for the whole program as the application does.
#include "collection/ContentEntry.h"
#include "tests/support/XMLEnvironment.h"

#include <gtest/gtest.h>

namespace
{

class CollectionTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ContentEntry::initSinkCS(); }
    void TearDown() override { ContentEntry::deInitSinkCS(); }
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new CollectionTestEnvironment);
[[maybe_unused]] ::testing::Environment* const s_xmlEnvironment =
    ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

} // namespace
