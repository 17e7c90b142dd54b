// Cost of each effect and EQ model per 128-frame stereo block (the engine block at 44.1 kHz).
#include "engine/fx/ClubEQ.h"
#include "engine/fx/FXDelay.h"
#include "engine/fx/FXParamWrapper.h"
#include "engine/fx/Filter8Pol.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Neo4EQ.h"
#include "engine/fx/NullEffect.h"
#include "engine/fx/Reverb.h"
#include "engine/fx/Stuttrix.h"
#include "engine/fx/VCF.h"
#include "engine/fx/XoneEQ.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using engine::fx::ClubEQ;
using engine::fx::FXDelay;
using engine::fx::FXParamWrapper;
using engine::fx::Filter8Pol;
using engine::fx::Flanger;
using engine::fx::Neo4EQ;
using engine::fx::NullEffect;
using engine::fx::Reverb;
using engine::fx::Stuttrix;
using engine::fx::VCF;
using engine::fx::XoneEQ;

namespace
{

// Runs each effect or EQ one frame at a time, 128 frames per iteration. benchEffect hands the
// effect a work buffer, sets its parameters and passes each frame in by reference, while benchEQ
// writes the frame into the model's public input fields, calls processAudio() and looks at an
// output field. Both read a Block filled before the clock starts, and both keep one object for the
// whole loop, so its internal state carries over from one block to the next.
constexpr int kBlock = 128;
constexpr float kRate = 44100.0f;

struct Block
{
    float left[kBlock];
    float right[kBlock];

    // Left advances 0.05 rad per frame, about 351 Hz at 44.1 kHz, and right 0.031 rad, about 218
    // Hz, so the channels differ. The same block repeats, so the signal jumps at each seam: right
    // ends near -0.70 and restarts at 1.
    Block()
    {
        for (int i = 0; i < kBlock; ++i)
        {
            left[i] = std::sin(0.05f * i);
            right[i] = std::cos(0.031f * i);
        }
    }
};

// Knobs mid-way and the effect switched on, as when a DJ works it.
template <class Effect> void benchEffect(benchmark::State& state)
{
    // Declared before fx so that it is destroyed after it: the effect is given a raw pointer into
    // this memory. The count passed to init() is in floats and must match the size here.
    std::vector<float> buffer(1536000, 0.0f);
    auto fx = std::make_unique<Effect>();
    fx->init(kRate, buffer.data(), 1536000);
    fx->setP1(0.5f);
    fx->setP2(0.5f);
    fx->setP3(0.5f);
    fx->setP4(0.5f);
    fx->setB1(1.0f);
    fx->setB2(1.0f);
    fx->setB4(1.0f);
    fx->setBPM(126.0f);
    const Block in;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // Fresh copies for every frame, because processEffect() takes references: the input
            // block stays unchanged and no output is fed back in as input.
            float l = in.left[i], r = in.right[i], cl, cr;
            fx->processEffect(l, r, cl, cr);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(cl);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <class EQ> void benchEQ(benchmark::State& state)
{
    auto eq = std::make_unique<EQ>();
    eq->clear();
    // The rate is a plain field, not an argument, so it is written before endInit() and the first
    // updates run.
    eq->m_fSampleRate = kRate;
    eq->endInit();
    eq->updateLow(0.7f);
    eq->updateHigh(0.3f);
    const Block in;
    for (auto _ : state)
    {
        // Every 128 frames a knob moves: the glide recomputes coefficients.
        eq->updateLow(state.iterations() % 2 ? 0.6f : 0.4f);
        for (int i = 0; i < kBlock; ++i)
        {
            eq->m_fInputLeft = in.left[i];
            eq->m_fInputRight = in.right[i];
            eq->processAudio();
            benchmark::DoNotOptimize(eq->m_fOutputLeft);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(benchEffect<Filter8Pol>)->Name("Filter8Pol");
BENCHMARK(benchEffect<FXParamWrapper<VCF>>)->Name("Filter92");
BENCHMARK(benchEffect<FXParamWrapper<FXDelay>>)->Name("Delay");
BENCHMARK(benchEffect<FXParamWrapper<Reverb>>)->Name("Reverb");
BENCHMARK(benchEffect<FXParamWrapper<Flanger>>)->Name("Flanger");
BENCHMARK(benchEffect<FXParamWrapper<Stuttrix>>)->Name("Stuttrix");
BENCHMARK(benchEffect<NullEffect>)->Name("NullEffect");
BENCHMARK(benchEQ<XoneEQ>)->Name("XoneEQ");
BENCHMARK(benchEQ<Neo4EQ>)->Name("Neo4EQ");
BENCHMARK(benchEQ<ClubEQ>)->Name("ClubEQ");

} // namespace
