// The notifier of all entries needs its lock before any test registers a sink.
#include "collection/ContentEntry.h"

#include <gtest/gtest.h>

namespace
{

class CollectionTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ContentEntry::initSinkCS(); }
    void TearDown() override { ContentEntry::deInitSinkCS(); }
};

[[maybe_unused]] ::testing::Environment* const s_collectionEnvironment =
    ::testing::AddGlobalTestEnvironment(new CollectionTestEnvironment);

} // namespace
