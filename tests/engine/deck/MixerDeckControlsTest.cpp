// The deck set's mixer controls: the conversions of the control values, talk-over ducking heard
// at the master output, and the settings the deck set keeps or applies to every deck.
#include "tests/engine/deck/DeckSetFixture.h"

namespace
{

using decksetfixture::AudioMixer;
using decksetfixture::MixerDeck;
using MixerDeckControlsTest = decksetfixture::DeckSetTest;

TEST(MixerDeckControlValues, ConvertBytesAsTheMixerTakesThem)
{
    struct Case
    {
        uint8_t byte;
        float knob, balance, punchIn;
    };
    const Case cases[] = {
        {0, 0.0f, -1.0f, 0.0f},
        {1, 1.0f / 255, 1.0f / 127 - 1.0f, 1.0f},
        {2, 2.0f / 255, 2.0f / 127 - 1.0f, 2.0f},
        {3, 3.0f / 255, 3.0f / 127 - 1.0f, 0.0f},
        {127, 127.0f / 255, 0.0f, 0.0f},
        {128, 128.0f / 255, 0.0f, 0.0f},
        {129, 129.0f / 255, 1.0f / 127, 0.0f},
        {255, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(MixerDeck::knobValue(c.byte), c.knob, 1e-6) << int(c.byte);
        EXPECT_NEAR(MixerDeck::balanceValue(c.byte), c.balance, 1e-6) << int(c.byte);
        EXPECT_EQ(MixerDeck::punchInValue(c.byte), c.punchIn) << int(c.byte);
    }
    EXPECT_EQ(MixerDeck::balanceValue(128), 0.0f);

    const std::pair<unsigned, AudioMixer::eFXSelect> effects[] = {
        {0, AudioMixer::eFXFilter}, {1, AudioMixer::eFXVCF},     {2, AudioMixer::eFXDelay},
        {3, AudioMixer::eFXReverb}, {4, AudioMixer::eFXFlanger}, {5, AudioMixer::eFXStuttrix},
        {6, AudioMixer::eFXNone},   {9, AudioMixer::eFXNone},    {0xFFFFFFFFu, AudioMixer::eFXNone},
    };
    for (const auto& [selection, effect] : effects)
        EXPECT_EQ(MixerDeck::effectSelection(selection), effect) << selection;
}

TEST_F(MixerDeckControlsTest, SwitchingTalkOverDucksTheMasterAtOnceAndReleasesIt)
{
    m_set.setDeckInputSelect(0, true);
    m_set.setDeckVolume(0, 255);
    m_set.setMasterTalkDuckingVolume(255);
    m_set.setMasterVolume(255);
    const float open = masterPeak();
    ASSERT_GT(open, 0.1f);
    const AudioMixer& mixer = m_set.getMixer();
    const float ducked = open * mixer.getCurve(AudioMixer::eCurveVolume, static_cast<int>(259 * 0.25f)) /
                         mixer.getCurve(AudioMixer::eCurveVolume, 259);

    // Deck A talks: its own channel is not ducked, the master is, without a new volume value.
    m_set.setMicTalkOver(0, true);
    EXPECT_NEAR(masterPeak(), ducked, 0.01f * open);
    // Deck B joining and leaving keeps the master ducked while deck A still talks.
    m_set.setMicTalkOver(1, true);
    m_set.setMicTalkOver(1, false);
    EXPECT_NEAR(masterPeak(), ducked, 0.01f * open);
    // A new volume value is ducked as well and never above unity.
    m_set.setMasterVolume(255);
    EXPECT_NEAR(masterPeak(), ducked, 0.01f * open);
    m_set.setMicTalkOver(0, false);
    EXPECT_NEAR(masterPeak(), open, 0.01f * open);
}

TEST_F(MixerDeckControlsTest, KeepsModesFlagsAndDeckWideSettings)
{
    for (unsigned v = 0; v <= 255; ++v)
    {
        m_set.setMasterTalkDuckingVolume(static_cast<uint8_t>(v));
        ASSERT_EQ(m_set.getMasterTalkDuckingVolume(), v);
    }

    m_set.setEQMode(1);
    EXPECT_EQ(m_set.getMixer().m_nEQModel, 2);
    m_set.setEQMode(7);
    EXPECT_EQ(m_set.getEQMode(), 7);
    EXPECT_EQ(m_set.getMixer().m_nEQModel, 2);

    // Every filter flag starts set; a filter setter sets only its own deck's flag again.
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_TRUE(m_set.fetchFilterChange(d));
    EXPECT_FALSE(m_set.fetchFilterChange(2));
    m_set.setFilterWidth(2, 40);
    EXPECT_TRUE(m_set.setFilterNotchMode(3, true));
    m_set.setFilterAmount(7, 40);
    EXPECT_FALSE(m_set.fetchFilterChange(0));
    EXPECT_TRUE(m_set.fetchFilterChange(2));
    EXPECT_TRUE(m_set.fetchFilterChange(3));
    EXPECT_FALSE(m_set.fetchFilterChange(2));
    EXPECT_FALSE(m_set.fetchFilterChange(7));

    EXPECT_EQ(m_set.getDeckBPMLimit(), 0.0f);
    m_set.setDeckBPMLimit(1, 140.0f);
    EXPECT_EQ(m_set.getDeckBPMLimit(), 140.0f);
    EXPECT_EQ(m_set.getDeck(1)->getBPMLimitMode(), 1);
    for (int d : {2, 3, MixerDeck::c_iPreviewDeck})
    {
        EXPECT_EQ(m_set.getDeck(d)->getBPMLimitMode(), 0) << d;
        EXPECT_EQ(m_set.getDeck(d)->getBPMLimit(), 0.0f) << d;
    }

    m_set.setExternalMixer(true);
    EXPECT_TRUE(m_set.getExternalMixer());
}

} // namespace
