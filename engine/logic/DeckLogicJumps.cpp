// The smaller deck commands of the per-block pass: scratch and talk-over switches, deck focus,
// beat jumps, the load double-press windows, load-loop-play and the automatic cross-fade buttons.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>

namespace engine
{

using namespace writes;

void DeckLogic::scratchSwitch()
{
    Control* on = ctl(AppDeckScratchOn);
    for (int d = 0; d < c_iDecks; ++d)
        if (edge(on, d))
            notify(ctl(DeckScratchMode), d, on->getValue(d) != 0 ? 1 : 0);
}

void DeckLogic::micTalkOver()
{
    Control* talk = ctl(AppDeckMicTalkOver);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (!edge(talk, j))
            continue;
        // Talk-over needs the deck's live input.
        if (talk->getValue(j) != 0 && ctl(DeckInputSelect)->getValue(j) == 0)
            notify(talk, j, 0);
        m_decks.setMicTalkOver(j, talk->getValue(j) != 0);
    }
}

void DeckLogic::selectFocus()
{
    Control* select = ctl(AppDeckSelectFocus);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (select->getValue(j) == 0)
            continue;
        // The deck index is the value of the one shared focus control; with two decks asking in
        // one block the higher index wins.
        notify(ctl(DeckFocusSelect), 0, j);
        silentReset(select, j);
    }
}

void DeckLogic::countLoadWindows()
{
    for (int j = 0; j < c_iDecks; ++j)
    {
        for (auto* window : {&m_loadNextWindow[j], &m_loadPrevWindow[j]})
        {
            const int w = window->load(std::memory_order_relaxed);
            if (w > 0)
                window->store(w - 1, std::memory_order_relaxed);
        }
    }
}

void DeckLogic::beatJumps()
{
    struct Jump
    {
        EAppControl id;
        bool fine;
        bool snap;
    };
    static constexpr Jump c_jumps[] = {
        {AppDeckJumpBeats, false, false},
        {AppDeckJumpBeatsFine, true, false},
        {AppDeckJumpSnap, false, true},
        {AppDeckJumpSnapFine, true, true},
    };
    for (const Jump& jump : c_jumps)
    {
        Control* control = ctl(jump.id);
        for (int j = 0; j < c_iDecks; ++j)
        {
            const int v = control->getValue(j);
            if (v == 0)
                continue;
            deck::AudioDeckBase* deck = deckAt(j);
            // Without a usable tempo 120 BPM stands in, which also keeps the divisions below from
            // dividing by zero.
            const double bpm = deck->isBPMQualityOK() && deck->getBPM() > 0.0f ? deck->getBPM() : 120.0;
            // At 120 BPM a value of 4 gives 4 * 60 / 120 * 1000 = 2000 ms; the fine factor is 60 /
            // 256, so 4 gives 7.8125 ms.
            const double offset = jump.fine ? v * 0.234375 / bpm * 1000.0 : v * 60.0 / bpm * 1000.0;
            const double target = deck->getPlayPosition(false, 0, jump.snap) + offset;
            // A target at or past the end makes no jump, yet the command is cleared. Before the
            // start, a snapping jump is held at 0 ms first.
            if (target < deck->getTimeTotal() * 1000.0)
                deck->setPlayPosition(jump.snap ? deck->getNearestBeatEvent(std::max(target, 0.0), 600.0f) : target);
            notify(control, j, 0);
        }
    }
}

void DeckLogic::lastFocusAndLoadLoopPlay()
{
    Control* toggle = ctl(AppDeckToggleLastFocus);
    if (edge(toggle, 0) && toggle->getValue(0) != 0)
    {
        notify(ctl(DeckFocusSelect), 0, m_lastFocusedDeck.load(std::memory_order_relaxed));
        silentReset(toggle, 0);
    }
    // The browser creates "Deck Load Selected"; without a browser there is nothing to load from.
    Control* selected = ctl(AppDeckLoadSelected);
    Control* command = ctl(AppDeckLoadLoopPlay);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (!selected)
        {
            edge(command, j);
            silentReset(command, j);
            continue;
        }
        // Both tests are needed: until the load request is taken the deck is not loading yet, and
        // starting then would play the old track. Standing before the command test, this check
        // first sees a new request in the next pass.
        if (m_loadLoopPlayPending[j] == 1 && !peek(selected, j) && !isLoadingDeck(j))
        {
            notify(ctl(AppDeckLoop), j, 1);
            notify(ctl(DeckPlayPause), j, 1);
            m_loadLoopPlayPending[j] = 0;
        }
        if (edge(command, j) && command->getValue(j) != 0)
        {
            notify(selected, j, 1);
            m_loadLoopPlayPending[j] = 1;
            silentReset(command, j);
        }
    }
}

void DeckLogic::autoXFade()
{
    Control* state = ctl(AppAutoXFade);
    Control* left = ctl(AppAutoXFadeLeft);
    Control* right = ctl(AppAutoXFadeRight);
    // Pressing the running direction again stops it. With both buttons down the right one comes
    // last, finds a state other than 2 and leaves 2.
    if (left->getValue(0) != 0)
    {
        silentReset(left, 0);
        notify(state, 0, state->getValue(0) == 1 ? 0 : 1);
    }
    if (right->getValue(0) != 0)
    {
        silentReset(right, 0);
        notify(state, 0, state->getValue(0) == 2 ? 0 : 2);
    }
    const int s = state->getValue(0);
    // m_autoXFadeState is the state last acted on, so a fade starts once per change. State 1 fades
    // to 1 * 255 - 255 = 0, state 2 to 255.
    if (s != m_autoXFadeState)
    {
        m_autoXFadeState = s;
        if (s != 0)
            setXFade(m_prefs.m_crossfadeTime.load(std::memory_order_relaxed), s * 255 - 255);
        else
            stopXFade(true);
    }
    int target = 0;
    int l = 0;
    // The state follows the real fade: target 255 with the fader at 100 gives 2, target 0 gives 1,
    // no fade gives 0, which releases the button.
    if (inXFade(target))
        l = target >= ctl(XFader)->getValue(0) ? 2 : 1;
    if (l != m_autoXFadeState)
    {
        notify(state, 0, l);
        // Kept in step with the write above, so the next pass does not take it for a new command.
        m_autoXFadeState = l;
    }
}

} // namespace engine
