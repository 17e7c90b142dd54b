// Loading tracks into the play decks and emptying them: the deck lock, the reset of a deck's
// controls, the copy of the track's cue points and loops, the analysis of a loaded track and the
// results the deck load thread reports.
#include "engine/logic/DeckLogic.h"

#include "engine/ControlWrites.h"
#include "engine/MixAutomation.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/Scheduler.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"

#include <boost/format.hpp>

namespace engine
{

using namespace writes;

namespace
{

SmartPtr<ContentEntryTrack> trackOf(const SmartPtr<ContentEntry>& entry)
{
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return nullptr;
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

// A load that cannot happen says why; the user asked for it from a key, a controller or a peer
// and sees nothing else. Main thread.
void logNoLoad(unsigned deck, const char* why)
{
    Log::warnf("Deck %c: no track loaded: %s.", deck < 26 ? char('A' + deck) : '?', why);
}

// Analysis priorities far above a queued analysis job's default, so a loaded track goes first.
constexpr int c_previewAnalysisPriority = 199;
constexpr int c_deckAnalysisPriority = 200;

} // namespace

bool DeckLogic::deckLockRefuses(unsigned deck, bool force)
{
    if (force || deck >= static_cast<unsigned>(c_iDecks) || !m_deckMoving[deck].load(std::memory_order_relaxed) ||
        !m_prefs.m_noLoading.load(std::memory_order_relaxed) || getPlayMode() == 1 || replaying() || recording())
        return false;
    setDeckLockedWarning(deck);
    return true;
}

bool DeckLogic::loadDeck(unsigned deck, SmartPtr<ContentEntry> entry)
{
    if (!m_app)
        return false;
    if (!trackOf(entry))
    {
        logNoLoad(deck, "the entry is not a track");
        return false;
    }
    if (deck >= static_cast<unsigned>(c_iDecks))
    {
        logNoLoad(deck, "there is no such play deck");
        return false;
    }
    SmartPtr<ContentListAccessorBase> cursor = m_app->getPlaylistAccessor();
    if (!cursor || !cursor->makeNext(entry, static_cast<int>(deck)))
    {
        logNoLoad(deck, cursor ? "the play cursor has no list" : "there is no play cursor");
        return false;
    }
    if (getPlayMode() == 1 && static_cast<int>(deck) == m_autoDeck.load(std::memory_order_relaxed))
    {
        // The automatic mix fades to the other deck now and loads the chosen track into the deck it frees.
        m_autoMixFade.store(2, std::memory_order_relaxed);
        return true;
    }
    return loadNextTrack(static_cast<int>(deck));
}

bool DeckLogic::loadNextTrack(int deck)
{
    return loadFromCursor(deck, true);
}

bool DeckLogic::loadPrevTrack(int deck)
{
    return loadFromCursor(deck, false);
}

bool DeckLogic::loadFromCursor(int deck, bool next)
{
    SmartPtr<ContentListAccessorBase> cursor = m_app ? m_app->getPlaylistAccessor() : nullptr;
    const unsigned d = static_cast<unsigned>(deck);
    if (!cursor || !cursor->getContentList())
    {
        logNoLoad(d, cursor ? "the play cursor has no list" : "there is no play cursor");
        return false;
    }
    SmartPtr<ContentEntryTrack> track = next ? cursor->fetchNextTrack(deck) : cursor->fetchPrevTrack(deck);
    if (!track)
    {
        logNoLoad(d, next ? "the play cursor's list has no next track" : "the play cursor's list has no previous track");
        return false;
    }
    const SmartPtr<ContentEntry> entry(track.get());
    const bool ok = processLoadDeck(d, entry);
    if (ok && next && getPlayMode() == 1)
        onAutoMixTrackLoaded(deck, entry);
    return ok;
}

SmartPtr<ContentEntry> DeckLogic::getNextTrackEntry()
{
    SmartPtr<ContentListAccessorBase> cursor = m_app ? m_app->getPlaylistAccessor() : nullptr;
    if (!cursor)
        return nullptr;
    SmartPtr<ContentEntryTrack> track = cursor->getNextTrack();
    return SmartPtr<ContentEntry>(track.get());
}

SmartPtr<ContentEntry> DeckLogic::getPrevTrackEntry()
{
    SmartPtr<ContentListAccessorBase> cursor = m_app ? m_app->getPlaylistAccessor() : nullptr;
    if (!cursor)
        return nullptr;
    SmartPtr<ContentEntryTrack> track = cursor->getPrevTrack();
    return SmartPtr<ContentEntry>(track.get());
}

bool DeckLogic::processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry)
{
    SmartPtr<ContentEntryTrack> track = trackOf(entry);
    if (!track || deck >= static_cast<unsigned>(c_iDecks))
        return false;
    if (deckLockRefuses(deck, false))
    {
        // Short enough to be read whole in the browser's message line.
        Log::warnf("Deck %c locked while playing.", char('A' + deck));
        return false;
    }
    Control* play = ctl(DeckPlayPause);
    const int wasPlaying = play->getValue(deck);

    notify(ctl(DeckCueLoop), deck, 0);
    bool ok = processUnloadDeck(deck, false);
    if (ok)
    {
        notify(play, deck, 0);
        if (m_prefs.m_syncStart.load(std::memory_order_relaxed))
            notify(ctl(AppDeckTempoSyncStart), deck, 1);
        notify(ctl(AppLoopSelect), deck, -1);
        ok = prepareAndLoadTrackIntoDeck(deck, track);
        deckAt(static_cast<int>(deck))->setLeadInTimeRemain(0.0f);
        if (!ok)
            logNoLoad(deck, "the deck did not take the track");
    }
    else
        logNoLoad(deck, "the deck's track could not be unloaded");

    const int mode = getPlayMode();
    if (ok && mode != 2)
    {
        const bool terminal = isTerminalMode();
        resetDeck(deck, m_prefs.m_resetDeck.load(std::memory_order_relaxed) || mode == 1 || terminal,
                  m_prefs.m_resetMixer.load(std::memory_order_relaxed) || terminal);
    }
    // Whether or not the track's length is known yet, the per-block pass looks at the deck's own
    // length once the load has ended and loops a short track whole.
    m_autoLoopPending[deck].store(true, std::memory_order_relaxed);
    if (!(m_prefs.m_stopDeck.load(std::memory_order_relaxed) && mode != 1))
        notify(play, deck, wasPlaying);
    return ok;
}

bool DeckLogic::prepareAndLoadTrackIntoDeck(unsigned deck, SmartPtr<ContentEntryTrack> track)
{
    const bool preview = deck == static_cast<unsigned>(c_iPreviewDeck);
    deck::AudioDeckBase* target = deckAt(static_cast<int>(deck));
    if (!target || !track)
        return false;
    for (int i = 0; i < 10; ++i)
    {
        ContentEntryTrack::CuePoint from;
        track->getCuePoint(i, from);
        deck::AudioDeckBase::CuePoint point = target->getCuePoint(i);
        point.m_type = static_cast<uint32_t>(from.m_type);
        point.m_pos = from.m_position;
        point.setLabel(static_cast<const char*>(from.m_label));
        target->setCuePoint(i, point);

        ContentEntryTrack::LoopPoint loopFrom;
        track->getLoopPoint(i, loopFrom);
        deck::AudioDeckBase::CueLoop loop = target->getCueLoop(i);
        loop.m_start = loopFrom.m_start;
        loop.m_end = loopFrom.m_end;
        loop.m_repeatLimit = loopFrom.m_repeats;
        target->setCueLoop(i, loop);
    }
    // The track's own cue point is the deck's cue point from the start: CUE returns to it.
    if (const int cue = target->getCuePointOfType(c_uTrackCueType); cue != -1)
    {
        target->setActiveCuePoint(target->getCuePoint(cue));
        if (!preview)
            notify(ctl(AppSelectCuePoint), deck, cue);
    }
    else
    {
        // A load that followed another before it was served found the deck without a track to
        // unload: the last track's cue point must not stay.
        target->setActiveCuePoint(deck::AudioDeckBase::CuePoint());
    }
    if (!preview)
        m_deckPlayTime[deck].store(0.0f, std::memory_order_relaxed);

    const SmartPtr<ContentEntry> entry(track.get());
    const bool taken = preview ? m_decks.loadDeck(c_iPreviewDeck, entry, track->getBPM(), track->getBPMQuality(),
                                                  false, false)
                               : m_decks.loadDeck(static_cast<int>(deck), entry, track->getBPM(),
                                                  track->getBPMQuality(), recording(),
                                                  m_prefs.m_cueToMarker.load(std::memory_order_relaxed));
    if (taken)
        analyzeLoadedTrack(track, preview);
    return taken;
}

bool DeckLogic::analyzeLoadedTrack(SmartPtr<ContentEntryTrack> track, bool preview)
{
    if (!track || !m_prefs.m_autoAnalyze.load(std::memory_order_relaxed) || track->isAnalyzed())
        return false;
    // An audio CD track is not analysed.
    if (track->getFileName().getNameExt() == ".cda")
        return false;
    Scheduler* scheduler = m_app ? m_app->getScheduler() : nullptr;
    if (!scheduler)
        return false;
    scheduler->addJob(SmartPtr<ContentEntry>(track.get()), eJobTypeAnalyzing,
                      preview ? c_previewAnalysisPriority : c_deckAnalysisPriority, true);
    return true;
}

void DeckLogic::tickLoadedTrackAnalysis()
{
    for (int d = 0; d <= c_iPreviewDeck; ++d)
    {
        SmartPtr<ContentEntry> entry = m_decks.getCurrentEntry(d);
        if (entry.get() != m_analysisAsked[size_t(d)])
            m_analysisAsked[size_t(d)] = nullptr;
        deck::AudioDeckBase* deck = getDeck(unsigned(d));
        SmartPtr<ContentEntryTrack> track = trackOf(entry);
        if (!deck || !track || !track->hasFileName() || m_analysisAsked[size_t(d)] != nullptr ||
            !deck->streamComplete())
            continue;
        // Once per loaded track: a track whose analysis gives no stripe is not analysed again and
        // again while it stays on the deck.
        if (analyzeLoadedTrack(track, d == c_iPreviewDeck))
            m_analysisAsked[size_t(d)] = entry.get();
    }
}

bool DeckLogic::processUnloadDeck(unsigned deck, bool force)
{
    if (deckLockRefuses(deck, force))
        return false;
    Control* master = ctl(MasterTempoSelect);
    if (master->getValue(0) == static_cast<int>(deck))
        notify(master, 0, -2);
    if (!m_decks.unloadDeck(static_cast<int>(deck)))
        return false;
    onDeckEntryChanged(static_cast<int>(deck), nullptr);
    return true;
}

void DeckLogic::resetDeck(unsigned deck, bool resetDeckControls, bool resetMixer)
{
    const unsigned d = deck;
    if (resetDeckControls)
    {
        notify(ctl(DeckTempoSync), d, 0);
        notify(ctl(DeckTempo), d, 0x8000);
        notify(ctl(DeckKey), d, 0x8000);
        notify(ctl(DeckReverse), d, 0);
        notify(ctl(FilterAmount), d, 0);
        notify(ctl(FilterLowCut), d, 0);
        notify(ctl(FilterWidth), d, 255);
        notify(ctl(FilterResonance), d, 128);
        notify(ctl(DeckCueLoop), d, 0);
    }
    if (resetMixer)
    {
        // The automatic mix owns the volumes.
        if (getPlayMode() != 1)
            notify(ctl(DeckVolume), d, 255);
        notify(ctl(EQActive), d, 1);
        notify(ctl(EQLow), d, 128);
        notify(ctl(EQLowKill), d, 0);
        notify(ctl(EQMid), d, 128);
        notify(ctl(EQMidLow), d, 128);
        notify(ctl(EQMidHigh), d, 128);
        notify(ctl(EQMidKill), d, 0);
        notify(ctl(EQHigh), d, 128);
        notify(ctl(EQHighKill), d, 0);
        notify(ctl(DeckGain), d, 128);
    }
    if (ctl(MasterAutoGain)->getValue(0) != 0)
    {
        // Marked changed even when it was on: the control pass keeps automatic gain on instead of
        // taking the reset of "Deck Gain" for a manual change.
        notify(ctl(DeckGainAuto), d, 1);
        ctl(DeckGainAuto)->setDirty(d, Control::eDirtyEngine);
    }
}

bool DeckLogic::isFileInUse(const QV::GP::FileName& file)
{
    for (int d = 0; d <= c_iPreviewDeck; ++d)
        if (SmartPtr<ContentEntryTrack> track = trackOf(m_decks.getCurrentEntry(d)))
            if (track->getFileName() == file)
                return true;
    return false;
}

bool DeckLogic::isContentEntryInUse(const SmartPtr<ContentEntry>& entry)
{
    if (!entry)
        return false;
    for (int d = 0; d <= c_iPreviewDeck; ++d)
        if (m_decks.getCurrentEntry(d).get() == entry.get())
            return true;
    return false;
}

void DeckLogic::onLoad(int deck, SmartPtr<ContentEntry> entry)
{
    onDeckEntryChanged(deck, entry);
}

void DeckLogic::onLoadFailed(int deck, SmartPtr<ContentEntry> entry)
{
    if (SmartPtr<ContentEntryTrack> track = trackOf(entry))
    {
        const std::string name = track->getFileName().getName();
        if (StringTable::exists("IDSF_UNPLAYABLE_FILE"))
        {
            boost::wformat text(StringTable::get("IDSF_UNPLAYABLE_FILE").getBuffer());
            text.exceptions(boost::io::no_error_bits);
            Log::logf(Log::eWarning, text % String(name.c_str()).getBuffer());
        }
        else
        {
            Log::warnf("The file %s could not be played.", name.c_str());
        }
    }
    onDeckEntryChanged(deck, nullptr);
    // In the automatic mix the next track is tried, on the main thread.
    if (getPlayMode() == 1 && deck >= 0 && deck < c_iDecks)
        m_retryLoadNext[deck].store(true, std::memory_order_release);
}

void DeckLogic::processDeckRequests()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!m_retryLoadNext[d].exchange(false, std::memory_order_acq_rel))
            continue;
        // The automatic mix may have filled the deck meanwhile: only an empty deck is retried.
        if (isLoadingDeck(d) || m_decks.getCurrentEntry(d))
            continue;
        if (getPlayMode() == 1 && !loadNextTrack(d))
            setPlayMode(0);
    }
    for (int d = 0; d < c_iDecks; ++d)
        fetchDeckLoadRequest(d);
}

} // namespace engine
