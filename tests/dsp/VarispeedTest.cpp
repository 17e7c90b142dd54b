/*
 * Checks variable-speed playback of an AudioWave. A step in 16.16 fixed point, where 0x10000 means
 * one source frame per output, drives scaleFreqX(), which moves the phase and history in
 * ScaleFreqData and the source position in the Area. run() wraps this for a single call on a fresh
 * state; other tests carry the state across calls or look at frame counts, step calculation, the
 * fade from history and target sizing.
 */
#include "dsp/src/AudioWave.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

AudioWave& ramp(AudioWave& w, uint32_t n)
{
    // Frame i holds i + 1, so an undelayed output names the frame it came from and 0 can only be
    // the empty history.
    w.setSize(n);
    for (uint32_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(i + 1);
    return w;
}

std::vector<float> run(int iMode, uint32_t uStep, uint32_t uOut, uint32_t* pConsumed = nullptr)
{
    AudioWave src, dst;
    ramp(src, 64);
    dst.setSize(uOut);
    AudioWave::ScaleFreqData state;
    state.m_iInterpolation = iMode;
    state.m_uStep = uStep;
    // On entry m_uSrc is the first source frame to read, and on return the first one not yet
    // taken.
    AudioWave::Area area{0, 0, uOut};
    dst.scaleFreqX(area, src, state);
    if (pConsumed)
        *pConsumed = area.m_uSrc;
    return std::vector<float>(dst.getData(), dst.getData() + uOut);
}

} // namespace

TEST(Varispeed, UnitStepDelaysByInterpolationOrder)
{
    uint32_t uConsumed = 0;
    EXPECT_EQ((std::vector<float>{0, 0, 1, 2, 3}), run(2, 0x10000, 5, &uConsumed));
    EXPECT_EQ(5u, uConsumed);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 4}), run(1, 0x10000, 5));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5}), run(0, 0x10000, 5));
}

TEST(Varispeed, HalfSpeedLinearInsertsMidpoints)
{
    // t is just under one half, about 0.49999, and weights the older frame: t * (0 - 1) + 1 gives
    // about 0.50001 between the empty history and the first frame.
    const float t = 1.0f + 32768.0f * -1.5259021893143654e-05f;
    const std::vector<float> out = run(1, 0x8000, 6);
    // phase 0x8000 (nothing taken), 0 (x0 taken), 0x8000, 0, ...
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(0.0f, out[1]);
    EXPECT_FLOAT_EQ(t * (0.0f - 1.0f) + 1.0f, out[2]);
    EXPECT_FLOAT_EQ(1.0f, out[3]);
    EXPECT_FLOAT_EQ(t * (1.0f - 2.0f) + 2.0f, out[4]);
}

TEST(Varispeed, DoubleSpeedTakesTwoFramesPerOutput)
{
    uint32_t uConsumed = 0;
    const std::vector<float> out = run(0, 0x20000, 5, &uConsumed);
    EXPECT_EQ((std::vector<float>{1, 3, 5, 7, 9}), out);
    EXPECT_EQ(10u, uConsumed);
    AudioWave::ScaleFreqData state;
    state.m_uStep = 0x20000;
    EXPECT_EQ(20u, AudioWave::getScaleFreqSourceSize(state, 10));
    // fast cubic playback keeps the last four frames taken in
    EXPECT_EQ((std::vector<float>{0, 2, 4, 6}), run(2, 0x20000, 4));
}

TEST(Varispeed, CountsMatchWhatResamplingConsumes)
{
    AudioWave::ScaleFreqData state;
    EXPECT_EQ(100u, AudioWave::getScaleFreqSize(state, 100));
    EXPECT_EQ(0u, AudioWave::getScaleFreqSize(state, 0));
    state.m_uStep = 0x18000;
    EXPECT_EQ(2u, AudioWave::getScaleFreqSize(state, 3));
    state.m_uStep = 0;
    EXPECT_EQ(0u, AudioWave::getScaleFreqSize(state, 3)); // a stopped reader yields no finite count

    for (uint32_t uStep : {0x8000u, 0xEB33u, 0x11340u, 0x18000u, 0x3A000u})
    {
        state.m_uStep = uStep;
        state.m_uPhase = 0x1234;
        // n outputs may not take more than 1000 frames, and n + 1 must take at least 1000.
        // Equality is allowed because one more output can end exactly on the last frame.
        const uint32_t n = AudioWave::getScaleFreqSize(state, 1000);
        EXPECT_LE(AudioWave::getScaleFreqSourceSize(state, n), 1000u);
        EXPECT_GE(AudioWave::getScaleFreqSourceSize(state, n + 1), 1000u);
    }
}

TEST(Varispeed, FactorGivesStep)
{
    AudioWave w;
    w.create(0, 48000);
    AudioWave::ScaleFreqData state;
    state.m_uPhase = 77;
    state.m_afHistory[0] = 1.0f;
    w.setScaleFreqFactor(state, 44100, 1.0, false);
    // 44100 / 48000 * 65536 is 60211.2, stored as 60211. Negative and oversized factors below are
    // clamped to the ends of the 32-bit range, and a true last argument clears phase and history.
    EXPECT_EQ(60211u, state.m_uStep);
    EXPECT_EQ(77u, state.m_uPhase);
    w.setScaleFreqFactor(state, 44100, -1.0, true);
    EXPECT_EQ(0u, state.m_uStep);
    EXPECT_EQ(0u, state.m_uPhase);
    EXPECT_EQ(0.0f, state.m_afHistory[0]);
    w.setScaleFreqFactor(state, 44100, 1e9, false);
    EXPECT_EQ(0xFFFFFFFFu, state.m_uStep);
}

TEST(Varispeed, BlocksContinueSeamlessly)
{
    AudioWave src, whole, parts;
    ramp(src, 64);
    whole.setSize(40);
    parts.setSize(40);
    AudioWave::ScaleFreqData a, b;
    a.m_uStep = b.m_uStep = 0xEB33;
    AudioWave::Area all{0, 0, 40};
    whole.scaleFreqX(all, src, a);
    AudioWave::Area first{0, 0, 17};
    parts.scaleFreqX(first, src, b);
    // The second block starts at the source position the first one left and goes on with state b,
    // whose phase and history make the join exact.
    AudioWave::Area second{first.m_uSrc, 17, 23};
    parts.scaleFreqX(second, src, b);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(whole[i], parts[i]) << i;
    EXPECT_EQ(all.m_uSrc, second.m_uSrc);
}

TEST(Varispeed, DecayFadesFromHistory)
{
    AudioWave w;
    w.setSize(3);
    AudioWave::ScaleFreqData state;
    state.m_afHistory[0] = 0.5f;
    w.scaleFreqDecayX(AudioWave::Area{0, 0, 3}, state);
    EXPECT_FLOAT_EQ(0.495f, w[0]);
    EXPECT_FLOAT_EQ(0.49005f, w[1]);
    EXPECT_EQ(w[2], state.m_afHistory[0]);
    EXPECT_EQ(w[1], state.m_afHistory[1]);

    // The next output, about 0.000099, is still written, but the history drops to 0, so a fade
    // ends instead of shrinking for ever.
    state.m_afHistory[0] = 0.0001f;
    w.scaleFreqDecayX(AudioWave::Area{0, 0, 1}, state);
    EXPECT_NE(0.0f, w[0]);
    EXPECT_EQ(0.0f, state.m_afHistory[0]);
}

TEST(Varispeed, CheckedFormsSizeTheTarget)
{
    AudioWave src, dst;
    ramp(src, 10);
    AudioWave::ScaleFreqData state;
    state.m_uStep = 0x20000;
    state.m_iInterpolation = 0;
    AudioWave::Area area{4, 2, 100};
    // Six frames remain from source position 4, enough for 3 outputs at two frames each, so the
    // request for 100 is cut and the target becomes 2 + 3 = 5 long.
    EXPECT_EQ(3u, dst.scaleFreqA(area, src, state));
    EXPECT_EQ(5u, dst.getSize());
    EXPECT_EQ(5.0f, dst[2]);
    EXPECT_EQ(9.0f, dst[4]);

    AudioWave::Area atEnd{10, 3, 5};
    EXPECT_EQ(0u, dst.scaleFreqA(atEnd, src, state));
    EXPECT_EQ(3u, dst.getSize());

    state.reset();
    state.m_uStep = 0x20000;
    dst.setSize(8);
    dst.scaleFreqC(src, state);
    EXPECT_EQ(5u, dst.getSize());
    EXPECT_EQ(9.0f, dst[4]);
}
