/*
 * Keeps the internal beat clock and brings decks into step with the selected master, which is a
 * deck, the clock itself (-1) or the partner deck (-2). readSync is the common source: it gives
 * the master's tempo, the phase difference and how far both can be relied on. update advances the
 * clock or slaves it to a deck, syncDecks corrects tempo and position, and followTempo passes on
 * tempo alone. Tempo is held in the control and phase in m_clockPhase, in beats around 0. bind
 * must come first, since the other steps use its pointers unchecked.
 */
#include "engine/sync/MasterClock.h"

#include "controls/ControlManager.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"

#include <algorithm>
#include <cmath>

namespace engine::sync
{

namespace
{

// A stopped or barely moving master deck gives no sync.
constexpr float c_minMasterSpeed = 0.2f;
// Phase corrections smaller than this (ms of track) are not worth a jump.
constexpr double c_minCorrectionMs = 0.05;

// One step is enough while both phases lie within half a beat of 0: 0.45 against -0.45 differs by
// 0.9, which becomes -0.1.
float wrapHalf(float d)
{
    if (d > 0.5f)
        d -= 1.0f;
    if (d < -0.5f)
        d += 1.0f;
    return d;
}

// The tempo fader position that gives the speed factor t on a deck with tempo range r.
double faderFromTempo(double t, double r)
{
    // With range 0.1, speed 1.0 gives 0.5 x 65536 + 0.5, which truncates to the centre, 32768. The
    // added half turns the caller's truncation into rounding.
    return (t + r - 1.0) / (2.0 * r) * 65536.0 + 0.5;
}

} // namespace

void MasterClock::bind(ControlManager& controls, const std::array<deck::AudioDeckBase*, c_iDecks>& decks)
{
    m_tempo = controls.getControlByID(MasterTempo);
    m_select = controls.getControlByID(MasterTempoSelect);
    m_bend = controls.getControlByID(MasterTempoBend);
    m_sync = controls.getControlByID(MasterTempoSync);
    m_slave = controls.getControlByID(MasterTempoSlave);
    m_phaseMonitor = controls.getControlByID(MasterTempoPhaseMonitor);
    m_deckTempo = controls.getControlByID(DeckTempo);
    m_deckTempoSync = controls.getControlByID(DeckTempoSync);
    m_deckPhaseSync = controls.getControlByID(DeckPhaseSync);
    m_deckSyncTrigger = controls.getControlByID(DeckSyncTrigger);
    m_deckTempoSyncSlave = controls.getControlByID(DeckTempoSyncSlave);
    m_deckReverse = controls.getControlByID(DeckReverse);
    m_deckPlay = controls.getControlByID(DeckPlayPause);
    m_deckPhaseMonitor = controls.getControlByID(DeckPhaseMonitor);
    m_decks = decks;
}

// Counts 1 BPM steps above 40 and holds the ends: 120 BPM is 80 steps, 300 BPM is 210, and
// readSync's -1 for no tempo is 0.
int MasterClock::tempoToValue(float bpm)
{
    float steps = 0.0f;
    if (bpm > 250.0f)
        steps = 210.0f;
    else if (bpm >= 40.0f)
        steps = bpm - 40.0f;
    // Single precision on purpose: 210 steps then give exactly the control's maximum.
    const float value = steps * 319566.03125f;
    return static_cast<int>(value);
}

void MasterClock::setInternalClockTempo(float bpm)
{
    m_tempo->setValue(0, tempoToValue(bpm));
}

float MasterClock::getInternalClockTempo() const
{
    const float range = static_cast<float>(m_tempo->getMaximum() - m_tempo->getMinimum() + 1);
    return static_cast<float>(m_tempo->getValue(0)) * (1.0f / range) * 210.0f + 40.0f;
}

int MasterClock::phaseMonitorValue(float phaseDiff)
{
    // A quarter beat shows as 2048 and half a beat as 4096, the end of the scale.
    const int v = static_cast<int>(phaseDiff * 8192.0f);
    return std::clamp(v, -4096, 4096);
}

bool MasterClock::getSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force)
{
    const SyncReading reading = readSync(deck, bpm, phaseDiff, noAuto, force);
    // TempoOnly counts as success, so a true result promises a tempo, but phaseDiff may be 0
    // merely because no beat could be read.
    return reading == SyncReading::Ready || reading == SyncReading::TempoOnly;
}

MasterClock::SyncReading MasterClock::readSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force)
{
    phaseDiff = 0.0f;
    bpm = -1.0f;
    int m = m_select->getValue(0);
    float masterPhase = 0.0f;
    if (m == -1)
    {
        masterPhase = m_clockPhase;
        bpm = getInternalClockTempo();
    }
    else
    {
        if (m == -2)
        {
            if (noAuto || deck < 0)
                return SyncReading::None;
            // Flips the lowest bit, which pairs decks 0 with 1 and 2 with 3. The clock, asked for
            // as deck -1, has no partner and was turned away above.
            m = deck ^ 1;
        }
        if (m == deck || m < 0 || m >= c_iDecks)
            return SyncReading::None;
        deck::AudioDeckBase* master = m_decks[m];
        // The magnitude is tested, so a master playing backwards fast enough still counts.
        if (!master->isBPMQualityOK() || std::fabs(master->getCurrentPitch()) < c_minMasterSpeed)
        {
            // Play pressed on the master in this very block reaches the deck only after the pass.
            const bool playing = master->isRunning() || m_deckPlay->getValue(m) != 0;
            return master->isLoaded() && playing ? SyncReading::Coming : SyncReading::None;
        }
        bpm = master->getCurrentBPM();
        // A master with a good tempo but no usable beat is Ready with phaseDiff 0: tempo is
        // matched and no position is moved.
        if (!master->isSyncable())
            return SyncReading::Ready;
        if (!master->readBeatPhase(masterPhase))
            return SyncReading::TempoOnly;
    }
    float deckPhase = 0.0f;
    if (deck < 0)
        deckPhase = m_clockPhase;
    else if (deck < c_iDecks && (m_decks[deck]->isSyncable() || force))
    {
        if (!m_decks[deck]->readBeatPhase(deckPhase))
            return SyncReading::TempoOnly;
    }
    else
        deckPhase = masterPhase;
    phaseDiff = wrapHalf(deckPhase - masterPhase);
    return SyncReading::Ready;
}

void MasterClock::update(float ms)
{
    if (m_bend->testAndClearDirty(0, Control::eDirtyEngine))
    {
        const int v = m_bend->getValue(0);
        // A full beat is 256 steps, so a bend of 64 moves the clock a quarter beat.
        m_clockPhase += static_cast<float>(v) / 256.0f;
        if (v != 0)
        {
            m_bend->setValue(0, 0);
            // Clears the engine mark again after writing 0, so that this reset is not taken for a
            // new bend in the next block.
            m_bend->testAndClearDirty(0, Control::eDirtyEngine);
        }
    }

    const int select = m_select->getValue(0);
    float deckPhase = 0.0f;
    // In a block in which the master deck's beat cannot be read the clock runs on by itself.
    if (m_slave->getValue(0) != 0 && select >= 0 && select < c_iDecks && m_decks[select]->readBeatPhase(deckPhase))
    {
        setInternalClockTempo(m_decks[select]->getCurrentBPM());
        m_clockPhase = deckPhase;
    }
    else
    {
        // At 120 BPM a 3 ms block adds 120 x 3 / 60000 = 0.006 beat.
        double phase = m_clockPhase + static_cast<double>(getInternalClockTempo()) * ms / 60000.0;
        while (phase > 0.5)
            phase -= 1.0;
        m_clockPhase = static_cast<float>(phase);
    }

    float bpm = 0.0f;
    float phaseDiff = 0.0f;
    const SyncReading reading = readSync(-1, bpm, phaseDiff, false, false);
    // While the master's beat cannot be read, the sync command waits and the monitor keeps its value.
    if (reading == SyncReading::TempoOnly)
        return;
    if (m_sync->testAndClearDirty(0, Control::eDirtyEngine) && m_sync->getValue(0) != 0)
    {
        m_sync->setValueSilent(0, 0);
        if (reading == SyncReading::Ready)
        {
            setInternalClockTempo(bpm);
            // phaseDiff is clock minus master, so subtracting it puts the clock on the master's
            // beat. With the clock as its own master it is 0 and nothing moves.
            m_clockPhase -= phaseDiff;
        }
    }
    m_phaseMonitor->setValue(0, phaseMonitorValue(phaseDiff));
}

void MasterClock::syncDecks()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = m_decks[d];
        deck->setPitchPhaseAdjust(0.0f);
        float bpm = 0.0f;
        float phaseDiff = 0.0f;
        const SyncReading reading = readSync(d, bpm, phaseDiff, false, false);
        // A block in which a beat cannot be read corrects nothing: a phase taken as 0 would move
        // the deck off its master's beat. A sync trigger waits for the next block.
        if (reading == SyncReading::TempoOnly)
            continue;
        bool trigger = false;
        if (m_deckSyncTrigger->testAndClearDirty(d, Control::eDirtyEngine) && m_deckSyncTrigger->getValue(d) != 0)
        {
            m_deckSyncTrigger->setValueSilent(d, 0);
            trigger = true;
        }
        const bool ok = reading == SyncReading::Ready;
        m_deckPhaseMonitor->setValue(d, ok ? phaseMonitorValue(phaseDiff) : 0);
        if (!ok || !deck->isBPMQualityOK())
            continue;

        const bool tempoSync = m_deckTempoSync->getValue(d) != 0;
        if (tempoSync || trigger)
            matchTempo(d, bpm);
        // Tempo sync implies phase sync; a trigger asks for both in this one block.
        const bool phaseWanted = m_deckPhaseSync->getValue(d) != 0 || trigger || tempoSync;
        if (phaseWanted && phaseDiff != 0.0f)
        {
            if (m_deckReverse->getValue(d) != 0)
                phaseDiff = -phaseDiff;
            // Beats become milliseconds of track at the track's own BPM: 0.1 beat ahead at 120 BPM
            // is 50 ms, and the deck is set back by that much. In reverse, the sign is turned
            // because being ahead means a smaller position.
            const double shift = phaseDiff * 60.0 / deck->getBPM() * 1000.0;
            if (std::fabs(shift) > c_minCorrectionMs)
                deck->setPlayPosition(deck->getPlayPosition(false, 0, true) - shift);
        }
    }
}

void MasterClock::matchTempo(int d, float bpm)
{
    deck::AudioDeckBase* deck = m_decks[d];
    // The deck takes the tempo first, because the fader position is worked out from the tempo it
    // then reports. A tempo outside the range leaves the fader at an end.
    deck->setTempoBPM(bpm);
    const double r = deck->getPitchUpDown();
    const double t = deck->getCurrentTempo() / deck->getAvgScratchPitch();
    const double fader = std::clamp(faderFromTempo(t, r), 0.0, 65536.0);
    m_deckTempo->setValue(d, static_cast<int>(fader));
}

void MasterClock::followTempo()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (m_deckTempoSyncSlave->getValue(d) == 0)
            continue;
        float bpm = 0.0f;
        float phaseDiff = 0.0f;
        // noAuto is set, so automatic master selection never drives these decks. A TempoOnly
        // reading is good enough here, as the phase is not used.
        if (!getSync(d, bpm, phaseDiff, true, false))
            continue;
        deck::AudioDeckBase* deck = m_decks[d];
        deck->setTempoBPM(bpm);
        const double r = deck->getPitchUpDown();
        // No upper bound here: a tempo beyond the deck's range is stored as it comes.
        const double fader = (deck->getCurrentTempo() + r - 1.0) * (1.0 / (2.0 * r)) * 65536.0 + 0.5;
        m_deckTempo->setValue(d, std::max(0, static_cast<int>(fader)));
    }
}

} // namespace engine::sync
