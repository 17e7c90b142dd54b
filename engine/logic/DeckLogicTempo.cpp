// Tempo in the per-block passes: the tempo master, the fine tempo, releasing a deck's sync when
// its tempo is changed, sync start and tap tempo for the master clock.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>
#include <cmath>

namespace engine
{

using namespace writes;

// Turns the decks' tempo commands and the taps for the master tempo into writes on other controls,
// one block at a time. The fine tempo is written into the main tempo control first, so the sync
// release after it in the same method can react to that move. Sync start is shared with playPause,
// which has to read it in a block before syncStartPost clears it on a playing deck. Tapping keeps
// its count, elapsed time and timeouts in members between blocks.
void DeckLogic::tempoMaster()
{
    Control* command = ctl(AppDeckTempoSyncMaster);
    Control* select = ctl(MasterTempoSelect);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (!edge(command, j) || command->getValue(j) <= 0)
            continue;
        // Pressing the deck that is already selected writes -2 instead of its index: with 1
        // selected, deck 1 gives -2 and deck 0 gives 0.
        notify(select, 0, select->getValue(0) == j ? -2 : j);
        silentReset(command, j);
    }
}

void DeckLogic::fineTempoAndSyncRelease()
{
    Control* fine = ctl(DeckTempoFine);
    Control* tempo = ctl(DeckTempo);
    Control* slave = ctl(DeckTempoSyncSlave);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (edge(fine, j))
        {
            const float range = deckAt(j)->getPitchUpDown();
            const float raw = static_cast<float>(fine->getValue(j)) * m_fineTempoScale.load(std::memory_order_relaxed) *
                              256.0f / (range * 100.0f);
            // A pitch range of 0 makes raw infinite or NaN, which must not be cast to int.
            const int step = std::isfinite(raw) ? static_cast<int>(raw) : 0;
            // Only the difference to the offset already applied is added: with 200 applied and a
            // new step of 320, the value rises by 120.
            const int value = std::clamp(tempo->getValue(j) + step - m_fineTempoApplied[j], 0, 65535);
            notify(tempo, j, value);
            m_fineTempoApplied[j] = step;
        }
        const bool keyMoves = ctl(DeckTimeStretchOn)->getValue(j) == 0 && peek(ctl(DeckKey), j);
        if (peek(tempo, j) || peek(ctl(DeckTempoUpDown), j) || keyMoves)
            notify(slave, j, 0);
    }
}

void DeckLogic::syncStartPost()
{
    Control* syncStart = ctl(AppDeckTempoSyncStart);
    Control* sync = ctl(DeckTempoSync);
    Control* play = ctl(DeckPlayPause);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (edge(syncStart, j))
            notify(sync, j, syncStart->getValue(j) != 0 ? 1 : 0);
        if (syncStart->getValue(j) != 0 && play->getValue(j) != 0)
            notify(syncStart, j, 0);
    }
}

void DeckLogic::tapTempo(float ms)
{
    Control* engaged = ctl(AppMasterTempoBeatTapEngaged);
    Control* tap = ctl(AppMasterTempoBeatTap);
    if (engaged->getValue(0) > 0)
    {
        m_tapTime += ms;
        m_tapTimeout -= ms;
        bool end = m_tapTimeout <= 0.0f;
        if (!m_tapReleased)
        {
            m_tapHold -= ms;
            end = end || m_tapHold <= 0.0f;
        }
        if (end)
            notify(engaged, 0, 0);
    }
    if (tap->getValue(0) != 0)
    {
        silentReset(tap, 0);
        if (!m_tapReleased)
            return;
        m_tapReleased = false;
        m_tapHold = 500.0f;
        if (engaged->getValue(0) > 0)
        {
            ++m_tapCount;
            // The first tap only starts the clock, so this counts intervals: one of 500 ms gives
            // 120 BPM, and the timeout becomes 25 * 120 = 3000 ms.
            const float tempo = static_cast<float>(m_tapCount) / (1.6666667e-5f * m_tapTime);
            m_tapTimeout = 25.0f * tempo;
            setMasterTempo(tempo);
        }
        else
        {
            m_tapCount = 0;
            m_tapTime = 0.0f;
            m_tapTimeout = 8000.0f;
            notify(engaged, 0, 1);
        }
        setMasterTempoPhase(0.0f);
    }
    else
    {
        m_tapHold = 0.0f;
        m_tapReleased = true;
    }
}

} // namespace engine
