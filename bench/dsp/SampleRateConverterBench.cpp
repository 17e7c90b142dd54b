// Sample-rate converter throughput per path: stereo frames of source converted per second.
#include "dsp/src/SampleRateConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Pushes the same 512-frame stereo sine block through a converter, once per combination of rates
// and quality. The converter takes the block types as template arguments, so Block and Array only
// have to offer the members it uses. Each iteration asks the converter for the output length,
// stores it in the destination and then converts.
struct Block
{
    unsigned m_uNumChannels = 2;
    float** m_ppChannels = nullptr;
    uint16_t m_uChannelOffMask = 0;
    bool m_bSilent = false;
    unsigned m_uNumFrames = 0;
    // The empty body moves no samples, so a call costs next to nothing and leaves the output as it
    // was.
    void copySourceTargetMapStretched(const Block&, float, float, unsigned, unsigned, unsigned) {}
};

struct Array
{
    Block* m_pBlock;
    Block** m_ppBlocks;
    unsigned m_uNumBlocks = 1;
    unsigned m_uNumFrames = 0;
};

void convertBlocks(benchmark::State& state, float fSrc, float fDst,
                   QV::DSP::SampleRateConverter::eQuality quality)
{
    const unsigned uFrames = 512;
    // Output room is 4 * 512 + 16 = 2064 frames; the largest ratio registered below, 3, needs
    // about 1536.
    std::vector<float> inL(uFrames), inR(uFrames), outL(4 * uFrames + 16), outR(4 * uFrames + 16);
    for (unsigned i = 0; i < uFrames; ++i)
        inL[i] = inR[i] = static_cast<float>(std::sin(0.05 * i));
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    QV::DSP::SampleRateConverter converter;
    converter.init(fSrc, fDst, 2, quality);
    Block src, dst;
    src.m_ppChannels = in;
    dst.m_ppChannels = out;
    src.m_uNumFrames = uFrames;
    Array srcArray{&src, nullptr, 1, uFrames}, dstArray{&dst, nullptr, 1, 0};
    // Each block list is the array's own single pointer, so the two ways of reaching the block
    // agree. A copied Array would still point into the one it was copied from.
    srcArray.m_ppBlocks = &srcArray.m_pBlock;
    dstArray.m_ppBlocks = &dstArray.m_pBlock;
    for (auto _ : state)
    {
        // Asked anew for every block: 512 frames from 44.1 to 48 kHz come to about 557.3, so no
        // fixed whole count keeps the ratio over many blocks.
        dst.m_uNumFrames = dstArray.m_uNumFrames = converter.getTargetFrames(uFrames);
        converter.convert(srcArray, dstArray);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * uFrames);
}

} // namespace

BENCHMARK_CAPTURE(convertBlocks, passThrough_48k_48k, 48000.0f, 48000.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, double_44k_88k, 44100.0f, 88200.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, half_96k_48k, 96000.0f, 48000.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, up3_44k_132k, 44100.0f, 132300.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, down4_192k_48k, 192000.0f, 48000.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
// 44100 to 48000 reduces to 147:160, so unlike the cases above neither rate is a whole multiple of
// the other.
BENCHMARK_CAPTURE(convertBlocks, general_44k_48k_high, 44100.0f, 48000.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, general_48k_44k_high, 48000.0f, 44100.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, general_96k_44k_high, 96000.0f, 44100.0f,
                  QV::DSP::SampleRateConverter::eQualityHigh);
BENCHMARK_CAPTURE(convertBlocks, general_44k_48k_low, 44100.0f, 48000.0f,
                  QV::DSP::SampleRateConverter::eQualityLow);
