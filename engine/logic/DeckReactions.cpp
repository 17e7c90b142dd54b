// The application's reactions on the main thread to its deck commands: loads and unloads, the
// focus, loops and loop presets, beat jumps, tempo and beat-marker edits and duplication; and the
// controller accessors' step sizes for the two tempo controls.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"

#include <algorithm>
#include <cmath>

namespace engine
{

using namespace writes;

// Dispatches a changed control by its ID: consecutive ID ranges are decoded by arithmetic first,
// the rest goes through the switch, and false is returned for IDs it does not know. Buttons are
// mostly reset before their action, which is often just a write to another control. Next and
// previous presses go through loadNextOrPrev, which hands over to forcedLoadNext during the
// automatic mix (play mode 1); ends of tracks reach forcedLoadNext through its own control. The
// accessor method at the end stands apart and only computes positions for the two tempo controls.
bool DeckLogic::handleControlChange(Control* control, int channel)
{
    const unsigned id = control->getID();
    const unsigned ch = static_cast<unsigned>(channel);
    const int v = control->getValue(ch);
    // Null for a channel that is not one of the decks, so the cases that call into the deck test
    // it first.
    deck::AudioDeckBase* deck = (channel >= 0 && channel < c_iDecks) ? getDeck(ch) : nullptr;

    if (id >= AppDeckJumpFwd1 && id <= AppDeckJumpBwd3)
    {
        if (v != 0)
        {
            silentReset(control, ch);
            // The IDs alternate forward and backward for each preset: offset 3 is preset 3 / 2 =
            // 1, and being odd it jumps by the negative number of beats.
            const unsigned preset = AppMovePreset1 + (id - AppDeckJumpFwd1) / 2;
            const int beats = ctl(preset)->getValue(0);
            notify(ctl(AppDeckJumpBeatsFine), ch, (id - AppDeckJumpFwd1) % 2 == 0 ? beats : -beats);
        }
        return true;
    }
    if (id >= AppLoopMoveFwd1 && id <= AppLoopEndBwd3)
    {
        // Three groups of six IDs follow each other for move, start and end, each with three
        // forward and backward pairs. Index 9 falls in the start group, with preset (9 % 6) / 2 =
        // 1, backward. The value is passed on even when it is 0.
        const unsigned index = id - AppLoopMoveFwd1;
        const int preset = static_cast<int>((index % 6) / 2);
        const bool forward = index % 2 == 0;
        if (index < 6)
            doLoopMovePreset(preset, forward, channel, v);
        else if (index < 12)
            doLoopStartPreset(preset, forward, channel, v);
        else
            doLoopEndPreset(preset, forward, channel, v);
        return true;
    }
    if (id >= AppDeckDuplicateDeckA && id <= AppDeckDuplicateDeckD)
    {
        if (v != 0)
        {
            silentReset(control, ch);
            const int source = static_cast<int>(id - AppDeckDuplicateDeckA);
            // A deck is not duplicated onto itself, but its button has been reset all the same.
            // Other sources go through AppDeckDuplicate, handled further down.
            if (source != channel)
                notify(ctl(AppDeckDuplicate), ch, source);
        }
        return true;
    }
    if (id >= AppLoopLength1 && id <= AppLoopLength4)
    {
        if (v != 0)
        {
            silentReset(control, ch);
            const int preset = static_cast<int>(id - AppLoopLength1);
            Control* select = ctl(AppLoopLengthSelect);
            // Pressing the length that is already selected writes -1, so each button also switches
            // its own preset off.
            notify(select, ch, select->getValue(ch) == preset ? -1 : preset);
        }
        return true;
    }

    switch (id)
    {
    case DeckInputSelect:
        // Talk-over needs the deck's live input.
        if (v == 0)
            notify(ctl(AppDeckMicTalkOver), ch, 0);
        // False even though the talk-over has been reacted to, unlike the other handled cases.
        return false;
    case AppAutoPlay:
        // The switch starts and ends the automatic mix only: switching it off while a recorded
        // mix owns the decks (play mode 2) must not end that mode.
        if (v == 1)
            setPlayMode(1);
        else if (getPlayMode() == 1)
            setPlayMode(0);
        return true;
    case DeckFocusSelect:
        // The old focus has to be saved before it is overwritten, and the new one stored before
        // the update below is announced.
        m_lastFocusedDeck.store(Control::s_iFocusedDeck.load(), std::memory_order_relaxed);
        Control::s_iFocusedDeck.store(v);
        notify(ctl(AppInternalDeckFocusUpdate), 0, 1);
        return true;
    case AppInternalDeckFocusUpdate:
        if (v == 1)
            m_controls.processControlSinksFocusChange();
        silentReset(control, ch);
        return true;
    case AppMasterTempoTick:
        m_decks.enableMasterTempoClick(v != 0);
        return true;
    case AppDeckBeatTick:
        m_decks.enableDeckTempoClick(ch, v != 0);
        return true;
    case AppDeckLoadNext:
        if (v != 0)
            loadNextOrPrev(channel, true, v);
        return true;
    case AppDeckLoadPrev:
        if (v != 0)
            loadNextOrPrev(channel, false, v);
        return true;
    case AppDeckForcedLoadNext:
        if (v != 0)
        {
            forcedLoadNext(channel);
            // endOfTrack and playPause also write 1 to this control, so their requests and a
            // direct command share this path.
            notify(control, ch, 0);
        }
        return true;
    case AppDeckUnload:
        if (v != 0)
        {
            processUnloadDeck(ch, false);
            silentReset(control, ch);
        }
        return true;
    case AppDeckLoop:
        if (v != 0)
        {
            silentReset(control, ch);
            if (ctl(DeckCueLoop)->getValue(ch) != 0)
            {
                notify(ctl(DeckCueLoop), ch, 0);
            }
            else
            {
                notify(ctl(DeckCueSetBeatLoop), ch, ctl(AppDeckLoopLength)->getValue(ch));
                notify(ctl(DeckCueLoop), ch, 1);
            }
        }
        return true;
    case AppTrackBPM:
        // The value counts hundredths: 25 nudges the BPM by 0.25 and -150 by -1.5.
        if (deck)
            deck->nudgeBPM(static_cast<float>(v) * 0.01f, 1.0f, false);
        return true;
    case AppDeckBeatTap:
        if (v != 0)
        {
            silentReset(control, ch);
            if (deck)
            {
                float time = -1.0f;
                deck->onBeatTap(time);
                if (deck->fetchBeatTapCounted() == -1)
                    deck->setBPMLimit(0, 0.0f);
            }
        }
        return true;
    case AppTrackBPMIncrement:
    case AppTrackBPMDecrement:
    case AppTrackBPMIncrementFine:
    case AppTrackBPMDecrementFine:
    {
        // The order has to match that of the four IDs, as the offset from the first one is the
        // index. The step stays stored while the button is down and becomes 0 on release.
        static constexpr int c_steps[] = {101, -101, 1, -1};
        if (channel >= 0 && channel < c_iDecks)
            m_bpmEditStep[ch].store(v != 0 ? c_steps[id - AppTrackBPMIncrement] : 0, std::memory_order_relaxed);
        return true;
    }
    case AppTrackBPMReset:
    case AppTrackBPMRound:
    case AppTrackBPMRestore:
    case AppTrackBPMDouble:
    case AppTrackBPMHalf:
    case AppSetBeatMarker:
    case AppDeleteBeatMarker:
    case AppLoopReloop:
        // Shared entry for these buttons: releases are ignored, the press is reset, and a missing
        // deck ends the case here, so the inner switch can use the deck without testing it.
        if (v == 0)
            return true;
        silentReset(control, ch);
        if (!deck)
            return true;
        switch (id)
        {
        case AppTrackBPMReset:
            deck->adoptAnalysedBPM();
            deck->resetBeatTap();
            break;
        case AppTrackBPMRound:
            deck->roundBPM();
            break;
        case AppTrackBPMRestore:
            deck->restoreOriginalBPM();
            break;
        case AppTrackBPMDouble:
        case AppTrackBPMHalf:
            deck->scaleBPM(id == AppTrackBPMDouble ? 2.0f : 0.5f, 1.0f, false);
            break;
        case AppSetBeatMarker:
        {
            deck::AudioDeckBase::CuePoint marker;
            marker.m_pos = deck->getPlayPosition(false, 0, true);
            marker.m_type = 4;
            marker.setLabel("Beat Marker");
            deck->addCuePoint(marker);
            break;
        }
        case AppDeleteBeatMarker:
        {
            const int i = deck->getCurrentBeatMarker(deck->getPlayPosition(false, 0, true));
            if (i != -1)
                deck->deleteCuePoint(i);
            break;
        }
        // AppLoopReloop lands here, as would any ID added to the outer list without an inner case
        // of its own. A deck already inside the loop plays on without a jump; otherwise it goes to
        // the loop's start.
        default:
        {
            const deck::AudioDeckBase::CueLoop& loop = deck->getActiveCueLoop();
            if (!loop.isInside(deck->getPlayPosition(false, 0, true)))
                deck->setPlayPosition(loop.m_start);
            notify(ctl(DeckCueLoop), ch, 1);
            break;
        }
        }
        return true;
    case AppDeckDuplicate:
        // The idle value is -1 because 0 is a valid source, the first deck. duplicateDeck only
        // starts the load and records the source; updateDuplicateDeck copies the state once the
        // target has finished loading.
        if (v != -1)
        {
            duplicateDeck(channel, v);
            notify(control, ch, -1);
        }
        return true;
    default:
        return false;
    }
}

void DeckLogic::loadNextOrPrev(int channel, bool next, int /*value*/)
{
    Control* command = ctl(next ? AppDeckLoadNext : AppDeckLoadPrev);
    const unsigned ch = static_cast<unsigned>(channel);
    silentReset(command, ch);
    if (channel < 0 || channel >= c_iDecks)
        return;
    const bool autoDeck = getPlayMode() == 1 && channel == m_autoDeck.load(std::memory_order_relaxed);
    // In play mode 1 a next press on either kind of deck skips the two-press scheme below, while a
    // previous press is ignored on the automatic mix's current deck only.
    if (next && getPlayMode() == 1)
    {
        forcedLoadNext(channel);
        return;
    }
    if (autoDeck)
        return;
    auto& window = next ? m_loadNextWindow[ch] : m_loadPrevWindow[ch];
    deck::AudioDeckBase* deck = deckAt(channel);
    // An empty deck has no track to wind through, so its first press loads at once.
    if (deck->isLoaded() && window.load(std::memory_order_relaxed) <= 0)
    {
        // The first press goes to the end (or the start) of the track; a second one within the
        // window loads.
        notify(ctl(DeckSeekPosition), ch, next ? 4094 : 0);
        window.store(c_iLoadWindowBlocks, std::memory_order_relaxed);
        return;
    }
    if (isLoadingDeck(channel))
        return;
    // Closing the window makes the next press seek in the new track again instead of loading
    // another.
    window.store(0, std::memory_order_relaxed);
    if (next)
        loadNextTrack(channel);
    else
        loadPrevTrack(channel);
}

// Loads the next track without the two-press scheme. During the automatic mix its current deck is
// not replaced while it plays: a fade is requested with 2, where fadeMarkers uses 1. On another
// deck, a failed load ends the mix by returning to play mode 0.
void DeckLogic::forcedLoadNext(int channel)
{
    if (channel < 0 || channel >= c_iDecks)
        return;
    if (getPlayMode() == 1)
    {
        if (channel == m_autoDeck.load(std::memory_order_relaxed))
            m_autoMixFade.store(2, std::memory_order_relaxed);
        else if (!isLoadingDeck(channel) && !loadNextTrack(channel))
            setPlayMode(0);
        return;
    }
    if (!isLoadingDeck(channel))
        loadNextTrack(channel);
}

// Returns the new position between 0 and 1, not the size of the step. An unknown resolution leaves
// the position as it is, apart from the clamp, and a control other than the two tempo controls
// gets x back unchanged.
float DeckLogic::onAccessorControlStepAmount(Control* control, float x, bool up, int resolution)
{
    const float sign = up ? 1.0f : -1.0f;
    if (control->getID() == MasterTempo)
    {
        float step = 0.0f;
        // In units of 1/210 of the travel, resolutions 128, 64, 0, -64 and -128 move by 10, 1,
        // 0.1, 0.05 and 0.01.
        switch (resolution)
        {
        case 0:
            step = 1.0f / 2100.0f;
            break;
        case 64:
            step = 1.0f / 210.0f;
            break;
        case 128:
            step = 10.0f / 210.0f;
            break;
        case -64:
            step = 0.05f / 210.0f;
            break;
        case -128:
            step = 0.01f / 210.0f;
            break;
        default:
            break;
        }
        return std::clamp(x + sign * step, 0.0f, 1.0f);
    }
    if (control->getID() != DeckTempo)
        return x;
    const float r = deckAt(0)->getPitchUpDown();
    // Written as a negation so that NaN is turned away along with 0 and negative ranges, before
    // the divisions by r.
    if (!(r > 0.0f))
        return x;
    // Speed factor at position x: with r = 0.08, 0.5 gives 1.0 and 1.0 gives 1.08. fromFactor is
    // the inverse, and d is the travel for a factor change of 1, here 6.25, so resolution 0 moves
    // x by 0.0025 * 6.25 = 0.015625.
    const float e = (2.0f * x - 1.0f) * r + 1.0f;
    const float d = 0.5f / r;
    auto fromFactor = [&](float factor) { return 0.5f * ((factor - 1.0f) / r + 1.0f); };
    float result = x;
    switch (resolution)
    {
    case 0:
        result = x + sign * 0.0025f * d;
        break;
    case 64:
        // One semitone up or down, a ratio of 2^(1/12), and three semitones in the next case.
        // These multiply the factor, so the travel depends on the current speed: from the centre
        // with r = 0.08, one semitone up gives about 0.87.
        result = fromFactor(e * (up ? 1.059463f : 0.94387436f));
        break;
    case 128:
        result = fromFactor(e * (up ? 1.189207f : 0.84089655f));
        break;
    case -64:
        result = x + sign * 0.0005f * d;
        break;
    case -128:
    {
        // The finest step is kept to at least one value of the control, since a wide pitch range
        // makes d small and a smaller move could be lost in the control's whole numbers.
        const float controlStep = 1.0f / static_cast<float>(control->getMaximum() - control->getMinimum() + 1);
        result = x + sign * std::max(0.0001f * d, controlStep);
        break;
    }
    default:
        break;
    }
    return std::clamp(result, 0.0f, 1.0f);
}

} // namespace engine
