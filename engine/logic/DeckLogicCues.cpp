// Cue point commands of the per-block pass: the cue list buttons, next and previous, selecting
// and jumping to a stored point, lock and delete, and moving the beat-grid marker.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>

namespace engine
{

using namespace writes;

namespace
{

// The position in this table is the index of the cue point: AppJumpCueList1 selects point 0,
// AppJumpCueList6 point 5. The loop in cueListButtons counts to 6 and must change with the table.
constexpr EAppControl c_cueListButtons[] = {AppJumpCueList1, AppJumpCueList2, AppJumpCueList3,
                                            AppJumpCueList4, AppJumpCueList5, AppJumpCueList6};

} // namespace

void DeckLogic::cueListButtons()
{
    for (int i = 0; i < 6; ++i)
    {
        Control* button = ctl(c_cueListButtons[i]);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (button->getValue(d) <= 0)
                continue;
            // Selection and jump are requests: cuePointCommands, later in the same pass, reads the
            // selection when it serves the jump. With two buttons down on one deck, the later
            // table entry overwrites the selection.
            notify(ctl(AppSelectCuePoint), d, i);
            notify(ctl(AppJumpToSelectedCuePoint), d, 1);
            silentReset(button, d);
        }
    }
}

void DeckLogic::cueSet()
{
    Control* set = ctl(DeckCueSet);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (set->getValue(d) == 0)
            continue;
        // Taken here, so the engine's own handling (a bare cue point at the play position) does
        // not follow: SET makes the track's cue point, which stays until the next SET.
        set->setValueSilent(d, 0);
        deck::AudioDeckBase* deck = deckAt(d);
        deck::AudioDeckBase::TrackRead track(*deck);
        // The request is already cleared, so a SET on an empty deck is dropped and does not fire
        // when a track arrives later.
        if (!track.loaded())
            continue;
        // Starting from a copy of the active point carries over the fields that are not written
        // below.
        deck::AudioDeckBase::CuePoint point = deck->getActiveCuePoint();
        point.m_pos = deck->getPlayPosition(false, 0, false);
        if (point.m_pos < 0.0)
            continue;
        if (ctl(AppCueSnapBeat)->getValue(d) != 0)
            point.m_pos = deck->getNearestBeatEvent(point.m_pos, 600.0f);
        point.m_type = c_uTrackCueType;
        point.setLabel(c_szTrackCueLabel);
        deck->setActiveCuePoint(point);
        // One cue point of the track's own: the new one replaces the old.
        const int old = deck->getCuePointOfType(c_uTrackCueType);
        if (old != -1)
            deck->deleteCuePoint(old);
        const int added = deck->addCuePoint(point);
        if (added != -1)
            notify(ctl(AppSelectCuePoint), d, added);
    }
}

// For each deck the steps build on one another: previous, next and step leave a selection and a
// jump request, the jump block serves them, the lock is compared with the result, and delete comes
// last.
void DeckLogic::cuePointCommands()
{
    Control* selected = ctl(AppSelectCuePoint);
    Control* jumpSelected = ctl(AppJumpToSelectedCuePoint);
    Control* step = ctl(AppSelectCuePointStep);
    Control* lock = ctl(AppLockCuePoint);
    Control* remove = ctl(AppDeleteCuePoint);
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = deckAt(d);
        for (const bool forward : {false, true})
        {
            Control* command = ctl(forward ? AppDeckCueNext : AppDeckCuePrev);
            if (command->getValue(d) <= 0)
                continue;
            silentReset(command, d);
            // Without a point in that direction a seek is requested instead, 4094 for next and 0
            // for previous, and the selection stays.
            const int n = getNextCuePoint(d, forward);
            if (n == -1)
            {
                notify(ctl(DeckSeekPosition), d, forward ? 4094 : 0);
            }
            else
            {
                notify(selected, d, n);
                notify(jumpSelected, d, 1);
            }
        }

        if (edge(step, d) && step->getValue(d) != 0)
        {
            // A step is relative and stops at the ends: with 8 points, selection 6 and step 3 give
            // 9, cut to 7; selection 2 and step -5 give point 0. Without points u ends at -1 and
            // no jump follows.
            int u = step->getValue(d) + selected->getValue(d);
            u = std::max(u, 0);
            if (u >= deck->getCuePoints())
                u = deck->getCuePoints() - 1;
            if (u >= 0)
            {
                notify(selected, d, u);
                notify(jumpSelected, d, 1);
            }
            notify(step, d, step->getDefault());
        }

        if (edge(jumpSelected, d))
        {
            deck->setCuePointCurrentPos();
            deck->setActiveCuePoint(deck->getCuePoint(selected->getValue(d)));
            notify(ctl(DeckCueJump), d, 1);
            silentReset(jumpSelected, d);
        }

        const int index = selected->getValue(d);
        const deck::AudioDeckBase::CuePoint stored = deck->getCuePoint(index);
        deck::AudioDeckBase::CuePoint active = deck->getActiveCuePoint();
        const bool isStored = active.equals(stored) && stored.m_pos >= 0.0;
        // A change is a command: clearing the lock deletes the selected point, setting it stores
        // the active one. Without a change the lock shows whether the active point is the stored
        // one.
        if (edge(lock, d))
        {
            if (lock->getValue(d) == 0)
            {
                deck->deleteCuePoint(index);
            }
            else
            {
                active.setLabel("n.n.");
                const int added = deck->addCuePoint(active);
                if (added != -1)
                    notify(selected, d, added);
            }
        }
        else
        {
            echo(lock, d, isStored ? 1 : 0);
        }

        if (remove->getValue(d) > 0)
        {
            // Read again, since the lock branch above may have selected a newly added point.
            const int i = selected->getValue(d);
            if (i >= 0 && i < deck->getCuePoints())
                deck->deleteCuePoint(i);
            silentReset(remove, d);
        }
    }
}

void DeckLogic::beatMarker()
{
    Control* move = ctl(AppMoveBeatMarker);
    for (const bool forward : {false, true})
    {
        Control* button = ctl(forward ? AppMoveBeatMarkerForward : AppMoveBeatMarkerBackward);
        for (int d = 0; d < c_iDecks; ++d)
            if (edge(button, d))
                notify(move, d, button->getValue(d) != 0 ? (forward ? 2 : -2) : 0);
    }
    // The buttons set a speed that holds until release writes 0, so the marker moves in each pass:
    // 2 shifts it by 0.1, -2 by -0.1, not below position 0.
    for (int d = 0; d < c_iDecks; ++d)
    {
        const int v = move->getValue(d);
        if (v == 0)
            continue;
        deck::AudioDeckBase* deck = deckAt(d);
        const int m = deck->getCurrentBeatMarker(deck->getPlayPosition(false, 0, true));
        if (m != -1)
            deck->setCuePointPos(m, std::max(deck->getCuePointPos(m) + v * 0.05, 0.0));
    }
}

} // namespace engine
