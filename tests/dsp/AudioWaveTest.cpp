/*
 * Pins down how a sample buffer owns its storage, copies and mixes areas, changes level, and
 * converts between floats and raw sample formats. An Area holds a source offset, a target offset
 * and a count, in that order. Weight 0x8000 is the neutral value, against which mixing and
 * levelling are measured. Expected values are mostly compared exactly, so a change of rounding or
 * scaling in a conversion shows up here.
 */
#include "dsp/src/AudioWave.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

void fill(AudioWave& w, std::initializer_list<float> values)
{
    w.setSize(static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (float v : values)
        w[i++] = v;
}

std::vector<float> samples(const AudioWave& w)
{
    return std::vector<float>(w.getData(), w.getData() + w.getSize());
}

} // namespace

TEST(AudioWave, ResizeKeepsSamplesAndFreesAtZero)
{
    AudioWave w;
    EXPECT_TRUE(w.setSize(10));
    for (uint32_t i = 0; i < 10; ++i)
        w[i] = static_cast<float>(i);
    // Comparing addresses, not just contents, shows that setting the same size does not
    // reallocate.
    const float* pBefore = w.getData();
    EXPECT_TRUE(w.setSize(10));
    EXPECT_EQ(pBefore, w.getData());

    w.setSize(20);
    EXPECT_EQ(20u, w.getCapacity());
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<float>(i), w[i]);

    const float* pGrown = w.getData();
    w.setSize(5); // shrinking keeps the storage
    EXPECT_EQ(pGrown, w.getData());
    EXPECT_EQ(20u, w.getCapacity());

    w.setSize(0);
    EXPECT_EQ(nullptr, w.getData());
    EXPECT_EQ(0u, w.getCapacity());
}

TEST(AudioWave, CreateResetsWeightEvenAtSameSize)
{
    AudioWave w;
    w.create(8, 48000);
    // Any value other than 0x8000 will do here; it makes the reset visible although the size stays
    // 8 and no new storage is needed.
    w.m_uWeight = 0x1234;
    w.create(8, 96000);
    EXPECT_EQ(0x8000u, w.m_uWeight);
    EXPECT_EQ(96000u, w.getSampleRate());
    EXPECT_EQ(8u, w.getSize());
}

TEST(AudioWave, AttachedMemoryIsNeverFreedOrTouched)
{
    std::array<float, 4> outside = {0.1f, 0.2f, 0.3f, 0.4f};
    {
        AudioWave w;
        w.setSize(16); // owned storage is released, not leaked, on attach
        w.m_uWeight = 7;
        w.attach(outside.data(), 4, 48000);
        EXPECT_TRUE(w.isAttached());
        EXPECT_EQ(0x8000u, w.m_uWeight);
        EXPECT_EQ(4u, w.getSize());
        EXPECT_EQ(outside.data(), w.getData());
    }
    // The inner wave has been destroyed by now, so an intact value shows that its destructor left
    // the attached memory alone.
    EXPECT_EQ(0.4f, outside[3]);

    AudioWave w;
    w.attach(outside.data(), 4, 44100);
    w.setSize(2); // resizing an attached buffer detaches it and allocates its own storage
    EXPECT_FALSE(w.isAttached());
    EXPECT_NE(outside.data(), w.getData());
    w[0] = 9.0f;
    EXPECT_EQ(0.1f, outside[0]);
}

TEST(AudioWave, CheckedCopiesClampTheirArea)
{
    AudioWave src, dst;
    fill(src, {1, 2, 3, 4, 5});
    fill(dst, {0, 0, 0});

    // The target offset 4 lies past the three samples of dst, so nothing is copied and the count
    // keeps its value 2.
    AudioWave::Area beyond{0, 4, 2};
    EXPECT_EQ(0u, dst.copyL(beyond, src));
    EXPECT_EQ(2u, beyond.m_uCount);

    AudioWave::Area over{3, 1, 10}; // source has 2 left, target 2
    EXPECT_EQ(2u, dst.copyL(over, src));
    EXPECT_EQ(2u, over.m_uCount);
    EXPECT_EQ((std::vector<float>{0, 4, 5}), samples(dst));

    // copyA resizes the target to fit: source offset 1 leaves 4 samples, written from target
    // offset 2, so dst ends with 2 + 4 = 6 samples.
    AudioWave::Area grow{1, 2, 10};
    EXPECT_EQ(4u, dst.copyA(grow, src));
    EXPECT_EQ((std::vector<float>{0, 4, 2, 3, 4, 5}), samples(dst));

    // Source offset 5 is exactly the end, so the count becomes 0. The target is still resized to
    // offset plus count, which cuts dst from 6 samples to 2.
    AudioWave::Area atEnd{5, 2, 3};
    EXPECT_EQ(0u, dst.copyA(atEnd, src));
    EXPECT_EQ(0u, atEnd.m_uCount);
    EXPECT_EQ(2u, dst.getSize());

    EXPECT_EQ(5u, dst.copyC(src));
    EXPECT_EQ(samples(src), samples(dst));
}

TEST(AudioWave, SilenceAndReverse)
{
    AudioWave w;
    fill(w, {1, 2, 3, 4, 5});
    w.silenceX(AudioWave::Area{0, 1, 0x80000000u}); // a count negative as signed does nothing
    w.reverseC();
    EXPECT_EQ((std::vector<float>{5, 4, 3, 2, 1}), samples(w));
    // The second field is the offset used when a wave works on itself: offset 1 and count 2 clear
    // indices 1 and 2.
    w.silenceX(AudioWave::Area{0, 1, 2});
    EXPECT_EQ((std::vector<float>{5, 0, 0, 2, 1}), samples(w));
    w.silenceC();
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 0}), samples(w));
}

TEST(AudioWave, MixIsAWeightedAverage)
{
    struct Case
    {
        uint32_t uSourceWeight, uOwnWeight;
        float fExpected;
    };
    // target 1.0, source 0.0
    for (const Case& c : {Case{0x8000, 0x8000, 0.5f}, Case{0, 0x8000, 1.0f}, Case{0x8000, 0, 0.0f},
                          Case{0x8000, 0x18000, 0.75f}})
    {
        AudioWave dst, src;
        fill(dst, {1.0f, 1.0f});
        fill(src, {0.0f, 0.0f});
        src.m_uWeight = c.uSourceWeight;
        dst.m_uWeight = c.uOwnWeight;
        EXPECT_EQ(2u, dst.mixX(AudioWave::Area{0, 0, 2}, src));
        EXPECT_FLOAT_EQ(c.fExpected, dst[1]) << c.uSourceWeight << " " << c.uOwnWeight;
        // Mixing does not add the source's weight to the target's; a caller that accumulates
        // several waves has to update it.
        EXPECT_EQ(c.uOwnWeight, dst.m_uWeight);
    }
}

TEST(AudioWave, VolumeOperations)
{
    AudioWave w;
    fill(w, {0.75f, -0.75f, 0.25f});
    // 0.75 * 2 = 1.5 is limited to 1.0, and the negative sample to -1.0, while 0.25 just doubles.
    w.scaleVolumeClipX(AudioWave::Area{0, 0, 3}, 2.0f);
    EXPECT_EQ((std::vector<float>{1.0f, -1.0f, 0.5f}), samples(w));
    w.scaleVolumeClipC(0.5f);
    EXPECT_EQ((std::vector<float>{0.5f, -0.5f, 0.25f}), samples(w));

    // From offset 2 only one of the three samples is left, so the count 10 is cut to 1.
    AudioWave::Area over{0, 2, 10};
    EXPECT_EQ(1u, w.scaleVolumeClipL(over, 2.0f));
    EXPECT_EQ(0.5f, w[2]);
    AudioWave::Area beyond{0, 4, 1};
    EXPECT_EQ(0u, w.scaleVolumeClipL(beyond, 2.0f));

    // The peak 0.25 needs a gain of 4, which takes -0.125 to -0.5; the sign and the ratio between
    // samples are kept.
    fill(w, {0.25f, -0.125f});
    w.normalizeVolumeC();
    EXPECT_EQ((std::vector<float>{1.0f, -0.5f}), samples(w));
    // A silent wave has no peak to scale by and must stay at zero, not turn into NaN.
    fill(w, {0.0f, 0.0f});
    w.normalizeVolumeC();
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), samples(w));
}

TEST(AudioWave, NormalizeLevelAppliesTheWeight)
{
    AudioWave w;
    fill(w, {0.75f, 0.25f});
    // The gain is weight / 0x8000, here 2: 0.75 would become 1.5 and is clipped to 1.0, and 0.25
    // becomes 0.5. The weight then returns to 0x8000, so a second call would not apply the gain
    // again.
    w.m_uWeight = 0x10000;
    EXPECT_TRUE(w.normalizeLevel());
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), samples(w));
    EXPECT_EQ(0x8000u, w.m_uWeight);

    // 0x4000 is half the neutral weight, so the samples are halved.
    w.m_uWeight = 0x4000;
    w.normalizeLevel();
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f}), samples(w));

    w.m_uWeight = 0;
    w.normalizeLevel();
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), samples(w));
    EXPECT_EQ(0x8000u, w.m_uWeight);
}

TEST(AudioWave, StereoOutputBytes)
{
    AudioWave left, right;
    fill(left, {-1.0f, 1.0f});
    fill(right, {0.5f, 0.0f});

    std::array<uint8_t, 8> s16{};
    // The return value is in bytes: 2 frames * 2 channels * 2 bytes = 8. Left and right alternate,
    // low byte first.
    EXPECT_EQ(8u, left.outDataStereoC(right, s16.data(), AudioWave::eS16));
    // -1.0 -> 0x8001, 0.5 -> 16383 (0x3FFF), 1.0 -> 0x7FFF, 0.0 -> 0
    EXPECT_EQ((std::array<uint8_t, 8>{0x01, 0x80, 0xFF, 0x3F, 0xFF, 0x7F, 0x00, 0x00}), s16);

    std::array<uint8_t, 12> s24{};
    EXPECT_EQ(12u, left.outDataStereoC(right, s24.data(), AudioWave::eS24));
    // Output scales by 8388607 and cuts the fraction off: -1.0 gives -8388607 (0x800001) and 0.5
    // gives 4194303 (0x3FFFFF).
    EXPECT_EQ((std::array<uint8_t, 12>{0x01, 0x00, 0x80, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0x7F, 0, 0, 0}), s24);

    std::array<int32_t, 4> s32{};
    EXPECT_EQ(16u, left.outDataStereoC(right, s32.data(), AudioWave::eS32));
    EXPECT_EQ(-2147483647, s32[0]);
    EXPECT_EQ(2147483647, s32[2]);

    std::array<uint8_t, 4> none{1, 2, 3, 4};
    // An unknown format writes nothing and returns 0, so the buffer keeps its earlier bytes.
    EXPECT_EQ(0u, left.outDataStereoC(right, none.data(), static_cast<AudioWave::eSampleFormat>(7)));
    EXPECT_EQ((std::array<uint8_t, 4>{1, 2, 3, 4}), none);
}

TEST(AudioWave, RawInputScaling)
{
    struct Case
    {
        AudioWave::eSampleFormat format;
        std::vector<uint8_t> raw;
        std::vector<float> expected;
    };
    // Input divides by a power of two, unlike output, which multiplies by one less. So the lowest
    // value maps to exactly -1.0 and the highest stays just below 1.0: 0xFF as eU8 is (255 - 128)
    // / 128 = 0.9921875. Unsigned formats have their zero at the middle of the range.
    const std::vector<Case> cases = {
        {AudioWave::eU8, {0x80, 0x00, 0xFF}, {0.0f, -1.0f, 0.9921875f}},
        {AudioWave::eS8, {0x80, 0x40}, {-1.0f, 0.5f}},
        {AudioWave::eS16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768.0f}},
        {AudioWave::eU16, {0x00, 0x00, 0x00, 0x80}, {-1.0f, 0.0f}},
        {AudioWave::eS24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {AudioWave::eS32, {0, 0, 0, 0x80, 0, 0, 0, 0xC0}, {-1.0f, -0.5f}},
    };
    for (const Case& c : cases)
    {
        AudioWave w;
        w.setSize(static_cast<uint32_t>(c.expected.size()));
        w.inDataC(c.raw.data(), c.format);
        EXPECT_EQ(c.expected, samples(w)) << "format " << c.format;
    }
}

TEST(AudioWave, ConversionsHonourBothOffsets)
{
    AudioWave left, right;
    left.setSize(4);
    right.setSize(4);
    left.silenceC();
    right.silenceC();
    const int16_t raw[] = {0, 0, 16384, -16384, 8192, -8192};
    // For raw stereo data the offset counts frames, not single values: source frame 1 starts at
    // raw[2], and its left value 16384 / 32768 = 0.5 lands at index 2.
    left.inDataStereoX(AudioWave::Area{1, 2, 2}, right, raw, AudioWave::eS16);
    EXPECT_EQ((std::vector<float>{0, 0, 0.5f, 0.25f}), samples(left));
    EXPECT_EQ((std::vector<float>{0, 0, -0.5f, -0.25f}), samples(right));

    std::array<int16_t, 4> out{};
    // Two samples from index 2 go to out[1] and out[2]; the zeros on both sides show that nothing
    // else is written. 0.5 * 32767 = 16383.5 is cut to 16383.
    EXPECT_EQ(4u, left.outDataX(AudioWave::Area{2, 1, 2}, out.data(), AudioWave::eS16));
    EXPECT_EQ((std::array<int16_t, 4>{0, 16383, 8191, 0}), out);

    std::array<float, 4> fl{};
    left.outDataC(fl.data(), AudioWave::eFloat32);
    EXPECT_EQ(0, std::memcmp(fl.data(), left.getData(), sizeof(fl)));
}

TEST(AudioWave, SamplesBeyondFullScaleWrapWithoutClipping)
{
    AudioWave w;
    fill(w, {2.0f, -2.0f, 1e12f, std::numeric_limits<float>::quiet_NaN()});
    std::array<int16_t, 4> s16{};
    w.outDataC(s16.data(), AudioWave::eS16);
    // 2.0 * 32767 = 65534 keeps its low 16 bits; huge values saturate before the cut.
    EXPECT_EQ(static_cast<int16_t>(0xFFFE), s16[0]);
    // -65534 is 0xFFFF0002 in 32 bits, so the low half is 2: an overshoot can come out near zero
    // or with the wrong sign. Callers that want limiting must clip first.
    EXPECT_EQ(static_cast<int16_t>(0x0002), s16[1]);
    // 1e12 saturates at 0x7FFFFFFF, whose low half 0xFFFF reads as -1.
    EXPECT_EQ(static_cast<int16_t>(0xFFFF), s16[2]);
    EXPECT_EQ(0, s16[3]);
}
