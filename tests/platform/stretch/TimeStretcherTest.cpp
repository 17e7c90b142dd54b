#include "platform/stretch/TimeStretcher.h"
#include "foundation/RealTimeScope.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
