#include "engine/logic/SyncStartGate.h"

#include <cmath>

namespace engine
{

using Reading = sync::MasterClock::SyncReading;

void SyncStartGate::begin()
{
    m_waited = 0.0f;
    m_phase = 0.0f;
    m_phaseKnown = false;
    m_tempo = 0.0f;
}

bool SyncStartGate::onBeat(float bpm, float ms) const
{
    // The standing deck's difference to its source shrinks by one block's worth of beat a block:
    // a window a little wider than that step lets exactly one block through, the one nearest the
    // beat, however long the blocks are.
    const float step = bpm / 60000.0f * ms;
    return std::fabs(m_phase) < (step > 0.0f ? 0.6f * step : 0.01f);
}

bool SyncStartGate::hold(Reading reading, bool tempoKnown, float bpm, float phaseDiff, float ms)
{
    m_tempo = 0.0f;
    switch (reading)
    {
    case Reading::None:
        return false;
    case Reading::Ready:
        if (tempoKnown)
        {
            m_phase = phaseDiff;
            m_phaseKnown = true;
            m_tempo = bpm;
            return !onBeat(bpm, ms);
        }
        break;
    case Reading::TempoOnly:
        // A block in which a beat cannot be read (a read-ahead holds a detector) goes on from the
        // last one that could: the source has moved on at its tempo, the deck has stood. Waiting
        // for a readable block instead would let the beat pass unseen on a busy machine.
        if (tempoKnown && m_phaseKnown)
        {
            m_phase -= bpm / 60000.0f * ms;
            m_phase -= std::round(m_phase);
            m_tempo = bpm;
            return !onBeat(bpm, ms);
        }
        break;
    case Reading::Coming:
        break;
    }
    // A source that has just started, whose tempo is still being found, or whose beat has not been
    // read yet, or the deck's own tempo still being analysed: the deck waits for a beat it can be
    // put on rather than starting wherever it stands, for a while.
    m_phaseKnown = false;
    m_waited += ms;
    return m_waited < c_maxWaitMs;
}

} // namespace engine
