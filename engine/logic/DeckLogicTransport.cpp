// Starting and stopping decks: the cue buttons and their instant forms, cue search, the hand-over
// at fade markers, the end of a track and play on a finished deck.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>
#include <cmath>

namespace engine
{

using namespace writes;

void DeckLogic::fadeMarkers()
{
    Control* play = ctl(DeckPlayPause);
    for (int j = 0; j < c_iDecks; ++j)
    {
        // A's partner is B, B's is A, C's is B and D's is A.
        const int k = (j + 1) % 2;
        deck::AudioDeckBase* deck = deckAt(j);
        deck::AudioDeckBase* partner = deckAt(k);
        const int out = deck->getCuePointOfType(2);
        const int in = partner->getCuePointOfType(1);
        double overshoot = 0.0;
        if (out == -1 || !deck->fetchCueTrigger(out, &overshoot))
            continue;
        if (!m_fadeMarkers.load(std::memory_order_relaxed) || isLoadingDeck(j) || play->getValue(j) == 0)
            continue;
        if (getPlayMode() == 1)
        {
            if (in != -1)
                partner->jumpCuePoint(in, overshoot);
            if (j == m_autoDeck.load(std::memory_order_relaxed) && m_autoMixState.load(std::memory_order_relaxed) == 2)
                m_autoMixFade.store(1, std::memory_order_relaxed);
            continue;
        }
        // Only a fade-out point reached by playing hands over, not one reached by winding or skipping.
        if (ctl(DeckWind)->getValue(j) != 128 || ctl(DeckSkipForward)->getValue(j) != 0 ||
            ctl(DeckSkipBackward)->getValue(j) != 0)
            continue;
        if (in != -1)
            partner->jumpCuePoint(in, overshoot);
        notify(play, k, 1);
    }
}

void DeckLogic::endOfTrack()
{
    for (int j = 0; j < c_iDecks; ++j)
    {
        deck::AudioDeckBase* deck = deckAt(j);
        if (!deck->isRunning() || !deck->isFinished() || isLoadingDeck(j))
            continue;
        if (m_prefs.m_stopDeck.load(std::memory_order_relaxed))
            notify(ctl(DeckPlayPause), j, 0);
        if (m_prefs.m_autoLoad.load(std::memory_order_relaxed))
            notify(ctl(AppDeckForcedLoadNext), j, 1);
    }
}

void DeckLogic::cueButtons()
{
    Control* play = ctl(DeckPlayPause);
    Control* jump = ctl(DeckCueJump);
    Control* cuePlay = ctl(AppDeckCuePlay);
    Control* cuePause = ctl(AppDeckCuePause);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!edge(cuePlay, d))
            continue;
        if (cuePlay->getValue(d) != 0 && cuePause->getValue(d) != 0)
        {
            // Cue/Pause held and Cue/Play pressed: the deck plays on from where it is, and
            // neither button is taken as released.
            notify(play, d, 1);
            hold(cuePlay, d, 0);
            hold(cuePause, d, 0);
        }
        else if (cuePlay->getValue(d) != 0)
        {
            notify(play, d, 0);
            notify(jump, d, 1);
        }
        else
        {
            notify(play, d, 1);
            notify(jump, d, 1);
        }
    }
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!edge(cuePause, d))
            continue;
        if (cuePause->getValue(d) != 0)
            notify(play, d, play->getValue(d) == 0 ? 1 : 0);
        else
            notify(play, d, 0);
        notify(jump, d, 1);
    }
    Control* playInstant = ctl(AppDeckCuePlayInstant);
    Control* pauseInstant = ctl(AppDeckCuePauseInstant);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (playInstant->getValue(d) != 0)
        {
            silentReset(playInstant, d);
            notify(play, d, 1);
            if (m_prefs.m_syncStart.load(std::memory_order_relaxed))
                notify(ctl(AppDeckTempoSyncStart), d, 1);
            notify(jump, d, 1);
        }
        if (pauseInstant->getValue(d) != 0)
        {
            silentReset(pauseInstant, d);
            notify(play, d, 0);
            notify(jump, d, 1);
        }
    }
}

void DeckLogic::cueSearch(float ms)
{
    Control* on = ctl(AppDeckCueSearchOn);
    Control* search = ctl(AppDeckCueSearch);
    Control* play = ctl(DeckPlayPause);
    for (int j = 0; j < c_iDecks; ++j)
    {
        deck::AudioDeckBase* deck = deckAt(j);
        const bool changed = edge(on, j);
        if (on->getValue(j) != 0)
        {
            if (changed)
            {
                // Kept per deck: a search on a second deck must not overwrite the first deck's.
                m_cueSearchWasPlaying[j] = play->getValue(j) != 0;
                if (!m_cueSearchWasPlaying[j])
                    notify(play, j, 1);
            }
            m_cueSearchTimer[j] -= ms;
            if (m_cueSearchTimer[j] <= 0.0f)
            {
                deck->jumpCuePoint(-140.0);
                m_cueSearchTimer[j] = 140.0f;
            }
            const int value = search->getValue(j);
            if (value != 0)
            {
                deck::AudioDeckBase::CuePoint point = deck->getActiveCuePoint();
                point.m_pos = std::max(point.m_pos + value, 0.0);
                deck->setActiveCuePoint(point);
            }
        }
        else if (changed)
        {
            m_cueSearchTimer[j] = 0.0f;
            if (!m_cueSearchWasPlaying[j])
                notify(play, j, 0);
            deck->jumpCuePoint(0.0);
        }
        if (search->getValue(j) != 0)
            notify(search, j, 0);
    }
}

void DeckLogic::playPause(float ms)
{
    Control* play = ctl(DeckPlayPause);
    Control* syncStart = ctl(AppDeckTempoSyncStart);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (peek(play, j))
        {
            if (play->getValue(j) != 0)
            {
                deck::AudioDeckBase* deck = deckAt(j);
                if (m_prefs.m_autoLoad.load(std::memory_order_relaxed) && deck->isFinished() && !isLoadingDeck(j))
                    notify(ctl(AppDeckForcedLoadNext), j, 1);
                if (syncStart->getValue(j) != 0 && !m_syncStartPending[j])
                {
                    m_syncStartPending[j] = true;
                    m_syncStartGate[j].begin();
                }
            }
            else if (m_prefs.m_syncStart.load(std::memory_order_relaxed))
            {
                // The full-screen control bar's gate is left open: every stop arms sync start.
                notify(syncStart, j, 1);
            }
        }
        if (m_syncStartPending[j])
        {
            float bpm = 0.0f;
            float phaseDiff = 0.0f;
            const sync::MasterClock::SyncReading reading = readSync(j, bpm, phaseDiff, false, true);
            if (m_syncStartGate[j].hold(reading, deckAt(j)->isBPMQualityOK(), bpm, phaseDiff, ms))
            {
                notify(play, j, 0);
            }
            else
            {
                m_syncStartPending[j] = false;
                notify(play, j, 1);
                // The hold has put the deck on its source's beat: tempo sync left on into the
                // next blocks would correct the phase again, from a reading of the deck's beat
                // that its detector revises as soon as the deck runs (by 30 ms and more), and
                // throw the deck off the beat it was started on. The deck takes its source's tempo
                // here, in case no block before could read it.
                if (const float tempo = m_syncStartGate[j].tempo(); tempo > 0.0f)
                    matchTempo(j, tempo);
                notify(ctl(DeckTempoSync), j, 0);
            }
        }
    }
}

} // namespace engine
