// The engine's internal master clock (a tempo and a running beat phase) and the sync of the
// decks to a master: the clock itself or one of the four play decks.
#pragma once

#include <array>

class Control;
class ControlManager;

namespace engine::deck
{
class AudioDeckBase;
}

namespace engine::sync
{

// The tempo lives in the control "Master Tempo"; the phase here. Audio thread, except the
// tempo and phase setters and getters, which any thread may call: they are single stores and
// loads of a control value or the phase, without a lock.
class MasterClock
{
public:
    static constexpr int c_iDecks = 4;

    // Before any other use, once: controls must hold the engine controls; decks are the four
    // play decks A to D. Both outlive the clock.
    void bind(ControlManager& controls, const std::array<deck::AudioDeckBase*, c_iDecks>& decks);

    // Beats, kept within (-0.5, 0.5] by the clock's own advance; 0 is on the beat.
    float getPhase() const { return m_clockPhase; }
    void setPhase(float beats) { m_clockPhase = beats; }

    // "Master Tempo" from a tempo in BPM, limited to 40 to 250 BPM.
    void setInternalClockTempo(float bpm);
    float getInternalClockTempo() const;
    static int tempoToValue(float bpm);

    // What a deck's sync source gives at this moment.
    enum class SyncReading
    {
        // No source: no master deck, the deck is its own master, or the master deck stands.
        None,
        // The master deck plays (or play was pressed on it), but its tempo is not known yet or
        // its speed has not come up.
        Coming,
        // The master's tempo; the beat of the master or of the deck cannot be read this block.
        TempoOnly,
        // The master's tempo and the phase difference.
        Ready,
    };

    // The master's tempo and the deck's phase difference to it (beats, within -0.5 to 0.5);
    // deck -1 asks for the clock itself. False when there is no usable master; true with a
    // phase difference of 0 while a beat cannot be read (TempoOnly).
    bool getSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force);
    // The same with what the source can give now, for those who must tell a source that is not
    // ready yet from none at all.
    SyncReading readSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force);

    // Once per block: the phase nudge of "Master Tempo Bend", the clock following its master deck
    // or running free, "Master Tempo Sync" and the phase monitor.
    void update(float ms);
    // Once per block unless a mix is replayed: "Deck Sync Trigger", tempo and phase sync, and
    // the decks' phase monitors.
    void syncDecks();
    // Once per block: decks with "Deck Tempo Sync Slave" on follow the master's tempo only.
    void followTempo();
    // The deck plays at bpm, its tempo fader moved to match (within the fader's range).
    void matchTempo(int deck, float bpm);

    // A phase difference in beats as the phase monitors show it: 8,192ths, within ±4,096.
    static int phaseMonitorValue(float phaseDiff);

private:
    Control* m_tempo = nullptr;
    Control* m_select = nullptr;
    Control* m_bend = nullptr;
    Control* m_sync = nullptr;
    Control* m_slave = nullptr;
    Control* m_phaseMonitor = nullptr;
    Control* m_deckTempo = nullptr;
    Control* m_deckTempoSync = nullptr;
    Control* m_deckPhaseSync = nullptr;
    Control* m_deckSyncTrigger = nullptr;
    Control* m_deckTempoSyncSlave = nullptr;
    Control* m_deckReverse = nullptr;
    Control* m_deckPlay = nullptr;
    Control* m_deckPhaseMonitor = nullptr;
    std::array<deck::AudioDeckBase*, c_iDecks> m_decks{};
    float m_clockPhase = 0.0f;
};

} // namespace engine::sync
