// The gate a deck's play passes through while sync start is armed: the deck stands until its
// source's beat comes round to its own, so that it starts on that beat.
#pragma once

#include "engine/sync/MasterClock.h"

namespace engine
{

class SyncStartGate
{
public:
    // The longest the deck stands for a source that plays but cannot give its beat yet.
    static constexpr float c_maxWaitMs = 2000.0f;

    // Play was pressed: the deck stands from the next block on.
    void begin();
    // Whether the deck stands through this block, from the block's reading of its source. tempoKnown
    // is whether the deck's own tempo is known (its beat and the tempo to match need it).
    bool hold(sync::MasterClock::SyncReading reading, bool tempoKnown, float bpm, float phaseDiff, float ms);
    // Once the deck starts: the source's tempo it takes, or 0 when none could be read.
    float tempo() const { return m_tempo; }

private:
    bool onBeat(float bpm, float ms) const;

    float m_waited = 0.0f;
    // The phase difference as the last block read it, or carried on from it: the source moves on
    // by one block's worth of its beat each block while the deck stands.
    float m_phase = 0.0f;
    bool m_phaseKnown = false;
    float m_tempo = 0.0f;
};

} // namespace engine
