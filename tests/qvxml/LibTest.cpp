// Start-up checks of the XML library: the caller's version and flavour, and a single start.
#include "qvxml/src/Init_XML.h"
#include "tests/support/LibStartUp.h"

#include <gtest/gtest.h>

using QV::XML::Lib;

namespace
{

TEST(XMLLibDeathTest, MismatchesAndASecondStartAreRefused)
{
    // The test environment has started the library; each case stops it first.
    testsupport::expectStartUpRefusals({0x1000002, 69, &Lib::deInit, &Lib::init});
}

TEST(XMLLib, RestartsAfterDeInit)
{
    EXPECT_EQ(Lib::getCompiledVersion(), 0x1000002);
    EXPECT_EQ(Lib::getCompiledFlavour(), 69);
    Lib::deInit();
    Lib::deInit();
    EXPECT_TRUE(Lib::init(0x1000002, 69));
}

} // namespace
