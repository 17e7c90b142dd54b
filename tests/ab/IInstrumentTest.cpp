/*
 * Checks the behaviour a client inherits from IInstrument for bus names, parameter conversion and
 * setting a parameter from text. The clients are built with a null host, as none of these calls
 * goes through one here.
 */
#include "tests/ab/TestHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace QV::AB;

namespace
{
// Replaces only the setter, so the inherited text parsing runs for real and its call can be
// counted.
class MockClient : public abtest::TestClient
{
public:
    using TestClient::TestClient;
    MOCK_METHOD(void, setParameterValue, (unsigned int, float, eThread), (override));
};
} // namespace

TEST(IInstrument, BusNamesShortenToTheLengthAsked)
{
    abtest::TestClient client(nullptr);
    struct Case
    {
        int length;
        const char* input;
        const char* output;
    };
    // Bus index 1 is shown as number 2. The longest form that fits is used: "Out2" needs four
    // characters, so a length of 3 falls back to "O2".
    for (const Case& c : {Case{1, "2", "2"}, Case{2, "I2", "O2"}, Case{3, "In2", "O2"},
                          Case{4, "In 2", "Out2"}, Case{64, "In 2", "Out 2"}})
    {
        BusProperties in, out;
        in.m_iMaxNameLength = out.m_iMaxNameLength = c.length;
        // The qualified call reaches the base version even if the test client overrides it.
        client.IInstrument::getInputBusProperties(1, in);
        client.IInstrument::getOutputBusProperties(1, out);
        EXPECT_EQ(in.m_name, c.input) << c.length;
        EXPECT_EQ(out.m_name, c.output) << c.length;
        EXPECT_EQ(in.m_iArrangement, 2);
    }
    BusProperties unnamed;
    unnamed.m_name = "keep";
    client.IInstrument::getInputBusProperties(0, unnamed);
    EXPECT_EQ(unnamed.m_name, "keep");
}

TEST(IInstrument, ParameterConversionsLimitTheScaledForm)
{
    abtest::TestClient client(nullptr);
    EXPECT_EQ(client.convertParameterUnscaledToScaled(0, 1.5f), 1.0f);
    EXPECT_EQ(client.convertParameterUnscaledToScaled(0, -0.2f), 0.0f);
    EXPECT_EQ(client.convertParameterScaledToUnscaled(0, 0.25f), 0.25f);
    std::string text;
    client.getParameterAsString(0, 1.0f / 3.0f, text);
    EXPECT_EQ(text, "0.3333333");
    client.getParameterName(0, 2, text);
    EXPECT_EQ(text, "Param 1");
}

TEST(IInstrument, ParameterFromTextSetsOnlyWhatReads)
{
    MockClient client(nullptr);
    // Covers both calls below: "abc" must return false without reaching the setter.
    EXPECT_CALL(client, setParameterValue(0, 0.75f, eThreadNonGUI)).Times(1);
    EXPECT_FALSE(client.setParameterFromString(0, "abc", eThreadNonGUI));
    EXPECT_TRUE(client.setParameterFromString(0, "0.75", eThreadNonGUI));
}
