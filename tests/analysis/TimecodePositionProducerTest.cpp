#include "analysis/PositionProducer.h"
#include "tests/analysis/TimecodeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using timecodesignal::Generator;
using timecodesignal::Options;

constexpr int c_iProducerBlock = 512;

struct Block
{
    double dTruthMs; // code position at the block's start
    double dPosition;
    double dSpeed;
    pp_state state;
};

// Runs the producer over `seconds` of the generator's signal at a speed that may vary
// with time; `wiring` builds the input the way cables wired as that fix would (bit 0 channel 0
// inverted, bit 1 the channels swapped), and bit 2 inverts channel 1, which no fix names: with
// it a record plays as one of the four wirings shifted by half a carrier cycle.
std::vector<Block> play(PositionProducer& producer, Generator& gen, double dSeconds,
                        const std::function<double(double)>& speedAt, int iWiring = 0, float fRate = 44100.0f)
{
    std::vector<Block> blocks;
    const int iBlocks = static_cast<int>(dSeconds * fRate / c_iProducerBlock);
    for (int b = 0; b < iBlocks; ++b)
    {
        std::vector<float> left, right;
        const double dTruth = gen.positionMs();
        gen.render(c_iProducerBlock, speedAt(b * static_cast<double>(c_iProducerBlock) / fRate), left, right);
        if (iWiring & 1)
            for (float& x : left)
                x = -x;
        if (iWiring & 4)
            for (float& x : right)
                x = -x;
        if (iWiring & 2)
            std::swap(left, right);
        float* apBuffers[2] = {left.data(), right.data()};
        double dPosition = 0.0, dSpeed = 0.0;
        producer.process(apBuffers, c_iProducerBlock, dPosition, dSpeed);
        blocks.push_back({dTruth, dPosition, dSpeed, producer.get_state()});
    }
    return blocks;
}

// Plays normal speed until the producer has locked (the wiring search gives each wiring
// 300 bits to settle and 600 to prove itself), at most `dMaxSeconds`.
bool lockOn(PositionProducer& producer, Generator& gen, int iWiring = 0, double dMaxSeconds = 8.0)
{
    for (double t = 0.0; t < dMaxSeconds && producer.get_state() != pp_state_locked; t += 0.25)
        play(
            producer, gen, 0.25, [](double) { return 1.0; }, iWiring);
    return producer.get_state() == pp_state_locked;
}

std::function<double(double)> constant(double v)
{
    return [v](double) { return v; };
}

struct Summary
{
    int iDecoded = 0;
    double dMaxError = 0.0;
};

Summary summarise(const std::vector<Block>& blocks, size_t from = 0)
{
    Summary s;
    for (size_t i = from; i < blocks.size(); ++i)
        if (blocks[i].dPosition >= 0.0)
        {
            ++s.iDecoded;
            s.dMaxError = std::max(s.dMaxError, std::fabs(blocks[i].dPosition - blocks[i].dTruthMs));
        }
    return s;
}

class PositionProducerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { PositionProducer::staticInit(); }
};
} // namespace

TEST_F(PositionProducerTest, LocksOntoAForwardRecordAndReportsPositionAndSpeed)
{
    PositionProducer producer;
    EXPECT_EQ(pp_state_on, producer.get_state());
    Generator gen(100000); // bits: 41.67 s into the code
    const std::vector<Block> warmUp = play(producer, gen, 2.0, constant(1.0));
    EXPECT_EQ(pp_state_calibrating, warmUp.front().state);
    EXPECT_EQ(-1.0, warmUp.front().dPosition); // no position yet, but the block's speed
    EXPECT_GT(warmUp.front().dSpeed, 0.3);
    ASSERT_EQ(pp_state_locked, producer.get_state());
    EXPECT_EQ(0, producer.get_cur_fix());

    const std::vector<Block> blocks = play(producer, gen, 3.0, constant(1.0));
    const Summary s = summarise(blocks);
    EXPECT_EQ(static_cast<int>(blocks.size()), s.iDecoded);
    EXPECT_LT(s.dMaxError, 1.0); // under one and a half bits
    for (const Block& b : blocks)
        ASSERT_NEAR(1.0, b.dSpeed, 0.01);
    EXPECT_GT(producer.getQuality(), 0.9f);
    // Gains follow the peaks toward 0.38 / amplitude at normal speed.
    EXPECT_LT(producer.getGainAdjust(0), 0.95f);
    EXPECT_GT(producer.getGainAdjust(0), 0.6f);
}

TEST_F(PositionProducerTest, FindsEveryWiring)
{
    for (int iWiring : {0, 1, 2, 3})
    {
        PositionProducer producer;
        Generator gen(400000);
        ASSERT_TRUE(lockOn(producer, gen, iWiring)) << iWiring;
        EXPECT_EQ(iWiring, producer.get_cur_fix());
        EXPECT_EQ((iWiring & 2) != 0, producer.getCalibrationLRSwap());
        EXPECT_EQ((iWiring & 1) != 0, producer.getCalibrationFixPhase());
        const Summary s = summarise(play(producer, gen, 1.0, constant(1.0), iWiring));
        EXPECT_GT(s.iDecoded, 80) << iWiring;
        EXPECT_LT(s.dMaxError, 1.0) << iWiring;
    }
}

TEST_F(PositionProducerTest, LocksWithEitherChannelOrBothInverted)
{
    // Channel 1 alone, both channels, and each with the channels swapped, at two places of a side.
    for (int iWiring : {4, 5, 6, 7})
        for (int iStart : {52345, 1234567})
        {
            PositionProducer producer;
            Generator gen(iStart);
            ASSERT_TRUE(lockOn(producer, gen, iWiring, 12.0)) << iWiring << " at " << iStart;
            const Summary s = summarise(play(producer, gen, 1.0, constant(1.0), iWiring));
            EXPECT_GT(s.iDecoded, 80) << iWiring << " at " << iStart;
            EXPECT_LT(s.dMaxError, 1.0) << iWiring << " at " << iStart;
        }
}

TEST_F(PositionProducerTest, FollowsBackwardAndVaryingSpeed)
{
    PositionProducer producer;
    Generator gen(2000000);
    ASSERT_TRUE(lockOn(producer, gen));

    const std::vector<Block> back = play(producer, gen, 2.0, constant(-1.0));
    const Summary sBack = summarise(back, back.size() / 4);
    EXPECT_GT(sBack.iDecoded, static_cast<int>(back.size() / 2));
    EXPECT_LT(sBack.dMaxError, 1.5);
    EXPECT_NEAR(-1.0, back.back().dSpeed, 0.01);
    EXPECT_LT(back.back().dPosition, back.front().dTruthMs);

    // Back to forward play, then a slow sweep from 0.7 to 1.4 times normal speed and back.
    // The slicer levels of slow (backward) play take a moment to fit fast play again.
    play(producer, gen, 1.0, constant(1.0));
    const std::vector<Block> sweep =
        play(producer, gen, 4.0, [](double t) { return 1.05 - 0.35 * std::cos(t * std::numbers::pi / 2.0); });
    const Summary sSweep = summarise(sweep, sweep.size() / 8);
    EXPECT_GT(sSweep.iDecoded, static_cast<int>(sweep.size() * 3 / 4));
    EXPECT_LT(sSweep.dMaxError, 1.5);
    EXPECT_EQ(pp_state_locked, producer.get_state());
}

// The last 49 seconds of a side: positions are reported up to the end of the code.
TEST_F(PositionProducerTest, PlaysToTheEndOfTheSide)
{
    PositionProducer producer;
    Generator gen(3312000 - 2400 * 6);
    ASSERT_TRUE(lockOn(producer, gen));
    const std::vector<Block> blocks = play(producer, gen, 2.0, constant(1.0));
    const Summary s = summarise(blocks);
    EXPECT_GT(s.iDecoded, static_cast<int>(blocks.size() * 9 / 10));
    EXPECT_LT(s.dMaxError, 1.0);
    EXPECT_GT(blocks.back().dPosition, 3194305 / 2.4);
}

TEST_F(PositionProducerTest, NoiseNeverGivesAPosition)
{
    PositionProducer producer;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    int iDecoded = 0;
    std::vector<int> fixes;
    for (int b = 0; b < 5 * 44100 / c_iProducerBlock; ++b)
    {
        std::vector<float> left(c_iProducerBlock), right(c_iProducerBlock);
        for (int i = 0; i < c_iProducerBlock; ++i)
        {
            left[static_cast<size_t>(i)] = noise(random);
            right[static_cast<size_t>(i)] = noise(random);
        }
        float* apBuffers[2] = {left.data(), right.data()};
        double dPosition = 0.0, dSpeed = 0.0;
        producer.process(apBuffers, c_iProducerBlock, dPosition, dSpeed);
        iDecoded += dPosition >= 0.0 ? 1 : 0;
        if (fixes.empty() || fixes.back() != producer.get_cur_fix())
            fixes.push_back(producer.get_cur_fix());
    }
    EXPECT_EQ(0, iDecoded);
    // The search keeps cycling through the wirings in order.
    ASSERT_GE(fixes.size(), 3u);
    for (size_t i = 1; i < fixes.size(); ++i)
        EXPECT_EQ((fixes[i - 1] + 1) % 4, fixes[i]);
    EXPECT_NE(pp_state_locked, producer.get_state());
}

TEST_F(PositionProducerTest, DecodesThroughModerateNoise)
{
    PositionProducer producer;
    Options options;
    options.fNoise = 0.05f; // about 20 dB below the carrier
    Generator gen(1200000, options);
    ASSERT_TRUE(lockOn(producer, gen));
    const std::vector<Block> blocks = play(producer, gen, 2.0, constant(1.0));
    const Summary s = summarise(blocks);
    EXPECT_GT(s.iDecoded, static_cast<int>(blocks.size() * 9 / 10));
    EXPECT_LT(s.dMaxError, 1.5);
}

TEST_F(PositionProducerTest, NeedleLiftIsSignalledAndTheNewPlaceFollowed)
{
    PositionProducer producer;
    Generator gen(700000);
    ASSERT_TRUE(lockOn(producer, gen));
    EXPECT_FALSE(producer.fetchNeedleLiftedEvent());

    // 100 ms of silence: the needle is up.
    Options silent;
    silent.fAmplitude = 0.0f;
    Generator quiet(0, silent);
    play(producer, quiet, 0.1, constant(1.0));
    EXPECT_FALSE(producer.isSignalPresent());
    EXPECT_TRUE(producer.fetchNeedleLiftedEvent());
    EXPECT_FALSE(producer.fetchNeedleLiftedEvent());

    // Dropped 30 s further on: the signal is back and the new place is reported.
    Generator moved(gen.positionBits() + 72000);
    const std::vector<Block> after = play(producer, moved, 1.0, constant(1.0));
    EXPECT_TRUE(producer.isSignalPresent());
    EXPECT_EQ(pp_state_locked, producer.get_state());
    const Summary s = summarise(after, after.size() / 2);
    EXPECT_EQ(static_cast<int>(after.size() - after.size() / 2), s.iDecoded);
    EXPECT_LT(s.dMaxError, 1.0);
}

TEST_F(PositionProducerTest, GainsFreezeAwayFromNormalSpeed)
{
    PositionProducer producer;
    Generator gen(300000);
    play(producer, gen, 1.0, constant(0.5));
    EXPECT_EQ(1.0f, producer.getGainAdjust(0));
    EXPECT_EQ(1.0f, producer.getGainAdjust(1));
    EXPECT_EQ(1.0f, producer.getGainAdjust(2));
}

TEST_F(PositionProducerTest, PositionErrorCorrectionSetsTheLookupThreshold)
{
    PositionProducer producer;
    EXPECT_NEAR(0.4545f, producer.getPositionErrorCorrection(), 1e-4f);
    struct Case
    {
        float x;
        int iThreshold;
    };
    for (const Case c : {Case{1.0f, 24}, Case{0.0f, 2}, Case{0.5f, 13}})
    {
        producer.setPositionErrorCorrection(c.x);
        EXPECT_EQ(c.iThreshold, producer.getDecoder().getValidLookUpThreshold()) << c.x;
    }
    EXPECT_NEAR(0.5f, producer.getPositionErrorCorrection(), 1e-6f);
}

TEST_F(PositionProducerTest, StateOnKeepsOrForgetsTheWiring)
{
    PositionProducer producer;
    Generator gen(900000);
    ASSERT_TRUE(lockOn(producer, gen));
    const float fQuality = producer.getQuality();

    producer.set_state_on(true);
    EXPECT_EQ(pp_state_locked, producer.get_state());
    EXPECT_EQ(fQuality, producer.getQuality()); // statistics kept
    EXPECT_EQ(0.0f, producer.getSpeed());

    producer.set_state_on(false);
    EXPECT_EQ(pp_state_on, producer.get_state());
    EXPECT_EQ(0u, producer.getDecoder().getBitCount());

    producer.set_state_off();
    EXPECT_EQ(pp_state_off, producer.get_state());
    play(producer, gen, 0.05, constant(1.0));
    EXPECT_EQ(pp_state_calibrating, producer.get_state()); // bits make it search again
}
