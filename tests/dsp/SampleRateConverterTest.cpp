/*
 * Checks the sample rate converter from two sides: its frame bookkeeping and the samples it puts
 * out. The helper run() feeds a signal block by block, asks how many target frames each block
 * yields, and follows the same position in a second instance that gets no audio. Several tests
 * compare its output with values worked out from the kernel and its delay; the rest call the
 * converter directly. History and position carry over from one call to the next, so block order
 * matters.
 */
#include "dsp/src/SampleRateConverter.h"
#include "tests/dsp/ConverterDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using converterdoubles::Array;
using converterdoubles::Block;
using QV::DSP::SampleRateConverter;

namespace
{

// Runs a mono signal through the converter in blocks, sizing each target block by the
// block contract, and checks after every block that the position equals what the
// frame accounting alone predicts.
std::vector<float> run(SampleRateConverter& converter, const std::vector<float>& input,
                       const std::vector<unsigned>& blockSizes, float fSrc, float fDst)
{
    // This instance gets init() and advance() but no convert(), so its position comes from
    // arithmetic alone. It stays on high quality even when the converter under test uses another
    // one, because the position depends on the rates and not on the kernel.
    SampleRateConverter accounting;
    accounting.init(fSrc, fDst, 1, SampleRateConverter::eQualityHigh);
    std::vector<float> output;
    size_t uPos = 0;
    // The size list starts over when the input outlasts it, and the last block is cut to what is
    // left. The list must not be empty, because of the modulo, and needs a size above 0 or uPos
    // would never reach the end.
    for (size_t b = 0; uPos < input.size(); ++b)
    {
        const unsigned e =
            static_cast<unsigned>(std::min<size_t>(blockSizes[b % blockSizes.size()], input.size() - uPos));
        const unsigned c = converter.getTargetFrames(e);
        // This helper uses EXPECT because gtest's ASSERT macros return without a value, which a
        // function returning a vector cannot do.
        EXPECT_EQ(c, accounting.getTargetFrames(e));
        Block src(1, e), dst(1, c);
        std::copy_n(input.begin() + static_cast<long>(uPos), e, src.m_samples[0].begin());
        Array srcArray({&src}, e), dstArray({&dst}, c);
        converter.convert(srcArray, dstArray);
        accounting.advance(e, c);
        // (k = 0, F = D) and (k = 1, F = 0) are the same position: compare k * D + F.
        const double dD = converter.getDenominator();
        EXPECT_EQ(accounting.getPending() * dD + accounting.getPhase(),
                  converter.getPending() * dD + converter.getPhase())
            << "block " << b;
        output.insert(output.end(), dst.m_samples[0].begin(), dst.m_samples[0].end());
        uPos += e;
    }
    return output;
}

} // namespace

TEST(SampleRateConverter, ChoosesThePathByRatio)
{
    // One target frame advances the source by uWhole + fRemainder / fDenominator frames. From
    // 48000 to 44100 that is 1 + 3900 / 44100; for the doubler it is 0 + 1 / 2, counted in units
    // of the factor instead of the rates.
    struct Case
    {
        float fSrc, fDst;
        SampleRateConverter::eMode mode;
        unsigned uFactor, uWhole;
        float fRemainder, fDenominator;
    };
    const Case cases[] = {
        {44100, 44100, SampleRateConverter::eModePassThrough, 0, 1, 0, 44100},
        {44100, 88200, SampleRateConverter::eModeDouble, 2, 0, 1, 2},
        {44100, 132300, SampleRateConverter::eModeUp, 3, 0, 1, 3},
        {96000, 48000, SampleRateConverter::eModeHalf, 2, 2, 0, 48000},
        {192000, 48000, SampleRateConverter::eModeDown, 4, 4, 0, 48000},
        {48000, 44100, SampleRateConverter::eModeGeneral, 0, 1, 3900, 44100},
        {44100, 48000, SampleRateConverter::eModeGeneral, 0, 0, 44100, 48000},
    };
    for (const Case& c : cases)
    {
        SampleRateConverter converter;
        converter.init(c.fSrc, c.fDst, 2, SampleRateConverter::eQualityHigh);
        EXPECT_EQ(c.mode, converter.getMode()) << c.fSrc << " " << c.fDst;
        EXPECT_EQ(c.uFactor, converter.getFactor()) << c.fSrc << " " << c.fDst;
        EXPECT_EQ(c.uWhole, converter.getWhole()) << c.fSrc << " " << c.fDst;
        EXPECT_EQ(c.fRemainder, converter.getRemainder()) << c.fSrc << " " << c.fDst;
        EXPECT_EQ(c.fDenominator, converter.getDenominator()) << c.fSrc << " " << c.fDst;
        EXPECT_EQ(1, converter.getPending());
        EXPECT_EQ(0.0f, converter.getPhase());
    }
    SampleRateConverter idle;
    idle.init(0.0f, 48000.0f, 2, SampleRateConverter::eQualityHigh);
    EXPECT_EQ(SampleRateConverter::eModeIdle, idle.getMode());
}

TEST(SampleRateConverter, BlockContractAndStatusUpdate)
{
    SampleRateConverter up;
    up.init(44100, 48000, 1, SampleRateConverter::eQualityHigh);
    // Target frame j needs 1 + floor(j * 44100 / 48000) source frames. With 512 at hand j may run
    // up to 557, as 557 * 0.91875 is 511.7, which makes 558 frames.
    EXPECT_EQ(558u, up.getTargetFrames(512));

    SampleRateConverter down;
    down.init(48000, 44100, 1, SampleRateConverter::eQualityHigh);
    // Counted in units of 1 / 44100 source frame, the position starts at 44100, gains 471 * 48000
    // = 22608000 and loses 512 * 44100 = 22579200. The 72900 left are one pending frame and a
    // phase of 28800.
    down.advance(512, 471);
    EXPECT_EQ(28800.0f, down.getPhase());
    EXPECT_EQ(1, down.getPending());
}

TEST(SampleRateConverter, ExactFrameAccountingBetweenEngineRates)
{
    const float rates[] = {44100, 48000, 88200, 96000};
    // Engine block sizes of every rate, and an odd one.
    const std::vector<unsigned> blocks = {128, 139, 256, 279, 512, 1};
    std::vector<float> input(6000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    for (float fSrc : rates)
    {
        for (float fDst : rates)
        {
            SCOPED_TRACE(testing::Message() << fSrc << " -> " << fDst);
            SampleRateConverter converter;
            converter.init(fSrc, fDst, 1, SampleRateConverter::eQualityHigh);
            const std::vector<float> out = run(converter, input, blocks, fSrc, fDst);
            // Over the whole stream the output length follows the ratio.
            EXPECT_NEAR(input.size() * fDst / fSrc, static_cast<double>(out.size()), 2.0);
        }
    }
}

TEST(SampleRateConverter, DcResponseOfEveryPath)
{
    const float pairs[][2] = {{44100, 44100},  {44100, 88200}, {44100, 132300}, {96000, 48000},
                              {192000, 48000}, {48000, 44100}, {44100, 48000},  {44100, 96000}};
    const std::vector<float> ones(4000, 1.0f);
    for (const auto& pair : pairs)
    {
        for (auto quality : {SampleRateConverter::eQualityLow, SampleRateConverter::eQualityMedium,
                             SampleRateConverter::eQualityHigh})
        {
            SCOPED_TRACE(testing::Message() << pair[0] << " -> " << pair[1] << " quality " << quality);
            SampleRateConverter converter;
            converter.init(pair[0], pair[1], 1, quality);
            // A constant input makes each output the sum of the kernel weights at its phase, so a
            // gain error or a ripple between phases shows directly.
            const std::vector<float> out = run(converter, ones, {256}, pair[0], pair[1]);
            // This keeps out.size() - 200 from wrapping below zero and puts the samples looked at
            // well past the rise from the empty history.
            ASSERT_GT(out.size(), 400u);
            // The stretched low-quality kernel ripples by a few tenths of a percent.
            const float fTolerance = quality == SampleRateConverter::eQualityLow ? 5e-3f : 1e-3f;
            for (size_t i = out.size() - 200; i < out.size(); ++i)
                ASSERT_NEAR(1.0f, out[i], fTolerance) << i;
        }
    }
}

// Even outputs are the source frames themselves, 8 frames late, so the impulse returns whole at j
// = 16. Odd outputs lie halfway between and pass through 16 taps: j = 15 and j = 17 meet the
// kernel at -0.5 and 0.5, with weights of about 0.627. Thirty-two outputs show the whole response.
TEST(SampleRateConverter, ImpulseThroughTheDoubler)
{
    SampleRateConverter converter;
    converter.init(44100, 88200, 1, SampleRateConverter::eQualityHigh);
    std::vector<float> impulse(40, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = run(converter, impulse, {40}, 44100, 88200);
    ASSERT_EQ(80u, out.size());
    for (unsigned j = 0; j < 32; ++j)
    {
        const float fExpected =
            j % 2 ? SampleRateConverter::kaisersinc(static_cast<float>(j / 2) - 7.5f, 16, 8.0f)
                  : (j == 16 ? 1.0f : 0.0f);
        EXPECT_NEAR(fExpected, out[j], 1e-6f) << j;
    }
}

TEST(SampleRateConverter, DownByFourAveragesIntoOneFrameOfFour)
{
    SampleRateConverter converter;
    converter.init(192000, 48000, 1, SampleRateConverter::eQualityHigh);
    std::vector<float> input(4 * 100, 0.0f);
    // An impulse on a multiple of 4 would meet the kernel only at whole target frames, where it is
    // 1 or 0. Frame 1 lies between them and so tests a fractional weight.
    input[1] = 1.0f;
    const std::vector<float> out = run(converter, input, {64}, 192000, 48000);
    EXPECT_EQ(100u, out.size());
    // A lone impulse lands 8 target frames late, scaled by 1/4: the first target frame is
    // completed by source frame 0, the next by frame 4, so frame 1 sits 3/4 of a frame
    // before the instant of target frame 9.
    EXPECT_NEAR(0.25f * SampleRateConverter::kaisersinc(-0.75f, 16, 8.0f), out[9], 1e-6f);
}

TEST(SampleRateConverter, KaiserSinc)
{
    EXPECT_EQ(1.0f, SampleRateConverter::kaisersinc(0.0f, 16, 8.0f));
    EXPECT_NEAR(0.627376f, SampleRateConverter::kaisersinc(0.5f, 16, 8.0f), 1e-6f);
    for (float x : {1.0f, -3.0f, 7.0f})
        EXPECT_NEAR(0.0f, SampleRateConverter::kaisersinc(x, 16, 8.0f), 1e-7f) << x;
    // These are the taps of the doubler's odd outputs. Their sum is the gain for a constant
    // signal, here about 4e-6 short of 1.
    float fSum = 0.0f;
    for (int q = 0; q < 16; ++q)
        fSum += SampleRateConverter::kaisersinc(static_cast<float>(q) - 7.5f, 16, 8.0f);
    EXPECT_NEAR(0.9999958f, fSum, 2e-6f);
}

TEST(SampleRateConverter, PolynomialKernelWeights)
{
    SampleRateConverter::InterpolCoefficients low(SampleRateConverter::eQualityLow);
    EXPECT_EQ(0.0f, low.getPolyCoefficient(1, 0, 1.0f, 1.0f));
    EXPECT_EQ(-0.5f, low.getPolyCoefficient(1, 1, 1.0f, 1.0f));
    EXPECT_EQ(1.0f, low.getPolyCoefficient(1, 2, 1.0f, 1.0f));
    EXPECT_EQ(-0.5f, low.getPolyCoefficient(1, 3, 1.0f, 1.0f));

    SampleRateConverter up;
    up.init(44100, 48000, 1, SampleRateConverter::eQualityLow);
    ASSERT_EQ(4u, up.getTaps());
    float w[8];
    up.getGeneralWeights(0.0f, w);
    // History order, oldest first: ages 3, 2, 1, 0.
    EXPECT_EQ(0.0f, w[0]);
    // At phase 0 the whole weight sits on age 2, which makes the 4-tap kernel an exact delay of
    // two source frames.
    EXPECT_EQ(1.0f, w[1]);
    EXPECT_EQ(0.0f, w[2]);
    EXPECT_EQ(0.0f, w[3]);
    for (float fMu : {0.1f, 0.5f, 0.9f})
    {
        up.getGeneralWeights(fMu, w);
        EXPECT_NEAR(1.0f, w[0] + w[1] + w[2] + w[3], 1e-6f) << fMu;
    }

    SampleRateConverter down;
    down.init(48000, 44100, 1, SampleRateConverter::eQualityLow);
    ASSERT_EQ(5u, down.getTaps());
    auto sum = [&](float fMu)
    {
        down.getGeneralWeights(fMu, w);
        return w[0] + w[1] + w[2] + w[3] + w[4];
    };
    // The stretched weights no longer add up to exactly 1 and their sum changes with the phase, so
    // the constant-input test needs a wider tolerance for low quality.
    EXPECT_NEAR(1.000942f, sum(0.0f), 1e-5f);
    EXPECT_NEAR(0.999877f, sum(0.3f), 1e-5f);

    SampleRateConverter high;
    high.init(44100, 48000, 1, SampleRateConverter::eQualityHigh);
    EXPECT_EQ(8u, high.getTaps());
}

TEST(SampleRateConverter, HighQualityGoingUpDelaysByFourFrames)
{
    SampleRateConverter converter;
    converter.init(44100, 48000, 1, SampleRateConverter::eQualityHigh);
    std::vector<float> input(2000);
    const double w = 2 * M_PI * 440.0 / 44100.0;
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(w * static_cast<double>(i)));
    const std::vector<float> out = run(converter, input, {512}, 44100, 48000);
    // Target frame j stands for source instant j * 44100/48000 - 4.
    for (size_t j = 200; j < 1800; j += 97)
    {
        const double dSource = static_cast<double>(j) * 44100.0 / 48000.0 - 4.0;
        EXPECT_NEAR(std::sin(w * dSource), out[j], 2e-3) << j;
    }
}

TEST(SampleRateConverter, SilentBlocksAndMutedChannelsAreNotProcessed)
{
    SampleRateConverter converter;
    converter.init(44100, 88200, 3, SampleRateConverter::eQualityHigh);
    Block src0(2, 64, 1.0f), src1(1, 64, 1.0f);
    src0.m_uChannelOffMask = 0x2; // second channel off
    src1.m_bSilent = true;
    Block dst0(2, 128, -7.0f), dst1(1, 128, -7.0f);
    Array srcArray({&src0, &src1}, 64), dstArray({&dst0, &dst1}, 128);
    converter.convert(srcArray, dstArray);
    // Even output 126 is source frame 63 - 8 = 55, which the doubler passes on without
    // interpolation, so it must be exactly 1.
    EXPECT_EQ(1.0f, dst0.m_samples[0][126]);
    EXPECT_EQ(-7.0f, dst0.m_samples[1][127]);
    EXPECT_EQ(-7.0f, dst1.m_samples[0][0]);
    EXPECT_EQ(1, dst0.m_iMapCopies);
    EXPECT_EQ(2.0f, dst0.m_fMapFactor);

    // Nothing processed: the position advances, no events move.
    SampleRateConverter general;
    general.init(48000, 44100, 1, SampleRateConverter::eQualityHigh);
    Block silent(1, 512), out(1, 471);
    silent.m_bSilent = true;
    Array s({&silent}, 512), t({&out}, 471);
    general.convert(s, t);
    EXPECT_EQ(28800.0f, general.getPhase());
    EXPECT_EQ(1, general.getPending());
    EXPECT_EQ(0, out.m_iMapCopies);
}

TEST(SampleRateConverter, PassThroughCopiesAndWidensTheTarget)
{
    SampleRateConverter converter;
    converter.init(48000, 48000, 2, SampleRateConverter::eQualityHigh);
    Block src(2, 100, 0.5f), dst(2, 60, 0.0f);
    // The target claims 60 frames but gets room for 100. resize() may move the samples, so the
    // pointer list is rebuilt, and after it the pointer to that list.
    dst.m_samples[0].resize(100);
    dst.m_samples[1].resize(100);
    dst.m_pointers = {dst.m_samples[0].data(), dst.m_samples[1].data()};
    dst.m_ppChannels = dst.m_pointers.data();
    src.m_uChannelOffMask = 0x1;
    converter.convertBlock(src, dst);
    EXPECT_EQ(100u, dst.m_uNumFrames);
    EXPECT_EQ(0.0f, dst.m_samples[0][99]);
    EXPECT_EQ(0.5f, dst.m_samples[1][99]);
    EXPECT_EQ(0x1, dst.m_uChannelOffMask);
    EXPECT_EQ(1.0f, dst.m_fMapFactor);

    src.m_bSilent = true;
    converter.convertBlock(src, dst);
    EXPECT_TRUE(dst.m_bSilent);
}

TEST(SampleRateConverter, TailFlushesTheFilterAndResets)
{
    SampleRateConverter converter;
    converter.init(44100, 88200, 1, SampleRateConverter::eQualityHigh);
    // Four real frames, an impulse first: the tail extends them with silence so that the
    // impulse, 8 source frames late, still comes out.
    Block src(1, 4), dst(1, 24, -1.0f);
    src.m_samples[0][0] = 1.0f;
    Array srcArray({&src}, 4), dstArray({&dst}, 24);
    // 24 target frames need 12 source frames, 4 real and 8 of silence. The impulse at frame 0
    // comes out at 2 * 8 = 16, and afterwards the position is back at its starting values.
    converter.convertTail(srcArray, dstArray);
    EXPECT_EQ(1.0f, dst.m_samples[0][16]);
    EXPECT_EQ(0.0f, dst.m_samples[0][0]);
    EXPECT_EQ(1, dst.m_iMapCopies);
    EXPECT_EQ(1, converter.getPending());
    EXPECT_EQ(0.0f, converter.getPhase());

    // After the reset the next stream starts from silence.
    Block next(1, 4, 0.0f), out(1, 8, -1.0f);
    Array nextArray({&next}, 4), outArray({&out}, 8);
    // After 12 frames the impulse would still lie inside the 16 taps, so without a cleared history
    // odd outputs would carry it. The fill of -1 also exposes a sample left unwritten.
    converter.convert(nextArray, outArray);
    for (float x : out.m_samples[0])
        EXPECT_EQ(0.0f, x);
}
