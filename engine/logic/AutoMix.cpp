// The play modes and the automatic mix, which plays the playlist on a pair of decks and
// cross-fades from one to the other at the end of each track; the master start and stop.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"
#include "engine/MixAutomation.h"

#include "foundation/Log.h"
#include "foundation/StringTable.h"

#include <algorithm>
#include <cmath>

namespace engine
{

using namespace writes;

namespace
{

// Seconds left at which the partner of the playing deck gets the next track.
constexpr float c_reloadTimeLeft = 1.0f;
// Seconds of a cross-fade the user forces.
constexpr float c_forcedFadeTime = 3.0f;

// setPlayMode stores eAutoMixStart or eAutoMixOff; updateAutoMix then goes from start to running,
// and from running through swap back to running each time the playing deck has faded out.
enum EAutoMixState
{
    eAutoMixStart = 0,
    eAutoMixOff = 1,
    eAutoMixRunning = 2,
    eAutoMixSwap = 3
};

} // namespace

// Picks the deck for the automatic mix before the base class takes the new mode, so that a refusal
// for want of a playing deck returns with the old mode still in force and no deck unloaded.
void DeckLogic::setPlayMode(int mode)
{
    const int old = getPlayMode();
    int chosen = -1;
    if (mode != old)
    {
        if (old == 1 && restoresVolumesAfterAutoMix())
            for (int d = 0; d < c_iDecks; ++d)
                notify(ctl(DeckVolume), d, 255);
        if (mode == 1)
        {
            // The focused deck wins if it plays; otherwise the playing deck with the lowest number
            // is taken.
            const int focused = getActiveDeck();
            if (isDeckPlaying(focused))
                chosen = focused;
            for (int d = 0; d < c_iDecks && chosen == -1; ++d)
                if (isDeckPlaying(d))
                    chosen = d;
            if (chosen == -1)
            {
                if (StringTable::exists("IDS_NO_DECK_IS_PLAYING"))
                    Log::log(Log::eWarning, StringTable::get("IDS_NO_DECK_IS_PLAYING"));
                else
                    Log::warnf("The automatic mix needs a playing deck.");
                notify(ctl(AppAutoPlay), 0, 0);
                m_autoMixState.store(eAutoMixOff, std::memory_order_relaxed);
                return;
            }
        }
    }
    if (mode != old && old == 2)
    {
        if (m_automate)
        {
            m_automate->setRecord(false);
            m_automate->setAutomate(false);
        }
        for (unsigned d = 0; d < c_iDecks; ++d)
            processUnloadDeck(d, true);
    }
    DisqoraEngine::setPlayMode(mode);
    enableAudioFX(true);
    if (getPlayMode() == 1)
    {
        notify(ctl(AppAutoPlay), 0, 1);
        // Asking again for the automatic mix while it runs only rewrites the button; the deck, the
        // fade and the state stay as they are.
        if (mode != old)
        {
            m_autoDeck.store(chosen, std::memory_order_relaxed);
            m_autoMixFade.store(0, std::memory_order_relaxed);
            m_autoMixState.store(eAutoMixStart, std::memory_order_relaxed);
        }
    }
    else
    {
        notify(ctl(AppAutoPlay), 0, 0);
        m_autoMixState.store(eAutoMixOff, std::memory_order_relaxed);
    }
}

// Advances the automatic mix by ms milliseconds. Start and swap each take a call of their own, and
// the running state follows the volumes, readies the partner and moves the fade.
void DeckLogic::updateAutoMix(float ms)
{
    const int a = m_autoDeck.load(std::memory_order_relaxed);
    // Flipping the lowest bit pairs deck 0 with 1 and deck 2 with 3.
    const int p = a ^ 1;
    Control* volume = ctl(DeckVolume);
    Control* play = ctl(DeckPlayPause);
    Control* forcedLoad = ctl(AppDeckForcedLoadNext);
    deck::AudioDeckBase* partner = deckAt(p);

    switch (m_autoMixState.load(std::memory_order_relaxed))
    {
    case eAutoMixStart:
    {
        if (isLoadingDeck(a))
            return;
        // Read before the loop below stops every deck but a, which would hide that the partner was
        // playing.
        const bool partnerPlays = isDeckPlaying(p);
        for (int d = 0; d < c_iDecks; ++d)
            notify(play, d, d == a ? 1 : 0);
        if (partnerPlays || (!isLoadingDeck(p) && partner->getTimeLeft() < c_reloadTimeLeft))
            notify(forcedLoad, p, 1);
        notify(volume, a, 255);
        m_autoMixLevel = 255.0f;
        notify(volume, p, 0);
        setXFade(3.0f, 128);
        m_autoMixState.store(eAutoMixRunning, std::memory_order_relaxed);
        return;
    }
    case eAutoMixSwap:
        notify(play, a, 0);
        notify(forcedLoad, a, 1);
        notify(volume, p, 255);
        notify(volume, a, 0);
        // With the roles exchanged, level and volumes agree again (255 and 0), so the next call
        // does not take the swap for a volume moved by hand.
        m_autoMixLevel = 255.0f;
        m_autoDeck.store(p, std::memory_order_relaxed);
        notify(ctl(DeckFocusSelect), 0, p);
        m_autoMixFade.store(0, std::memory_order_relaxed);
        m_autoMixState.store(eAutoMixRunning, std::memory_order_relaxed);
        return;
    case eAutoMixRunning:
        break;
    default:
        return;
    }

    if (isLoadingDeck(a))
        return;
    if (play->getValue(a) == 0)
    {
        // Stopping the playing deck ends the automatic mix.
        setPlayMode(0);
        return;
    }
    // Skipped during a fade, whose volumes deliberately differ from m_autoMixLevel. Moving the
    // playing deck from 255 to 200 sets the level to 200 and the partner to 55; the margin of 1.5
    // absorbs rounding to whole numbers.
    if (m_autoMixFade.load(std::memory_order_relaxed) == 0)
    {
        // A volume moved by hand moves the other the opposite way.
        if (std::fabs(m_autoMixLevel - volume->getValue(a)) > 1.5f)
        {
            m_autoMixLevel = static_cast<float>(volume->getValue(a));
            notify(volume, p, 255 - volume->getValue(a));
        }
        else if (std::fabs(255.0f - volume->getValue(p) - m_autoMixLevel) > 1.5f)
        {
            m_autoMixLevel = 255.0f - volume->getValue(p);
            notify(volume, a, static_cast<int>(m_autoMixLevel));
        }
    }
    if (volume->getValue(a) < 2)
    {
        m_autoMixState.store(eAutoMixSwap, std::memory_order_relaxed);
        return;
    }
    // During a fade this is what starts the partner, on the call after its volume has risen above
    // 2.
    if (volume->getValue(p) > 2)
    {
        notify(play, p, 1);
    }
    else if (isDeckPlaying(p))
    {
        // A faded-out partner waits at its cue point.
        notify(ctl(DeckCueJump), p, 1);
        notify(play, p, 0);
    }
    if (!isLoadingDeck(p) && partner->getTimeLeft() < c_reloadTimeLeft)
        notify(forcedLoad, p, 1);

    float fadeTime = std::max(m_prefs.m_crossfadeTime.load(std::memory_order_relaxed), 0.2f);
    const float leftA = deckAt(a)->getTimeLeft();
    const float leftP = partner->getTimeLeft();
    const int fade = m_autoMixFade.load(std::memory_order_relaxed);
    if (fade > 0)
    {
        if (fade == 2)
            fadeTime = c_forcedFadeTime;
        // With 10 s left a 10 ms step takes 10 * 255 / 10000 = 0.255 off the level. Once the time
        // left is below the fade time the steps grow, so the fade does not outlast the track.
        const float d = std::min(fadeTime, leftA);
        if (d > 0.0f)
            m_autoMixLevel -= ms * 255.0f / (d * 1000.0f);
        else
            m_autoMixLevel = 0.0f;
        if (m_autoMixLevel <= 1.5f)
            m_autoMixLevel = 0.0f;
        // Doubling and capping keeps both decks at full volume at the midpoint: level 200 gives
        // 255 and 110, level 60 gives 120 and 255.
        notify(volume, a, static_cast<int>(std::min(2.0f * m_autoMixLevel, 255.0f)));
        notify(volume, p, static_cast<int>(std::min(2.0f * (255.0f - m_autoMixLevel), 255.0f)));
        if (m_autoMixLevel == 0.0f)
            m_autoMixFade.store(0, std::memory_order_relaxed);
        return;
    }
    // A partner with less left than the fade time cannot carry the fade, so it then starts only
    // 0.2 s before the end: a fade of 8 s against 5 s left uses 0.2.
    const float threshold = fadeTime <= leftP ? fadeTime : 0.2f;
    if (threshold >= leftA)
        m_autoMixFade.store(1, std::memory_order_relaxed);
}

// Works in two directions: a changed master starts or stops the decks, and otherwise the play
// buttons of the first two decks set the master. Outside modes 1 and 2 the buttons can switch the
// master on but not off.
void DeckLogic::onAudioRunStop(Control* master)
{
    Control* play = ctl(DeckPlayPause);
    const int mode = getPlayMode();
    if (master->testAndClearDirty(0, Control::eDirtyEngine))
    {
        if (master->getValue(0) == 0)
        {
            if (m_automate)
                m_automate->setAutomate(false);
            for (int d = 0; d < c_iDecks; ++d)
                notify(play, d, 0);
        }
        else if (mode == 2)
        {
            notify(ctl(AppMixRecorderPlay), 0, 1);
        }
        else if (mode == 1)
        {
            notify(play, m_autoDeck.load(std::memory_order_relaxed), 1);
        }
        else
        {
            for (int d = 0; d < c_iDecks; ++d)
                notify(play, d, 1);
        }
        return;
    }
    // Decks C and D do not switch the master on.
    const bool anyPlays = play->getValue(0) != 0 || play->getValue(1) != 0;
    if (mode == 2 && replaying())
        notify(master, 0, 1);
    else if (mode == 1 || mode == 2)
        notify(master, 0, anyPlays ? 1 : 0);
    else if (anyPlays)
        notify(master, 0, 1);
    // Drops the mark that writing the master here may leave, so that the next call does not take
    // it for a command and move the decks.
    master->testAndClearDirty(0, Control::eDirtyEngine);
}

// Only sets the master control; the decks are moved by onAudioRunStop when it finds that control
// changed.
void DeckLogic::start()
{
    notify(ctl(MasterStartStop), 0, 1);
}

void DeckLogic::stop()
{
    notify(ctl(MasterStartStop), 0, 0);
}

bool DeckLogic::isPlaying() const
{
    return ctl(MasterStartStop)->getValue(0) != 0;
}

} // namespace engine
