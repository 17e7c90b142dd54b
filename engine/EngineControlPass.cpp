// The engine's control pass: once per engine block, after the application's deck logic and
// before the deck set renders, every engine control that changed is applied to the decks and the
// mixer, and the values the engine displays are written back.
#include "engine/DisqoraEngine.h"

namespace engine
{

void DisqoraEngine::updateEngine(float ms)
{
    m_decks.getMixer().takePlan();
    stepXFade(ms);
    onAudioRunStop(ctl(MasterStartStop));
    applyMasterOutputs();
    applyTempoRange();
    applyPhonoFilter();
    applyCrossfaderAndModel();
    applyPlayAndSeek();
    updateMasterTempo(ms);
    if (!m_replaying)
        m_clock.syncDecks();
    applyTempoUpDown();
    m_clock.followTempo();
    applyTempoAndKey();
    applyTempoBend(ms);
    if (!m_replaying)
        applyPitchBend();
    applyChannelStrips();
    applyEffects();
    applyFilters();
    applyDeckRouting();
    applyCueCommands();
    if (!m_replaying)
        applyScratch();
    applyWind();
    writeEffectMonitors();
}

} // namespace engine
