/*
 * Checks how blocks reserved in a pool's layers are mixed into output waves. A test resets the
 * pool, fills blocks through source() in the active layer, then flushes with a mask that selects
 * the layers to mix, and reads m_left and m_right. One pool and one pair of outputs serve a whole
 * test, so each new round starts with reset(false). Layers are allocated outside realTime, while
 * reserving, filling and flushing run inside it.
 */
#include "engine/mixer/AudioPipes.h"
#include "tests/engine/mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::mixer::AudioPipes;
using mixertest::realTime;

namespace
{

constexpr uint32_t kPipesBlock = 128;

class AudioPipesTest : public ::testing::Test
{
protected:
    AudioPipesTest()
    {
        // Each output holds four blocks (512 frames), which is the limit that cuts flush(9, 1)
        // down to 4.
        m_left.create(kPipesBlock * 4, 44100);
        m_right.create(kPipesBlock * 4, 44100);
    }

    // Reserves block j in a pipe of the active layer and fills it.
    uint32_t source(uint32_t j, float value, uint32_t weight, int8_t pan)
    {
        // The returned pipe index and j together address the block, so both go to getBlock.
        const uint32_t p = m_pipes.alloc(j, 1);
        AudioWave& block = m_pipes.getBlock(p, j);
        block.m_uWeight = weight;
        block.m_cPan = pan;
        std::fill_n(block.getData(), kPipesBlock, value);
        return p;
    }

    uint32_t flush(uint32_t blocks, uint32_t mask)
    {
        uint32_t n = 0;
        realTime([&] { n = m_pipes.flushStereo(blocks, m_left, m_right, mask); });
        return n;
    }

    AudioPipes m_pipes{44100, kPipesBlock, 128};
    AudioWave m_left;
    AudioWave m_right;
};

TEST_F(AudioPipesTest, EngineLayersReachTheirOutputPairsUnchanged)
{
    // In milliseconds: 128 / 44100 s = 2.9025 ms.
    EXPECT_NEAR(m_pipes.getBlockDuration(), 2.9025f, 1e-4f);
    uint32_t layers[6];
    for (uint32_t k = 0; k < 6; ++k)
        layers[k] = m_pipes.allocLayer(1u << k);
    // Numbering starts at 1 because layer 0 exists from construction.
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(layers[k], k + 1);
    realTime(
        [&]
        {
            m_pipes.reset(false);
            for (uint32_t k = 0; k < 6; ++k)
            {
                m_pipes.setActiveLayer(layers[k]);
                // Pans -128 and 127 feed only the left and only the right output. Each layer has
                // its own level, so a block reaching the wrong pair shows up as a wrong value.
                source(0, 0.1f * (k + 1), 0x8000, -128);
                source(0, -0.1f * (k + 1), 0x8000, 127);
            }
        });
    for (uint32_t k = 0; k < 6; ++k)
    {
        ASSERT_EQ(flush(1, 1u << k), 1u);
        EXPECT_FLOAT_EQ(m_left[0], 0.1f * (k + 1)) << "pair " << k;
        EXPECT_FLOAT_EQ(m_right[kPipesBlock - 1], -0.1f * (k + 1)) << "pair " << k;
    }
}

TEST_F(AudioPipesTest, OutputsGetTheWeightedMeanByThePanLaw)
{
    // This layer shares mask 1 with layer 0, so one flush mixes sources from both.
    const uint32_t other = m_pipes.allocLayer(1);
    struct Case
    {
        int8_t panA;
        uint32_t weightA;
        int8_t panB;
        uint32_t weightB;
    };
    // Two sources, 1.0 and 0.0: each side is the mean weighted by the pan law's share.
    const Case cases[] = {{0, 0x8000, 0, 0x8000},  {-128, 0x8000, 127, 0x8000}, {0, 0x18000, 0, 0x8000},
                          {64, 0x8000, 0, 0x8000}, {-128, 0x8000, 0, 0x8000},   {0, 0x4000, 127, 0x10000}};
    for (const Case& c : cases)
    {
        realTime(
            [&]
            {
                m_pipes.reset(false);
                source(0, 1.0f, c.weightA, c.panA);
                m_pipes.setActiveLayer(other);
                source(0, 0.0f, c.weightB, c.panB);
            });
        flush(1, 1);
        // At pan 0 and weight 0x8000 the left share is 128 * 32768 >> 8 = 16384 and the right 129
        // * 32768 >> 8 = 16512. The hard pans need their own case: the formula would still leak
        // 128 to the far side.
        const auto share = [](int8_t pan, uint32_t w, bool left) -> double
        {
            if (left)
                return pan == 127 ? 0.0 : static_cast<double>((static_cast<uint32_t>(128 - pan) * w) >> 8);
            return pan == -128 ? 0.0 : static_cast<double>((w * static_cast<uint32_t>(pan + 129)) >> 8);
        };
        for (bool left : {true, false})
        {
            const double a = share(c.panA, c.weightA, left);
            const double b = share(c.panB, c.weightB, left);
            // Source B is 0.0, so only A's share remains in the numerator. For weights 0x18000 and
            // 0x8000 at pan 0, left is 49152 / (49152 + 16384) = 0.75.
            const double expected = a + b == 0.0 ? 0.0 : a / (a + b);
            EXPECT_NEAR(left ? m_left[5] : m_right[5], expected, 1e-6)
                << "pans " << int(c.panA) << "/" << int(c.panB) << (left ? " left" : " right");
        }
    }
}

TEST_F(AudioPipesTest, MonoOutputIsTheMeanOfAPair)
{
    realTime(
        [&]
        {
            m_pipes.reset(false);
            // The mono flush takes both hard-panned sides at equal weight: (0.8 + 0.2) / 2 = 0.5.
            source(0, 0.8f, 0x8000, -128);
            source(0, 0.2f, 0x8000, 127);
            m_pipes.flushMono(1, m_left, 1);
        });
    EXPECT_FLOAT_EQ(m_left[17], 0.5f);
}

TEST_F(AudioPipesTest, AnOutputWithoutContributorsIsSilentNotTheLastBlock)
{
    realTime(
        [&]
        {
            m_pipes.reset(false);
            // Puts 0.7 into both outputs first, so a flush that merely skipped them would leave it
            // visible.
            source(0, 0.7f, 0x8000, -128);
            source(0, 0.7f, 0x8000, 127);
        });
    flush(1, 1);
    ASSERT_FLOAT_EQ(m_left[0], 0.7f);

    // Nothing reserved at all.
    realTime([&] { m_pipes.reset(false); });
    flush(1, 1);
    EXPECT_EQ(*std::max_element(m_left.getData(), m_left.getData() + kPipesBlock), 0.0f);
    EXPECT_EQ(*std::max_element(m_right.getData(), m_right.getData() + kPipesBlock), 0.0f);

    // Reserved blocks that nobody gave a weight.
    flush(1, 1);
    realTime(
        [&]
        {
            m_pipes.reset(false);
            // This block carried weight 0x8000 in the first round; a weight surviving the reset
            // could let old samples through.
            m_pipes.alloc(0, 1);
            m_pipes.flushMono(1, m_left, 1);
        });
    EXPECT_EQ(*std::max_element(m_left.getData(), m_left.getData() + kPipesBlock), 0.0f);
}

TEST_F(AudioPipesTest, BlocksOfOneDeviceBufferFollowEachOther)
{
    realTime(
        [&]
        {
            m_pipes.reset(false);
            for (uint32_t j = 0; j < 3; ++j)
            {
                source(j, 0.25f * (j + 1), 0x8000, -128);
                source(j, -0.25f * (j + 1), 0x8000, 127);
            }
        });
    // Later block indices extend the same two pipes, so six reservations do not take six pipes.
    EXPECT_EQ(m_pipes.getUsedPipesInLayer(), 2u);
    ASSERT_EQ(flush(3, 1), 3u);
    for (uint32_t j = 0; j < 3; ++j)
    {
        EXPECT_FLOAT_EQ(m_left[j * kPipesBlock + 3], 0.25f * (j + 1));
        EXPECT_FLOAT_EQ(m_right[j * kPipesBlock + 3], -0.25f * (j + 1));
    }
    // More blocks than the output holds are cut to the output.
    EXPECT_EQ(flush(9, 1), 4u);
}

TEST_F(AudioPipesTest, RefusedReservationsChangeNothing)
{
    for (uint32_t l = 1; l < AudioPipes::c_uLayers; ++l)
        ASSERT_NE(m_pipes.allocLayer(1), 0u);
    // A result of 0 means refusal, since allocLayer never hands out layer 0. The next check makes
    // sure the refused mask did not land there.
    EXPECT_EQ(m_pipes.allocLayer(2), 0u);
    EXPECT_EQ(m_pipes.getLayerMask(0), 1u);

    realTime(
        [&]
        {
            m_pipes.reset(false);
            // Two blocks from index 127 would end at 129, one past the pool's 128. The result 0 is
            // also the first pipe's index, so the used length has to show that nothing was
            // reserved.
            EXPECT_EQ(m_pipes.alloc(127, 2), 0u);
            EXPECT_EQ(m_pipes.getUsedLength(0), 0u);
            for (uint32_t p = 0; p < AudioPipes::c_uPipes; ++p)
                EXPECT_EQ(m_pipes.alloc(0, 1), p);
            // Every pipe of the layer is taken up to block 1.
            EXPECT_EQ(m_pipes.alloc(0, 1), 0u);
            EXPECT_EQ(m_pipes.getUsedLength(0), 1u);
        });
}

TEST_F(AudioPipesTest, ConnectingALayerMergesItsPipes)
{
    realTime(
        [&]
        {
            m_pipes.reset(false);
            source(0, 0.6f, 0x8000, 0);
            source(0, 0.2f, 0x8000, 0);
            m_pipes.connectMono();
        });
    // Both sources now sit in one pipe as their mean, (0.6 + 0.2) / 2 = 0.4.
    EXPECT_EQ(m_pipes.getUsedPipesInLayer(), 1u);
    realTime([&] { m_pipes.flushMono(1, m_left, 1); });
    EXPECT_FLOAT_EQ(m_left[0], 0.4f);

    realTime(
        [&]
        {
            m_pipes.reset(false);
            source(0, 1.0f, 0x8000, -128);
            source(0, -1.0f, 0x8000, 127);
            m_pipes.connectStereo(1);
        });
    // Left and right must stay in separate pipes: merged into one, 1.0 and -1.0 would cancel to 0.
    EXPECT_EQ(m_pipes.getUsedPipesInLayer(), 2u);
    EXPECT_FALSE(m_pipes.isLayerInUse(1)); // the scratch layer is given back
    flush(1, 1);
    EXPECT_FLOAT_EQ(m_left[9], 1.0f);
    EXPECT_FLOAT_EQ(m_right[9], -1.0f);
}

} // namespace
