#pragma once

namespace engine::fx
{

// The interface through which the mixer drives every effect. All operations run
// on the audio thread; implementations neither lock nor allocate after init.
// Effect objects are members of the mixer and are never deleted through this
// interface, hence the protected non-virtual destructor.
class EffectBase
{
public:
    virtual void init(float sampleRate, float* buffer, unsigned bufferLength) = 0;
    virtual void setP1(float value) = 0;
    virtual void setP2(float value) = 0;
    virtual void setP3(float value) = 0;
    virtual void setP4(float value) = 0;
    virtual void setB1(float value) = 0;
    virtual void setB2(float value) = 0;
    virtual void setB3(float value) = 0;
    virtual void setB4(float value) = 0;
    virtual void setBPM(float bpm) = 0;
    virtual void setXFaderX(float gain) = 0;
    virtual void setXFaderY(float gain) = 0;
    virtual float getS1() = 0;
    virtual float getS2() = 0;
    // One stereo frame: left and right in and out (main path); cueLeft and
    // cueRight are outputs only and are written on every call.
    virtual void processEffect(float& left, float& right, float& cueLeft, float& cueRight) = 0;

protected:
    ~EffectBase() = default;
};

} // namespace engine::fx
