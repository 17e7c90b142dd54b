// The order of the application's per-block passes, the preferences they read and the deck
// queries.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"
#include "engine/MixAutomation.h"
#include "engine/sync/ClockOutput.h"

#include "controls/Settings.h"

#include <cmath>

namespace engine
{

using namespace writes;

// The controls are created first and the callback sink is registered last, so a callback finds
// controls and duplicate sources in place. The sources start at -1 because 0 is a valid deck
// index.
DeckLogic::DeckLogic()
{
    createApplicationControls(m_controls);
    createStudioControls(m_controls);
    for (int d = 0; d < c_iDecks; ++d)
        m_duplicateSource[d].store(-1, std::memory_order_relaxed);
    m_decks.addCallbackSink(this);
}

// The body runs before the members are destroyed, so the sink is removed while this object can
// still take a callback.
DeckLogic::~DeckLogic()
{
    m_decks.removeCallbackSink(this);
}

// A key that is missing leaves its preference at the present value, as v is read only after
// getEntry succeeds. Fade markers and fine tempo scale go through setters instead of m_prefs.
void DeckLogic::restorePreferences(const Settings& settings)
{
    auto value = [&](const wchar_t* key, Value& out) { return settings.getEntry(String(key), out); };
    Value v;
    if (value(L"Loading.Security.StopDeck", v))
        m_prefs.m_stopDeck = v.getBool();
    if (value(L"Loading.Advanced.AutoLoad", v))
        m_prefs.m_autoLoad = v.getBool();
    if (value(L"Transport.Synchronize.Start", v))
        m_prefs.m_syncStart = v.getBool();
    if (value(L"Transport.Loops.AutodetectSize", v))
        m_prefs.m_autodetectSize = v.getInt();
    if (value(L"Mixer.CrossfadeTime", v))
        m_prefs.m_crossfadeTime = v.getFloat();
    if (value(L"Loading.Security.NoLoading", v))
        m_prefs.m_noLoading = v.getBool();
    if (value(L"Loading.Reset.Deck", v))
        m_prefs.m_resetDeck = v.getBool();
    if (value(L"Loading.Reset.Mixer", v))
        m_prefs.m_resetMixer = v.getBool();
    if (value(L"Loading.Advanced.CueToMarker", v))
        m_prefs.m_cueToMarker = v.getBool();
    if (value(L"BackgroundThread.AutoAnalyzeOnLoad", v))
        m_prefs.m_autoAnalyze = v.getBool();
    if (value(L"Transport.Synchronize.FadeMarkers", v))
        setFadeMarkers(v.getBool());
    if (value(L"Transport.Pitch.Fine", v))
        setFineTempoScale(v.getFloat());
}

bool DeckLogic::replaying() const
{
    return m_automate && m_automate->getAutomate();
}

bool DeckLogic::recording() const
{
    return m_automate && m_automate->getRecord();
}

// The order carries commands through in one block: cueListButtons and cueSet write the selection
// cuePointCommands works with, and autoLoopAfterLoad writes the loop controls loopCommands reads.
// Pre-listening, deck duplication and the clock output come before the replay test and so run
// during a replay as well.
void DeckLogic::updateEnginePre(float ms)
{
    updateEnginePreListening(ms);
    updateDuplicateDeck();
    if (m_clockOutput)
        m_clockOutput->run(ms, m_pipes.getBlockSize(), m_pipes.getSampleRate());
    // A replayed mix drives the controls itself; the commands wait in their change bits.
    if (replaying())
        return;
    scratchSwitch();
    tempoMaster();
    cueListButtons();
    cueSet();
    autoLoopAfterLoad();
    repeatHeldControls(ms);
    fadeMarkers();
    if (getPlayMode() == 1)
        updateAutoMix(ms);
    else
        endOfTrack();
    micTalkOver();
    cuePointCommands();
    cueButtons();
    selectFocus();
    countLoadWindows();
    beatJumps();
    cueSearch(ms);
    lastFocusAndLoadLoopPlay();
    loopCommands();
    beatMarker();
    fineTempoAndSyncRelease();
    playPause(ms);
    autoXFade();
}

// Only the motion and floating cue pass is left out during a replay. loopSnap comes after the loop
// commands of updateEnginePre and so works on the loop they leave.
void DeckLogic::updateEnginePost(float ms)
{
    syncStartPost();
    loopSnap();
    tapTempo(ms);
    mixRecorderSwitches();
    updatePostServices(ms);
    if (!replaying())
        deckMotionAndFloatingCue(ms);
}

void DeckLogic::updateMasterTempo(float ms)
{
    if (m_clockOutput && m_clockOutput->followNetworkPhase())
        return;
    DisqoraEngine::updateMasterTempo(ms);
}

void DeckLogic::mixRecorderSwitches()
{
    Control* play = ctl(AppMixRecorderPlay);
    // An engine change still waiting here is a request; writing the state over it would lose the
    // press, so the display waits.
    if (!play->isDirty(0, Control::eDirtyEngine))
        notify(play, 0, replaying() ? 1 : 0);
    Control* dub = ctl(AppMixRecorderDub);
    if (edge(dub, 0))
    {
        if (m_automate)
            m_automate->setRewrite(dub->getValue(0) != 0);
    }
    else
    {
        echo(dub, 0, m_automate && m_automate->getRewrite() ? 1 : 0);
    }
}

void DeckLogic::deckMotionAndFloatingCue(float ms)
{
    Control* play = ctl(DeckPlayPause);
    Control* volume = ctl(DeckVolume);
    const int xfader = ctl(XFader)->getValue(0);
    for (int d = 0; d < c_iDecks; ++d)
    {
        deck::AudioDeckBase* deck = deckAt(d);
        // The pass reads the deck's cue points and beats as one: a load or unload of the deck
        // waits for it to end, and a deck without a track (or with one on its way) is left alone.
        deck::AudioDeckBase::TrackRead track(*deck);
        const bool playing = play->getValue(d) != 0;
        if (playing)
        {
            // A finished deck still counts as moving while its pitch is beyond 0.2 in either
            // direction, for example at -0.5.
            m_deckMoving[d].store(!deck->isFinished() || std::fabs(deck->getCurrentPitch()) > 0.2f,
                                  std::memory_order_relaxed);
            bool heard = getExternalMixer();
            // Above volume 16 the cross-fader decides: at 128 both sides are heard, at 250 only
            // the decks other than deck 0, at 10 only deck 0. With an external mixer neither
            // control counts.
            if (!heard && volume->getValue(d) > 16)
                heard = (d == 0) ? xfader <= 239 : xfader > 16;
            if (heard)
                m_deckPlayTime[d].store(m_deckPlayTime[d].load(std::memory_order_relaxed) + ms,
                                        std::memory_order_relaxed);
        }
        else
            m_deckMoving[d].store(false, std::memory_order_relaxed);
        if (!track.loaded())
            continue;
        // The active cue point follows a standing deck, as a stored point when it stands on one,
        // only until the track has a cue point of its own: a cue point set stays where it was set,
        // whatever the deck is moved to while it stands.
        if (!playing && deck->getCuePointOfType(c_uTrackCueType) == -1)
        {
            // The active point is moved to the play position first, so the comparison below tells
            // whether the deck stands on the selected stored point.
            deck->setCuePointCurrentPos();
            const int selected = ctl(AppSelectCuePoint)->getValue(d);
            const deck::AudioDeckBase::CuePoint& stored = deck->getCuePoint(selected);
            deck::AudioDeckBase::CuePoint active = deck->getActiveCuePoint();
            if (active.equals(stored))
            {
                deck->setActiveCuePoint(stored);
            }
            else
            {
                active.setLabel("Floating Cue");
                active.m_type = 0;
                deck->setActiveCuePoint(active);
            }
        }
        if (ctl(AppCueSnapBeat)->getValue(d) != 0)
        {
            const int selected = ctl(AppSelectCuePoint)->getValue(d);
            deck::AudioDeckBase::CuePoint active = deck->getActiveCuePoint();
            // A point equal to the selected stored one keeps its exact place; only a free one is
            // pulled to the beat.
            if (!active.equals(deck->getCuePoint(selected)))
            {
                active.m_pos = deck->getNearestBeatEvent(active.m_pos, 600.0f);
                deck->setActiveCuePoint(active);
            }
        }
    }
}

deck::AudioDeckBase* DeckLogic::getDeck(unsigned deck)
{
    // A negative index passed by a caller wraps to a large unsigned value and fails the range
    // test, which comes before getDeckMode is asked. The preview deck itself is allowed; a
    // non-zero deck mode gives null.
    if (deck > static_cast<unsigned>(c_iPreviewDeck) || m_decks.getDeckMode(static_cast<int>(deck)) != 0)
        return nullptr;
    return deckAt(static_cast<int>(deck));
}

void DeckLogic::updateTimeStretchEnable(const Settings& settings)
{
    Value v;
    if (!settings.getEntry(String(L"TimeStretch.Enable"), v))
        return;
    for (int d = 0; d < c_iDecks; ++d)
        notify(ctl(DeckTimeStretchOn), d, v.getInt() & 0xff);
}

// Each call takes one off, so a warning lasts a number of calls, not a time: 3 is 0 after three
// calls and stays there.
void DeckLogic::tickDeckWarnings()
{
    for (auto& warning : m_deckLockedWarning)
    {
        const int w = warning.load(std::memory_order_relaxed);
        if (w > 0)
            warning.store(w - 1, std::memory_order_relaxed);
    }
}

} // namespace engine
