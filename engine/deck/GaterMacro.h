// A tempo-synchronised gate that switches on and off in fractions of a beat (48ths), driven by
// elapsed time. One owner thread; no allocation.
#pragma once

namespace engine::deck
{

class GaterMacro
{
public:
    // offset and length in 48ths of a beat; a tempo of 0 or less counts as 120 BPM.
    void start(int offset, int length, float bpm);
    void stop() { m_time = -1.0f; }
    bool isActive() const { return m_time >= 0.0f; }
    // The gate of this step (off while inactive), then the time advances by dt ms; false while
    // inactive.
    bool process(float dt, bool* gate);

private:
    int m_offset = 0;
    int m_length = 3;
    float m_time = -1.0f;
    float m_unit = 10.416667f;
};

} // namespace engine::deck
