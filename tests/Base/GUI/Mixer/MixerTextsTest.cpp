// The mixer's texts and curve displays as tables of values.
#include "Base/GUI/Mixer/ChannelEQForm.h"
#include "Base/GUI/Mixer/ChannelForm.h"
#include "Base/GUI/Mixer/MixerTexts.h"

#include <gtest/gtest.h>

using namespace Base::GUI::Mixer;

TEST(MixerTexts, GainReadsTwelveDecibelsEachWay)
{
    // 128 is the centre, with 127 steps above it and 128 below, yet both ends must read a full
    // 12.0. Its neighbours 127 and 129 pin the sign and the first tenth.
    const std::pair<int, const char*> cases[] = {{255, "+12.0 dB"}, {0, "-12.0 dB"},  {128, "0.0 dB"},
                                                 {129, "+0.1 dB"},  {127, "-0.1 dB"}, {192, "+6.0 dB"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(getGainText(value), text) << value;
}

TEST(MixerTexts, VolumeReadsFromMinusInfinityToPlusTen)
{
    // From 191 down to 64 the values fit 20 dB over 127 steps: 128 lies 63 steps down, 63 * 20 /
    // 127 = 9.92. The pair 65 and 64 pins where the tenths end.
    const std::pair<int, const char*> cases[] = {{191, "0.0 dB"},  {255, "+10.0 dB"}, {128, "-9.9 dB"},
                                                 {65, "-19.8 dB"}, {64, "-20 dB"},    {1, "-99 dB"},
                                                 {0, "-00 dB"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(getVolumeText(value), text) << value;
}

TEST(MixerTexts, TheCrossfaderCurveStaysWithinTheDisplaysRange)
{
    struct Case
    {
        int value, left, right;
    };
    // At the centre the right side's doubling reaches 256: it is held at 255, the last frame.
    const Case cases[] = {{0, 255, 0}, {64, 255, 128}, {127, 255, 254}, {128, 255, 255}, {129, 253, 255}, {255, 1, 255}};
    // Past the centre the left side loses two per step: 129 gives 255 - 2 = 253, and 255 gives 255
    // - 254 = 1, so it never reaches 0 as the right side does at 0.
    for (const Case& c : cases)
    {
        const CrossfaderCurve curve = getCrossfaderCurve(c.value);
        EXPECT_EQ(curve.left, c.left) << c.value;
        EXPECT_EQ(curve.right, c.right) << c.value;
    }
}

TEST(MixerTexts, ModelAndInputNames)
{
    std::string text;
    // Numbers outside 0 to 3, on either side, must overwrite the previous name with dashes.
    const std::pair<int, const char*> models[] = {{0, "Classic"}, {1, "P600"}, {2, "NUO4"}, {3, "Xone:92"}, {4, "---"}, {-1, "---"}};
    for (const auto& [model, name] : models)
    {
        ChannelEQForm::getEQModeString(model, text);
        EXPECT_EQ(text, name) << model;
    }
    ChannelForm::getInputSelectString(1, text);
    EXPECT_EQ(text, "External");
    // Relies on the call before having left "External" in the shared string.
    ChannelForm::getInputSelectString(7, text);
    EXPECT_EQ(text, "External") << "an unknown input leaves the text";
    ChannelForm::getInputSelectString(0, text);
    EXPECT_EQ(text, "Deck");
}
