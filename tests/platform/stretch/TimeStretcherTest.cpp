#include "platform/stretch/TimeStretcher.h"
#include "foundation/RealTimeScope.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The sanitizer runtimes call this hook on every allocation, malloc and aligned ones included
// (the real-time guard sees only operator new, and the engine allocates with malloc). Weak: the
// test sources are not instrumented, and a build without the runtimes leaves it null.
extern "C" __attribute__((weak)) int
__sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                          void (*freeHook)(const volatile void*));

using plat::stretch::TimeStretcher;

namespace
{

double peakFrequency(const std::vector<float>& x, size_t from, size_t count, double rate)
{
    std::vector<float> in(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + count));
    std::vector<fftwf_complex> out(count / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(count), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    size_t best = 1;
    for (size_t k = 1; k < out.size(); ++k)
        if (std::hypot(out[k][0], out[k][1]) > std::hypot(out[best][0], out[best][1]))
            best = k;
    return best * rate / count;
}

// Streams a sine through the stretcher in blocks, counting input and output.
struct Stretched
{
    std::vector<float> output;
    long input = 0;
    unsigned shortBlocks = 0;
};

// A 1 kHz sine, or (hz 0) a sweep whose phase tells every sample apart.
double signal(long i, double hz)
{
    const double t = i / 44100.0;
    return 0.5 * std::sin(2 * M_PI * (hz > 0 ? hz * t : 200 * t + 400 * t * t));
}

Stretched stretch(float factor, int block, int blocks, double hz = 1000.0)
{
    auto s = TimeStretcher::create(2, 44100);
    EXPECT_NE(s, nullptr);
    float accepted = factor;
    s->setStretchFactor(accepted);
    EXPECT_FLOAT_EQ(accepted, factor);
    Stretched run;
    std::vector<float> l(TimeStretcher::c_maxInput), r(TimeStretcher::c_maxInput);
    float* io[2] = {l.data(), r.data()};
    for (int b = 0; b < blocks; ++b)
    {
        const int k = s->getFramesNeeded(block);
        for (int i = 0; i < k; ++i)
            l[i] = r[i] = static_cast<float>(signal(run.input + i, hz));
        run.input += k;
        {
            QV::RealTimeScope audioThread;
            s->processData(io, k);
        }
        run.output.insert(run.output.end(), l.begin(), l.begin() + block);
    }
    run.shortBlocks = s->getShortfalls();
    return run;
}

TEST(TimeStretcher, ChangesTheDurationButNotThePitch)
{
    for (float factor : {1.0f / 1.1f, 1.0f, 1.5f})
    {
        SCOPED_TRACE(factor);
        const Stretched run = stretch(factor, 256, 600);
        EXPECT_EQ(run.shortBlocks, 0u);
        EXPECT_NEAR(peakFrequency(run.output, 44100, 32768, 44100.0), 1000.0, 5.0);
        // Input is the output divided by the factor, plus the look-ahead once.
        const double proportional = 600 * 256 / factor;
        EXPECT_GT(run.input, proportional);
        EXPECT_LT(run.input, proportional + 12000);
    }
}

TEST(TimeStretcher, OutputStartsAlignedWithTheInput)
{
    // At factor 1 the output is the input itself, without the engine's delay (a sweep, so that
    // one period cannot stand for another).
    const Stretched run = stretch(1.0f, 128, 400, 0.0);
    double best = 1e9;
    int bestLag = 0;
    for (int lag = -400; lag <= 400; ++lag)
    {
        double e = 0;
        for (size_t i = 20000; i < 40000; ++i)
        {
            const double ref = signal(static_cast<long>(i) + lag, 0.0);
            e += (run.output[i] - ref) * (run.output[i] - ref);
        }
        if (e < best)
        {
            best = e;
            bestLag = lag;
        }
    }
    EXPECT_LE(std::abs(bestLag), 8);
}

// The stretcher tells the engine of a process size far below its largest input (the engine's
// output ring grows with that size). Inputs up to the largest, at both ends of the factor range,
// must come out as from an engine told of the largest input: same frames, same values.
TEST(TimeStretcher, LargeInputsMatchAnEngineSizedForThem)
{
    using RubberBand::RubberBandStretcher;
    for (float factor : {TimeStretcher::c_minFactor, TimeStretcher::c_maxFactor})
    {
        SCOPED_TRACE(factor);
        auto s = TimeStretcher::create(2, 44100);
        float accepted = factor;
        s->setStretchFactor(accepted);
        RubberBandStretcher ref(44100, 2,
                                RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
                                    RubberBandStretcher::OptionWindowShort,
                                TimeStretcher::c_maxFactor, 1.0);
        ref.setMaxProcessSize(TimeStretcher::c_maxInput);
        ref.setTimeRatio(1.0);
        // The same start as the stretcher's: a pad of silence in at factor 1, the engine's delay
        // dropped, then the factor.
        std::vector<float> pad(ref.getPreferredStartPad(), 0.0f);
        const float* padIo[2] = {pad.data(), pad.data()};
        ref.process(padIo, pad.size(), false);
        size_t refDrop = ref.getStartDelay();
        ref.setTimeRatio(factor);

        std::vector<float> l(TimeStretcher::c_maxInput), r(TimeStretcher::c_maxInput);
        std::vector<float> inL(TimeStretcher::c_maxInput), inR(TimeStretcher::c_maxInput);
        std::vector<float> refL(1 << 19), refR(1 << 19);
        std::vector<float> ours[2], theirs[2];
        long input = 0;
        // The first block brings the look-ahead; the long ones ask for the largest inputs.
        for (int b = 0; b < 60; ++b)
        {
            const int block = b % 10 == 5 ? 2240 : 279;
            const int k = s->getFramesNeeded(block);
            for (int i = 0; i < k; ++i)
            {
                inL[i] = l[i] = static_cast<float>(signal(input + i, 0.0));
                inR[i] = r[i] = static_cast<float>(signal(input + i, 1000.0));
            }
            input += k;
            float* io[2] = {l.data(), r.data()};
            {
                QV::RealTimeScope audioThread;
                s->processData(io, k);
            }
            ours[0].insert(ours[0].end(), l.begin(), l.begin() + block);
            ours[1].insert(ours[1].end(), r.begin(), r.begin() + block);

            const float* in[2] = {inL.data(), inR.data()};
            ref.process(in, static_cast<size_t>(k), false);
            const auto got = static_cast<size_t>(std::max(0, ref.available()));
            float* out[2] = {refL.data(), refR.data()};
            ref.retrieve(out, got);
            const auto drop = static_cast<long>(std::min(refDrop, got));
            refDrop -= static_cast<size_t>(drop);
            theirs[0].insert(theirs[0].end(), refL.begin() + drop, refL.begin() + static_cast<long>(got));
            theirs[1].insert(theirs[1].end(), refR.begin() + drop, refR.begin() + static_cast<long>(got));
        }
        EXPECT_EQ(s->getShortfalls(), 0u);
        // The reference hands out what the stretcher keeps for later blocks: the frames both
        // delivered are compared.
        ASSERT_GT(ours[0].size(), 10000u);
        ASSERT_GE(theirs[0].size(), ours[0].size());
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(std::equal(ours[c].begin(), ours[c].end(), theirs[c].begin())) << "channel " << c;
    }
}

thread_local bool t_stretchCounting = false;
thread_local long t_stretchAllocs = 0;

void stretchCountAlloc(const volatile void*, size_t)
{
    if (t_stretchCounting)
        ++t_stretchAllocs;
}

void stretchIgnoreFree(const volatile void*) {}

// Allocations (any allocator) made on this thread while the factor is set and blocks are stretched.
long stretchAllocsIn(TimeStretcher& s, std::initializer_list<float> factors)
{
    std::vector<float> l(TimeStretcher::c_maxInput), r(TimeStretcher::c_maxInput);
    float* io[2] = {l.data(), r.data()};
    long input = 0;
    t_stretchAllocs = 0;
    for (float factor : factors)
    {
        t_stretchCounting = true;
        s.setStretchFactor(factor);
        t_stretchCounting = false;
        for (int b = 0; b < 40; ++b)
        {
            const int k = s.getFramesNeeded(256);
            for (int i = 0; i < k; ++i)
                l[i] = r[i] = static_cast<float>(signal(input + i, 0.0));
            input += k;
            QV::RealTimeScope audioThread;
            t_stretchCounting = true;
            s.processData(io, k);
            t_stretchCounting = false;
        }
    }
    return t_stretchAllocs;
}

// The engine makes its windows and buffers for a ratio when it first meets it: the stretcher
// must have met the whole range before the audio thread changes the factor.
TEST(TimeStretcher, FactorChangesAndResetsDoNotAllocate)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "allocations are counted through the sanitizer runtime";
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(stretchCountAlloc, stretchIgnoreFree) != 0;
    ASSERT_TRUE(installed);
    for (unsigned rate : {44100u, 48000u, 96000u})
    {
        SCOPED_TRACE(rate);
        auto s = TimeStretcher::create(2, rate);
        // Below a ratio of about 0.375 at rates up to 48 kHz the engine doubles its window, and
        // each crossing reallocates its onset detector's spectrum: the one allocation left, so
        // the moves are counted on either side of it.
        const long firstMove = stretchAllocsIn(*s, {TimeStretcher::c_minFactor});
        EXPECT_LE(firstMove, rate <= 48000 ? 1 : 0);
        EXPECT_EQ(stretchAllocsIn(*s, {0.3f, TimeStretcher::c_minFactor, 0.25f}), 0);
        s->reset();
        EXPECT_EQ(stretchAllocsIn(*s, {0.33f, TimeStretcher::c_minFactor}), 0);
        float f = 1.0f;
        s->setStretchFactor(f);
        s->reset();
        EXPECT_EQ(stretchAllocsIn(*s, {TimeStretcher::c_maxFactor, 0.5f, 2.0f, TimeStretcher::c_maxFactor, 1.0f}), 0);
        t_stretchAllocs = 0;
        t_stretchCounting = true;
        s->reset();
        t_stretchCounting = false;
        EXPECT_EQ(t_stretchAllocs, 0);
    }
}

TEST(TimeStretcher, FactorsAreLimitedAndWrittenBack)
{
    auto s = TimeStretcher::create(2, 48000);
    float f = 20.0f;
    s->setStretchFactor(f);
    EXPECT_EQ(f, TimeStretcher::c_maxFactor);
    f = 0.01f;
    s->setStretchFactor(f);
    EXPECT_EQ(f, TimeStretcher::c_minFactor);
    EXPECT_EQ(TimeStretcher::create(3, 44100), nullptr);
}

} // namespace
