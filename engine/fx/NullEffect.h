#pragma once

#include "engine/fx/EffectBase.h"

namespace engine::fx
{

// "No FX", and the do-nothing defaults of the effects that derive from it. Audio thread.
class NullEffect : public EffectBase
{
public:
    void init(float, float*, unsigned) override {}
    void setP1(float) override {}
    void setP2(float) override {}
    void setP3(float) override {}
    void setP4(float) override {}
    void setB1(float) override {}
    void setB2(float) override {}
    void setB3(float) override {}
    void setB4(float) override {}
    void setBPM(float) override {}
    void setXFaderX(float) override {}
    void setXFaderY(float) override {}
    float getS1() override { return 0.0f; }
    float getS2() override { return 0.0f; }
    void processEffect(float& left, float& right, float& cueLeft, float& cueRight) override
    {
        cueLeft = left;
        cueRight = right;
    }
};

} // namespace engine::fx
