// Loop commands of the per-block passes: setting beat and manual loops, storing, selecting and
// entering stored loops, moving and resizing the active loop by the move distances and presets,
// snapping it to the beat grid and looping short tracks whole.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>
#include <cmath>

namespace engine
{

using namespace writes;
using CueLoop = deck::AudioDeckBase::CueLoop;

namespace
{

// Indexed by the value of AppLoopLengthSelect, 0 to 3. The presets are read from channel 0, so all
// decks share them.
constexpr EAppControl c_lengthPresets[] = {AppLoopSetupLength1, AppLoopSetupLength2, AppLoopSetupLength3,
                                           AppLoopSetupLength4};
// The beat lengths "Deck Cue Set Beat Loop" gives a 20 ms loop and the whole track.
constexpr int c_twentyMsLoop = 1023;
constexpr int c_wholeTrackLoop = 1024;
// The shortest loop a resize leaves, in ms.
constexpr double c_minLoopMs = 10.0;

CueLoop selectedLoop(deck::AudioDeckBase* deck, int index)
{
    if (index < 0)
        return CueLoop();
    return deck->getCueLoop(index);
}

} // namespace

void DeckLogic::autoLoopAfterLoad()
{
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (!m_autoLoopPending[j].load(std::memory_order_relaxed) || isLoadingDeck(j))
            continue;
        // Cleared before the length is looked at, so each load gets one try. With a limit of 20 a
        // track of 18 starts looping whole, one of 25 does not, nor does a deck whose load left no
        // track.
        m_autoLoopPending[j].store(false, std::memory_order_relaxed);
        deck::AudioDeckBase* deck = deckAt(j);
        if (deck->isLoaded() &&
            deck->getTimeTotal() <= static_cast<float>(m_prefs.m_autodetectSize.load(std::memory_order_relaxed)))
        {
            notify(ctl(DeckCueLoop), j, 1);
            notify(ctl(DeckCueSetBeatLoop), j, c_wholeTrackLoop);
        }
    }
}

// The steps depend on their order: set-in, out and next or previous leave a selection,
// loopSelection makes it the active loop, the jump goes to that loop's start, and loopMoves shifts
// what is active then.
void DeckLogic::loopCommands()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        loopLockAndSetIn(d);
        loopActiveOut(d);
    }
    // A beat loop closes an open manual loop.
    for (int d = 0; d < c_iDecks; ++d)
        if (ctl(DeckCueSetBeatLoop)->getValue(d) > 0)
            notify(ctl(AppLoopIsOpen), d, 0);

    Control* select = ctl(AppLoopSelect);
    for (const bool next : {true, false})
    {
        Control* command = ctl(next ? AppLoopSelectNext : AppLoopSelectPrev);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (command->getValue(d) == 0)
                continue;
            silentReset(command, d);
            deck::AudioDeckBase* deck = deckAt(d);
            const int index = select->getValue(d);
            const double p = index == -1 ? deck->getActiveCueLoop().m_start : deck->getCueLoop(index).m_start;
            notify(select, d, next ? deck->getNextCueLoop(p) : deck->getPrevCueLoop(p));
        }
    }

    std::array<bool, c_iDecks> selectedNow{};
    loopSelection(selectedNow);

    Control* jumpTo = ctl(AppLoopJumpTo);
    for (int d = 0; d < c_iDecks; ++d)
    {
        const bool changed = edge(jumpTo, d);
        // While the switch stays on, each newly selected loop jumps too, not only the moment of
        // switching on. A play position already inside the loop is left alone.
        if (!(changed || selectedNow[d]) || jumpTo->getValue(d) == 0)
            continue;
        deck::AudioDeckBase* deck = deckAt(d);
        const CueLoop& active = deck->getActiveCueLoop();
        if (!active.isInside(deck->getPlayPosition(false, 0, true)))
            deck->setPlayPosition(active.m_start);
    }

    loopMoves();
}

void DeckLogic::loopLockAndSetIn(int d)
{
    deck::AudioDeckBase* deck = deckAt(d);
    Control* select = ctl(AppLoopSelect);
    Control* lock = ctl(AppLoopLock);
    Control* beatLoop = ctl(DeckCueSetBeatLoop);
    Control* cueLoop = ctl(DeckCueLoop);
    Control* isOpen = ctl(AppLoopIsOpen);

    const CueLoop selected = selectedLoop(deck, select->getValue(d));
    const CueLoop active = deck->getActiveCueLoop();
    const bool stored = active.equals(selected) && selected.m_start >= 0.0;
    if (edge(lock, d))
    {
        if (lock->getValue(d) != 0 && !stored)
        {
            notify(select, d, deck->addCueLoop(active));
        }
        else if (lock->getValue(d) == 0 && stored)
        {
            deck->deleteCueLoop(select->getValue(d));
            notify(select, d, -1);
        }
    }
    else
    {
        echo(lock, d, stored ? 1 : 0);
    }

    Control* lengthSelect = ctl(AppLoopLengthSelect);
    Control* setIn = ctl(AppLoopSetIn);
    // The length is refreshed before the set-in branch below reads it: with no preset chosen it
    // becomes 0, and set-in then makes a manual loop.
    if (edge(lengthSelect, d) || setIn->getValue(d) != 0)
    {
        const int n = lengthSelect->getValue(d);
        notify(beatLoop, d, n >= 0 && n < 4 ? ctl(c_lengthPresets[n])->getValue(0) : 0);
    }
    else if (beatLoop->getValue(d) < c_twentyMsLoop)
    {
        // The 20 ms and whole-track loops are no lengths: they leave the selection alone, so a
        // short track keeps looping whole.
        int match = -1;
        for (int n = 0; n < 4 && match == -1; ++n)
            if (ctl(c_lengthPresets[n])->getValue(0) == beatLoop->getValue(d))
                match = n;
        notify(lengthSelect, d, match);
    }

    if (!edge(setIn, d) || setIn->getValue(d) == 0)
        return;
    notify(select, d, -1);
    if (beatLoop->getValue(d) != 0)
    {
        if (deck->isCueLoopActiveRunning())
        {
            notify(isOpen, d, 0);
            notify(cueLoop, d, 0);
        }
        else
        {
            notify(cueLoop, d, 1);
        }
    }
    else
    {
        CueLoop loop = deck->getActiveCueLoop();
        if (deck->isCueLoopActiveRunning())
        {
            notify(isOpen, d, 0);
            loop.m_repeatLimit = -1;
            deck->setActiveCueLoop(loop);
        }
        else
        {
            notify(isOpen, d, isOpen->getValue(d) != 0 ? 0 : 1);
            // Read back after the toggle: only opening sets a new start, closing keeps the loop.
            // Pressed at 12000 the loop is 12000 to -1; loopActiveOut at 16000 fills in the end
            // and starts it.
            if (isOpen->getValue(d) == 1)
            {
                loop.m_start = deck->getPlayPosition(false, 0, true);
                loop.m_end = -1.0;
                deck->setActiveCueLoop(loop);
            }
        }
        notify(cueLoop, d, 0);
    }
    // The command acts as a button.
    notify(setIn, d, 0);
}

void DeckLogic::loopActiveOut(int d)
{
    deck::AudioDeckBase* deck = deckAt(d);
    Control* activeOut = ctl(AppLoopActiveOut);
    Control* cueLoop = ctl(DeckCueLoop);
    Control* isOpen = ctl(AppLoopIsOpen);
    // Any change while a loop runs leaves it, whatever the new value. Otherwise an open loop gets
    // its end here, and only a non-zero value starts looping, with the beat length cleared first.
    if (edge(activeOut, d))
    {
        CueLoop loop = deck->getActiveCueLoop();
        if (cueLoop->getValue(d) != 0)
        {
            loop.m_repeatLimit = -1;
            deck->setActiveCueLoop(loop);
            notify(cueLoop, d, 0);
        }
        else
        {
            if (isOpen->getValue(d) != 0)
            {
                notify(isOpen, d, 0);
                loop.m_end = deck->getPlayPosition(false, 0, true);
                deck->setActiveCueLoop(loop);
            }
            if (activeOut->getValue(d) != 0)
            {
                notify(ctl(DeckCueSetBeatLoop), d, 0);
                notify(cueLoop, d, 1);
            }
        }
    }
    echo(activeOut, d, cueLoop->getValue(d));
}

void DeckLogic::loopSelection(std::array<bool, c_iDecks>& selectedNow)
{
    Control* select = ctl(AppLoopSelect);
    for (int j = 0; j < c_iDecks; ++j)
    {
        deck::AudioDeckBase* deck = deckAt(j);
        // isDirty only looks. The change is taken by edge at the end, after the clamp has written
        // the control again, so this method does not answer its own write in the next pass.
        if (select->isDirty(j, Control::eDirtyEngine))
        {
            const int n = deck->getCueLoops();
            if (select->getValue(j) != -1 && n > 0)
            {
                if (select->getValue(j) >= n)
                    notify(select, j, n - 1);
                notify(ctl(DeckCueSetBeatLoop), j, 0);
                selectedNow[j] = true;
                deck->setActiveCueLoop(deck->getCueLoop(select->getValue(j)));
            }
            edge(select, j);
        }
        else
        {
            int i = select->getValue(j);
            // A loop that triggered is not taken again until the play position has left it, which
            // the test below finds and marks with -1.
            if (deck->fetchCueLoopTrigger(i) && i != m_lastTriggeredLoop[j])
            {
                m_lastTriggeredLoop[j] = i;
                echo(select, j, i);
                notify(ctl(DeckCueSetBeatLoop), j, 0);
                deck->selectActiveCueLoop(i);
            }
        }
        const int last = m_lastTriggeredLoop[j];
        if (last != -1 && !deck->getCueLoop(last).isInside(deck->getPlayPosition(false, 0, true)))
            m_lastTriggeredLoop[j] = -1;
    }
}

void DeckLogic::loopMoves()
{
    enum EMove
    {
        eMoveForward,
        eMoveBackward,
        eIncrease,
        eDecrease
    };
    // The table follows the order of EMove. eDecrease must stay last, as the acceleration is reset
    // there, after the other three kinds have been served.
    static constexpr EAppControl c_moves[] = {AppLoopMoveForward, AppLoopMoveBackward, AppLoopLengthIncrease,
                                              AppLoopLengthDecrease};
    bool noContinuousMove = true;
    for (int kind = eMoveForward; kind <= eDecrease; ++kind)
    {
        Control* command = ctl(c_moves[kind]);
        for (int d = 0; d < c_iDecks; ++d)
        {
            deck::AudioDeckBase* deck = deckAt(d);
            if ((kind == eIncrease || kind == eDecrease) && edge(command, d) && command->getValue(d) != 0)
                notify(ctl(DeckCueSetBeatLoop), d, 0);
            if (command->getValue(d) != 0)
            {
                double distance = 0.0;
                CueLoop loop = deck->getActiveCueLoop();
                // Passed by reference: with snap on, mode 0 comes back as 14, so the test below
                // sees a single step instead of a continuous move.
                unsigned mode = static_cast<unsigned>(ctl(AppLoopMoveSizeMode)->getValue(d));
                const bool forward = kind == eMoveForward || kind == eIncrease;
                getQuantizationFromLoopMode(static_cast<unsigned>(d), mode, forward, loop, distance);
                if (mode == 0)
                    noContinuousMove = false;
                else
                    notify(command, d, 0);
                const double p = deck->getPlayPosition(false, 0, true);
                const bool inside = loop.isInside(p);
                switch (kind)
                {
                case eMoveForward:
                    loop.m_start += distance;
                    loop.m_end += distance;
                    break;
                case eMoveBackward:
                    // At start 300 a distance of -500 is cut to -300: the loop begins at 0 and
                    // keeps its length.
                    if (loop.m_start + distance < 0.0)
                        distance = -loop.m_start;
                    loop.m_start += distance;
                    loop.m_end += distance;
                    // Playback left behind the new end is shifted with the loop: 4000 to 6000
                    // moved by -1000 with playback at 5500 gives 3000 to 5000 and 4500.
                    if (inside && !loop.isInside(p))
                        deck->setPlayPosition(p + distance);
                    break;
                case eIncrease:
                    loop.m_end += distance;
                    break;
                // A loop of 500 ms with a distance of -495 would leave 5 ms, so the distance
                // becomes 0 and the loop stays as it is.
                default:
                    // A loop keeps at least 10 ms.
                    if (!(loop.m_start <= loop.m_end + distance - c_minLoopMs))
                        distance = 0.0;
                    loop.m_end += distance;
                    if (inside && !loop.isInside(p))
                        deck->setPlayPosition(p + distance);
                    break;
                }
                deck->setActiveCueLoop(loop);
            }
            if (kind == eDecrease && noContinuousMove)
                m_loopMoveAccel[d] = 0;
        }
    }
}

void DeckLogic::loopSnap()
{
    Control* snap = ctl(AppLoopSnapBeat);
    for (int j = 0; j < c_iDecks; ++j)
    {
        if (snap->getValue(j) == 0)
            continue;
        deck::AudioDeckBase* deck = deckAt(j);
        CueLoop active = deck->getActiveCueLoop();
        if (active.equals(selectedLoop(deck, ctl(AppLoopSelect)->getValue(j))))
            continue;
        active.m_start = deck->getNearestBeatEvent(active.m_start, 600.0f);
        // With a beat length set only the start is snapped; the end is left alone.
        if (ctl(DeckCueSetBeatLoop)->getValue(j) == 0)
            active.m_end = deck->getNearestBeatEvent(active.m_end, 600.0f);
        deck->setActiveCueLoop(active);
    }
}

// The distance is signed, negative for backward. The caller passes 0.0 and keeps it where no step
// can be made: a mode above 14, or a beat mode without a usable tempo.
void DeckLogic::getQuantizationFromLoopMode(unsigned deck, unsigned& mode, bool forward, CueLoop& loop,
                                            double& distance)
{
    static constexpr float c_beats[] = {7.5f, 15.0f, 30.0f, 60.0f, 90.0f, 120.0f, 180.0f, 240.0f};
    // Modes 0 to 4 move by one beat or less, so with snap on they become a step to the
    // neighbouring beat; longer steps stay.
    if (ctl(AppLoopSnapBeat)->getValue(deck) != 0 && mode <= 4)
        mode = 14;
    if (mode > 14)
        return;
    deck::AudioDeckBase* d = deckAt(static_cast<int>(deck));
    const double sign = forward ? 1.0 : -1.0;
    if (mode == 0)
    {
        // The step grows with each call: 0.01, 0.02, up to 8.01 at count 800, then 8.0 from there
        // on.
        const int c = m_loopMoveAccel[deck];
        if (c <= 800)
        {
            m_loopMoveAccel[deck] = c + 1;
            distance += sign * (c + 1) * 0.01;
        }
        else
        {
            distance += sign * 8.0;
        }
        return;
    }
    if (mode <= 8)
    {
        if (!d->isBPMQualityOK() || d->getBPM() <= 0.0f)
            return;
        // The table holds beats times 60: mode 4 at 120 BPM gives 60 / 120 = 0.5 s, so 500 ms;
        // mode 1 is an eighth of a beat.
        const float t = (1.0f / d->getBPM()) * c_beats[mode - 1];
        distance = sign * static_cast<double>(t) * 1000.0;
        return;
    }
    // For a 3000 ms loop modes 9 to 13 give 1500, 1000, 2000, 3000 and 6000 ms.
    const double length = loop.m_end - loop.m_start;
    switch (mode)
    {
    case 9:
        distance = sign * length * 0.5;
        return;
    case 10:
        distance = sign * length / 3.0;
        return;
    case 11:
        distance = sign * length * 2.0 / 3.0;
        return;
    case 12:
        distance = sign * length;
        return;
    case 13:
        distance = sign * length * 2.0;
        return;
    default:
        break;
    }
    // Measured from the loop start for length changes too, so the end moves by the beat distance
    // found at the start.
    const double beat = forward ? d->getNextBeatEvent(loop.m_start) : d->getPrevBeatEvent(loop.m_start);
    distance = beat - loop.m_start;
    // Beats more than 1500 ms apart, below 40 BPM, make no move.
    if (!std::isfinite(distance) || std::fabs(distance) > 1500.0)
        distance = 0.0;
}

void DeckLogic::doLoopMovePreset(int preset, bool forward, int deck, int value)
{
    static constexpr EAppControl c_presets[] = {AppLoopSetupMove1, AppLoopSetupMove2, AppLoopSetupMove3};
    const int mode = preset >= 0 && preset < 3 ? ctl(c_presets[preset])->getValue(0) : 0;
    // The mode is written with the command, since loopMoves reads it when it serves the command; a
    // preset out of range gives mode 0.
    notify(ctl(AppLoopMoveSizeMode), deck, mode);
    notify(ctl(forward ? AppLoopMoveForward : AppLoopMoveBackward), deck, value);
}

// Moves only the start: the whole loop is shifted and its length changed the opposite way by the
// same distance. 0 to 4000 forward by half becomes 2000 to 6000, then 2000 to 4000. loopMoves does
// shifts before length changes, in the same pass.
void DeckLogic::doLoopStartPreset(int preset, bool forward, int deck, int value)
{
    static constexpr EAppControl c_presets[] = {AppLoopSetupStart1, AppLoopSetupStart2, AppLoopSetupStart3};
    int mode = preset >= 0 && preset < 3 ? ctl(c_presets[preset])->getValue(0) : 0;
    // Undoes the forward step, which left a shorter loop: half of 4000 leaves 2000, so going back
    // takes the full length; two thirds of 3000 leave 1000, so going back takes twice that.
    if (!forward && mode == 9)
        mode = 12;
    else if (!forward && mode == 11)
        mode = 13;
    notify(ctl(AppLoopMoveSizeMode), deck, mode);
    notify(ctl(forward ? AppLoopMoveForward : AppLoopMoveBackward), deck, value);
    notify(ctl(forward ? AppLoopLengthDecrease : AppLoopLengthIncrease), deck, value);
}

void DeckLogic::doLoopEndPreset(int preset, bool forward, int deck, int value)
{
    static constexpr EAppControl c_presets[] = {AppLoopSetupEnd1, AppLoopSetupEnd2, AppLoopSetupEnd3};
    int mode = preset >= 0 && preset < 3 ? ctl(c_presets[preset])->getValue(0) : 0;
    // Here lengthening is the forward direction, so the swap is made there: a 3000 loop cut by two
    // thirds to 1000 grows by 2000 again.
    if (forward && mode == 9)
        mode = 12;
    else if (forward && mode == 11)
        mode = 13;
    notify(ctl(AppLoopMoveSizeMode), deck, mode);
    notify(ctl(forward ? AppLoopLengthIncrease : AppLoopLengthDecrease), deck, value);
}

} // namespace engine
