// The platter model of a deck: turns the target speed and the user's scratch moves into the speed
// of each engine block, with a slew limit outside a hold and a damped spring while the platter is
// held. Audio thread only; a handful of float operations per block, no allocation.
#pragma once

namespace engine::deck
{

class ScratchModul
{
public:
    void init(float rate);
    void preCalc();
    // 0 releases the platter; 1 holds it (speed from the platter alone); 2 holds it with the
    // platter's speed added to the target speed.
    void hold(int mode);
    // One scratch movement; platter units are 1.5 ms of audio at normal speed, a delta 1/4 unit.
    void move(int delta);
    void hardset() { m_hardset = true; }
    float process(float targetSpeed, unsigned frames);

    float getSpeed() const { return m_speed; }
    int getHold() const { return m_hold; }

private:
    float m_rate = 44100.0f;
    unsigned m_blockFrames = 128;
    float m_dt = 0.0029024943f;
    float m_follow = 0.04837491f;
    float m_slew = 0.015963718f;
    float m_speedScale = 0.5167969f;
    float m_omegaDt = 0.18236372f;
    float m_maxStep = 15.47997f;
    int m_hold = 0;
    bool m_hardset = false;
    float m_platter = 0.0f;
    float m_target = 0.0f;
    float m_step = 0.0f;
    float m_springPos = 0.0f;
    float m_springVel = 0.0f;
    float m_speed = 0.0f;
};

} // namespace engine::deck
