// Starts the XML library once for the whole test program, as the application's module does.
#include "qvxml/src/Init_XML.h"

#include <gtest/gtest.h>

namespace
{

class XMLEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { QV::XML::Lib::init(0x1000002, 69); }
    void TearDown() override { QV::XML::Lib::deInit(); }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

} // namespace
