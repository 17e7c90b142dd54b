// Scripted scratch speed patterns, synchronised to a tempo: 0 brake, hold and restart; 1 a
// backward stroke and return; 2 a full back-and-forth stroke; 3 a plain hold. Driven by elapsed
// time; one speed ratio per call. One owner thread; no allocation.
#pragma once

#include <cstdint>

namespace engine::deck
{

class ScratchMacro
{
public:
    // amplitude: the stroke speed A; baseSpeed: the speed B before and after; rampTime: ms per
    // unit of speed change; sixteenths: the pattern's length in sixteenth notes; repeats: extra
    // cycles after the first.
    void start(int pattern, int amplitude, float baseSpeed, float rampTime, float bpm, int sixteenths, int repeats);
    // The pattern ends after the current cycle instead of starting over.
    void release() { m_released = true; }
    void stop() { m_time = -1.0f; }
    bool isActive() const { return m_time >= 0.0f; }
    // The speed of this step; false when inactive (the speed is then the base speed).
    bool process(float dt, float* speed);
    // Two half steps; the speed is their mean.
    bool process2(float dt, float* speed);

private:
    float sixteenthsMs() const;
    // A step within a phase of length T: advances the time; true when the phase ended.
    bool advance(float dt, float length);
    float blend(float before, float next, float length, float dt) const;
    void endCycle();

    int32_t m_pattern = 0;
    int32_t m_amplitude = 1;
    float m_rampTime = 100.0f;
    float m_baseSpeed = 1.0f;
    float m_time = -1.0f;
    float m_bpm = 120.0f;
    uint32_t m_phase = 0;
    int32_t m_sixteenths = 1;
    int32_t m_repeats = 0;
    int32_t m_repeatsLeft = 0;
    bool m_released = true;
};

} // namespace engine::deck
