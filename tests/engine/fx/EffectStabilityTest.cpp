/*
 * Stresses the effects and equaliser models with changing parameters and checks that the output
 * stays finite and bounded, that the audio path does not allocate, and that unusable buffers are
 * tolerated. Slot sets up the effects around one buffer and all() hands them out through the
 * common EffectBase interface, so the same loops drive each in turn. Audio is processed in place:
 * processEffect overwrites the left and right samples and fills the two cue outputs. Allocation is
 * watched by a RealTimeScope around the processing and setter calls.
 */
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
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using engine::fx::ClubEQ;
using engine::fx::EffectBase;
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

// The mixer's six effects of one slot sharing one buffer, in its init order.
struct Slot
{
    // Declared before the effects, so it is destroyed after them and the pointer they got in init
    // stays valid for their whole life.
    std::vector<float> m_Buffer = std::vector<float>(1536000, 0.0f);
    Filter8Pol m_Filter8Pol;
    FXParamWrapper<VCF> m_VCF;
    FXParamWrapper<FXDelay> m_Delay;
    FXParamWrapper<Reverb> m_Reverb;
    FXParamWrapper<Flanger> m_Flanger;
    FXParamWrapper<Stuttrix> m_Stuttrix;
    NullEffect m_Null;

    explicit Slot(float rate)
    {
        // The order here differs from that of all(), whose order sets the seeds and the effect
        // numbers in failure messages. m_Null is left out and runs without init.
        for (EffectBase* fx : std::initializer_list<EffectBase*>{&m_Filter8Pol, &m_VCF, &m_Flanger, &m_Reverb,
                                                                 &m_Delay, &m_Stuttrix})
            fx->init(rate, m_Buffer.data(), 1536000);
        m_Stuttrix.setB2(1.0f);
        m_Stuttrix.setB2(0.0f);
    }

    std::vector<EffectBase*> all()
    {
        return {&m_Filter8Pol, &m_VCF, &m_Delay, &m_Reverb, &m_Flanger, &m_Stuttrix, &m_Null};
    }
};

// Random knob, button, tempo and crossfader changes once per 128-frame block,
// noise in: every effect stays finite and bounded, and its silent tail never
// goes subnormal.
void sweep(EffectBase& fx, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 600; ++block)
    {
        switch (rng() % 6)
        {
        case 0:
            // Rounds down to one of the 256 control steps: a draw of 0.5 gives floor(127.5) = 127,
            // so 127/255 or about 0.498.
            fx.setP1(std::floor(unit(rng) * 255.0f) / 255.0f);
            fx.setP2(std::floor(unit(rng) * 255.0f) / 255.0f);
            break;
        case 1:
            fx.setP3(std::floor(unit(rng) * 255.0f) / 255.0f);
            fx.setP4(std::floor(unit(rng) * 255.0f) / 255.0f);
            break;
        case 2:
        {
            const float b = unit(rng) > 0.5f ? 1.0f : 0.0f;
            switch (rng() % 4)
            {
            case 0:
                fx.setB1(b);
                break;
            case 1:
                fx.setB2(b);
                break;
            case 2:
                fx.setB3(b);
                break;
            default:
                fx.setB4(b);
                break;
            }
            break;
        }
        case 3:
            fx.setBPM(unit(rng) * 300.0f); // the master tempo arrives unclamped
            break;
        case 4:
            fx.setXFaderX(unit(rng));
            fx.setXFaderY(unit(rng));
            break;
        default:
            // Case 2 may have switched button 4 off; this branch sets it again, so the sweep does
            // not stay long with it released.
            fx.setB4(1.0f);
            break;
        }
        for (int i = 0; i < 128; ++i)
        {
            // cl and cr start unset on purpose as pure outputs, so the checks below rely on the
            // effect writing both for each frame.
            float l = noise(rng), r = noise(rng), cl, cr;
            fx.processEffect(l, r, cl, cr);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r) && std::isfinite(cl) && std::isfinite(cr))
                << "block " << block;
            peak = std::max({peak, std::fabs(l), std::fabs(r), std::fabs(cl), std::fabs(cr)});
        }
        ASSERT_TRUE(std::isfinite(fx.getS1()) && std::isfinite(fx.getS2()));
    }
    EXPECT_LT(peak, 64.0f);
    // Releases button 2 and sets button 4, so the silent tail starts from the same two button
    // states whatever the sweep drew last. 88200 frames are 2 s at 44.1 kHz and about 0.9 s at 96
    // kHz.
    fx.setB2(0.0f);
    fx.setB4(1.0f);
    for (int i = 0; i < 88200; ++i)
    {
        float l = 0.0f, r = 0.0f, cl, cr;
        fx.processEffect(l, r, cl, cr);
        ASSERT_NE(std::fpclassify(l), FP_SUBNORMAL) << i;
        ASSERT_NE(std::fpclassify(cl), FP_SUBNORMAL) << i;
    }
}

TEST(EffectStability, RandomParameterSweepsStayFiniteAndBounded)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        auto slot = std::make_unique<Slot>(rate);
        unsigned seed = 1;
        for (EffectBase* fx : slot->all())
        {
            // Reads seed before the next line raises it, so effect 0 runs with seed 1. Seeds
            // restart for each rate, which gives an effect the same seed at both rates.
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", effect " << seed - 1);
            sweep(*fx, seed++);
        }
    }
}

TEST(EffectStability, ProcessingAndSettersNeverAllocate)
{
    auto slot = std::make_unique<Slot>(44100.0f);
    {
        // First proves that the guard works: the vector allocates inside a scope and the catcher
        // must record it. Without this, the loop below would pass even if nothing were being
        // watched.
        QV::RealTimeScope::FaultCatcher catcher;
        {
            QV::RealTimeScope scope;
            std::vector<float> probe(16);
            probe[0] = 1.0f;
        }
        ASSERT_STREQ(catcher.getFirstCall(), "operator new") << "the guard must see the program's allocations";
    }
    for (EffectBase* fx : slot->all())
    {
        QV::RealTimeScope scope;
        for (int i = 0; i < 4096; ++i)
        {
            if (i % 128 == 0)
            {
                fx->setP1(0.3f);
                fx->setP2(0.6f);
                // With setters run every 128 frames, button 2 is on at frames 0, 256, 512 and off
                // at 128, 384, so both edges are exercised under the scope.
                fx->setB2(i % 256 ? 0.0f : 1.0f);
                fx->setB4(1.0f);
                fx->setBPM(128.0f);
            }
            float l = 0.1f, r = -0.1f, cl, cr;
            fx->processEffect(l, r, cl, cr);
        }
    }
}

template <class EQ> void runEQUnderScope()
{
    auto eq = std::make_unique<EQ>();
    eq->clear();
    eq->m_fSampleRate = 44100.0f;
    eq->endInit();
    // Opened after construction and endInit, so only updateLow and processAudio are held to the
    // no-allocation rule.
    QV::RealTimeScope scope;
    for (int i = 0; i < 4096; ++i)
    {
        // Steps the low knob through 0, 0.25, 0.5 and 0.75, then starts again at frame 512.
        if (i % 128 == 0)
            eq->updateLow(static_cast<float>(i % 512) / 512.0f);
        eq->m_fInputLeft = eq->m_fInputRight = 0.1f;
        eq->processAudio();
    }
}

TEST(EffectStability, EQModelsNeverAllocate)
{
    runEQUnderScope<XoneEQ>();
    runEQUnderScope<Neo4EQ>();
    runEQUnderScope<ClubEQ>();
}

TEST(EffectStability, MissingBufferLeavesADelayEffectPassingThrough)
{
    FXParamWrapper<FXDelay> delay;
    delay.init(44100.0f, nullptr, 0);
    delay.setB4(1.0f);
    delay.setP4(1.0f);
    float l = 0.5f, r = 0.25f, cl, cr;
    delay.processEffect(l, r, cl, cr);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(cr, 0.25f);

    FXParamWrapper<Stuttrix> slicer; // its Action writes into the recording at once
    // Runs without init, so it has never been given a buffer.
    slicer.setB2(1.0f);
    slicer.processEffect(l, r, cl, cr);
    EXPECT_EQ(l, 0.5f);

    std::vector<float> tooShort(1000, 0.0f);
    FXParamWrapper<Reverb> reverb;
    reverb.init(44100.0f, tooShort.data(), 1000);
    reverb.setB1(1.0f);
    reverb.setB4(1.0f);
    // l and r are fed back as the next input, so even a small change per frame would add up over
    // 1000 frames and break the exact comparison.
    for (int i = 0; i < 1000; ++i)
        reverb.processEffect(l, r, cl, cr);
    EXPECT_EQ(l, 0.5f);
}

} // namespace
