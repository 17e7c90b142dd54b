#pragma once

#include "engine/fx/EffectBase.h"
#include "foundation/RealTimeScope.h"

#include <memory>
#include <vector>

// The rate the effect tests run at unless a test says otherwise.
constexpr float kEffectTestRate = 44100.0f;

// Owns an effect with the mixer's zeroed shared buffer and runs frames through it.
template <class Effect> struct EffectHarness
{
    static constexpr unsigned kBufferFloats = 1536000;

    std::vector<float> m_Buffer = std::vector<float>(kBufferFloats, 0.0f);
    std::unique_ptr<Effect> m_pEffect = std::make_unique<Effect>();

    explicit EffectHarness(float sampleRate = kEffectTestRate)
    {
        m_pEffect->init(sampleRate, m_Buffer.data(), kBufferFloats);
    }

    Effect& operator*() { return *m_pEffect; }
    Effect* operator->() { return m_pEffect.get(); }

    struct Frame
    {
        float left, right, cueLeft, cueRight;
    };

    Frame run(float left, float right)
    {
        Frame f{left, right, 0.0f, 0.0f};
        QV::RealTimeScope audioThread;
        m_pEffect->processEffect(f.left, f.right, f.cueLeft, f.cueRight);
        return f;
    }

    void runSilence(int frames)
    {
        for (int i = 0; i < frames; ++i)
            run(0.0f, 0.0f);
    }
};
