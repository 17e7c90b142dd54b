#pragma once

#include "engine/fx/EffectBase.h"

namespace engine::fx
{

// Drives a plain algorithm class T through the effect interface. T keeps its
// parameter inputs, derived values and signal state as plain members that a
// value-initialised T{} clears, and provides:
//   static constexpr unsigned kBufferFloats;  floats of the shared buffer it uses
//   void setUp(float sampleRate, float* buffer);  defaults and buffer regions
//   void endInit();  every derived value, then one sample on zero input
//   void processEventInP1 .. P4, B1 .. B4, BPM, XFaderX, XFaderY (float)
//   float monitorS1() const, monitorS2() const
//   void processAudio(float& a0, float& a1, float& a2, float& a3)
// Audio thread.
template <class T> class FXParamWrapper : public EffectBase, public T
{
public:
    void init(float sampleRate, float* buffer, unsigned bufferLength) override
    {
        static_cast<T&>(*this) = T{};
        // A missing or short buffer would let the delay lines write past it:
        // the effect then stays a pass-through and ignores its setters.
        m_bReady =
            sampleRate > 0.0f && (T::kBufferFloats == 0 || (buffer && bufferLength >= T::kBufferFloats));
        if (!m_bReady)
            return;
        T::setUp(sampleRate, buffer);
        T::endInit();
    }

    void setP1(float value) override
    {
        if (m_bReady)
            T::processEventInP1(value);
    }
    void setP2(float value) override
    {
        if (m_bReady)
            T::processEventInP2(value);
    }
    void setP3(float value) override
    {
        if (m_bReady)
            T::processEventInP3(value);
    }
    void setP4(float value) override
    {
        if (m_bReady)
            T::processEventInP4(value);
    }
    void setB1(float value) override
    {
        if (m_bReady)
            T::processEventInB1(value);
    }
    void setB2(float value) override
    {
        if (m_bReady)
            T::processEventInB2(value);
    }
    void setB3(float value) override
    {
        if (m_bReady)
            T::processEventInB3(value);
    }
    void setB4(float value) override
    {
        if (m_bReady)
            T::processEventInB4(value);
    }
    void setBPM(float bpm) override
    {
        if (m_bReady)
            T::processEventInBPM(bpm);
    }
    void setXFaderX(float gain) override
    {
        if (m_bReady)
            T::processEventInXFaderX(gain);
    }
    void setXFaderY(float gain) override
    {
        if (m_bReady)
            T::processEventInXFaderY(gain);
    }
    float getS1() override { return m_bReady ? T::monitorS1() : 0.0f; }
    float getS2() override { return m_bReady ? T::monitorS2() : 0.0f; }

    void processEffect(float& left, float& right, float& cueLeft, float& cueRight) override
    {
        if (!m_bReady)
        {
            cueLeft = left;
            cueRight = right;
            return;
        }
        T::processAudio(left, right, cueLeft, cueRight);
    }

private:
    bool m_bReady = false;
};

} // namespace engine::fx
