// Start-up checks of the XML library: the caller's version and flavour, and a single start.
#include "qvxml/src/Init_XML.h"

#include <gtest/gtest.h>

using QV::XML::Lib;

namespace
{

class XMLLibDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(XMLLibDeathTest, WrongVersionOrFlavourFails)
{
    struct Case
    {
        int32_t version;
        int32_t flavour;
        const char* message;
    };
    const Case cases[] = {
        {0x1000003, 69, "version mismatch"},
        {0x1000002, 68, "flavour mismatch"},
        {0x1000002, 0x00010045, "unknown XML library flavour bits"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(
            {
                Lib::deInit();
                Lib::init(c.version, c.flavour);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(XMLLibDeathTest, SecondInitFails)
{
    // The test environment has started the library already.
    EXPECT_EXIT(Lib::init(0x1000002, 69), ::testing::ExitedWithCode(1), "started twice");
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
