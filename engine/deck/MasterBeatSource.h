// The master clock's beat as the decks' mixer reads it once a block, to hand the effects their
// master-beat event. The engine implements it over its master clock. Audio thread: both reads are
// single loads, without a lock.
#pragma once

namespace engine::deck
{

class MasterBeatSource
{
public:
    // BPM.
    virtual float getMasterBeatTempo() const = 0;
    // Beats within (-0.5, 0.5], 0 on the beat; negative before it.
    virtual float getMasterBeatPhase() const = 0;

protected:
    ~MasterBeatSource() = default;
};

} // namespace engine::deck
