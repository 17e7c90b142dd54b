// A master beat that stands on the beat at 120 BPM, for deck sets run without an engine.
#pragma once

#include "engine/deck/MasterBeatSource.h"

class FixedMasterBeat : public engine::deck::MasterBeatSource
{
public:
    float getMasterBeatTempo() const override { return 120.0f; }
    float getMasterBeatPhase() const override { return 0.0f; }
};
