/*
 * Runs the life of the decks: it sets up their buffers, mixer inputs and threads, and turns load
 * and stream calls into work for a load thread. loadDeck and streamDeck mark the deck as loading,
 * swap its entry and leave a request in its slot; loadThreadBody picks that up through serveDeck,
 * which settles the deck and then tells the sinks. A later request for the same deck overwrites
 * one not yet served. init comes before any load, and deinit ends the threads before it takes the
 * decks apart.
 */
#include "engine/deck/MixerDeck.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ReadJournal.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <algorithm>

namespace engine::deck
{

namespace
{

constexpr unsigned c_uPlayDeckRing = 1u << 20;
constexpr unsigned c_uPreviewRing = 1u << 19;
constexpr const char* c_streamRequest = "stream request";

// Play decks shift the deck A flag by their index, so deck 2 gives ePlayStateDeckA << 2; the
// preview deck, index 4, has a flag of its own.
int playStateBit(int deck)
{
    return deck == MixerDeck::c_iPreviewDeck ? ContentEntryTrack::ePlayStatePreview
                                             : ContentEntryTrack::ePlayStateDeckA << deck;
}

void logRefusal(const char* operation, int deck, const char* why)
{
    Log::log(Log::eWarning, String((std::string("Deck set: ") + operation + " for deck " + std::to_string(deck) +
                                    " refused: " + why)
                                       .c_str()));
}

} // namespace

// The constructor relies on this to give the plain members their first values, so a new plain
// member needs a line here too.
void MixerDeck::DECK_LOAD_REQUEST::clear()
{
    m_fileName.clear();
    m_bpm = 0.0f;
    m_bpmQuality = 0.0f;
    m_yieldAfterLoad = false;
    m_jumpToLoadCue = false;
    m_isStream = false;
    m_trackId.reset();
}

MixerDeck::MixerDeck()
{
    m_sinkLock.init();
    m_bufferSize.fill(c_uPlayDeckRing);
    m_bufferSize[c_iPreviewDeck] = c_uPreviewRing;
}

MixerDeck::~MixerDeck()
{
    m_sinkLock.deInit();
}

void MixerDeck::init(MasterBeatSource* beat, mixer::AudioPipes& pipes, unsigned deckCount)
{
    m_masterBeat = beat;
    m_sampleRate = pipes.getSampleRate();
    const unsigned b = pipes.getBlockSize();
    static constexpr uint32_t masks[c_uLayers] = {1, 2, 4, 8, 16, 32};
    for (unsigned i = 0; i < c_uLayers; ++i)
        m_layer[i] = pipes.allocLayer(masks[i]);

    auto size = [&](AudioWave& wave) {
        wave.create(b, m_sampleRate);
        wave.setSize(b);
        wave.silenceC();
    };
    size(m_silence);
    for (int d = 0; d < c_iPlayDecks; ++d)
    {
        size(m_deckLeft[d]);
        size(m_deckRight[d]);
        // The mixer's inputs are grouped by side, not by deck: deck 1 fills slots 1 and 5, and its
        // slots 9 and 13 share the one silent buffer.
        m_mixerInput.m_apBuffer[d] = m_deckLeft[d].getData();
        m_mixerInput.m_apBuffer[4 + d] = m_deckRight[d].getData();
        m_mixerInput.m_apBuffer[8 + d] = m_silence.getData();
        m_mixerInput.m_apBuffer[12 + d] = m_silence.getData();
    }
    size(m_previewLeft);
    size(m_previewRight);
    m_mixerInput.m_apBuffer[16] = nullptr;
    m_mixerInput.m_apBuffer[17] = nullptr;

    m_mixer.init(static_cast<float>(m_sampleRate));
    // The mixer's input gain starts at -6 dB; the control's own start value (128) is unity.
    for (int d = 0; d < c_iPlayDecks; ++d)
        m_mixer.setControl(mixer::AudioMixer::DeckGain, d, 128.0f / 255.0f);

    // The preview deck's buffer is made here because setDeckCount handles the play decks only.
    m_streamBuffer[c_iPreviewDeck].allocBuffer(m_bufferSize[c_iPreviewDeck]);
    for (int d = 0; d < c_iPlayDecks; ++d)
        m_deck[d].init(static_cast<float>(m_sampleRate), &m_streamBuffer[d]);
    setDeckCount(deckCount, true);
    m_deck[c_iPreviewDeck].init(static_cast<float>(m_sampleRate), &m_streamBuffer[c_iPreviewDeck]);

    if (!m_loadThreadRunning.load())
    {
        // Set before the thread is created: loadThreadBody returns as soon as it reads false.
        m_loadThreadRunning = true;
        m_loadThread.m_owner = this;
        if (!m_loadEvent.isCreated())
            m_loadEvent.create(false);
        if (!m_loadThread.getHThread().hasThread())
            m_loadThread.create();
    }
    if (!m_refreshThreadRunning.load())
    {
        m_refreshThreadRunning = true;
        m_refreshThread.m_owner = this;
        if (!m_refreshThread.getHThread().hasThread())
            m_refreshThread.create();
    }
    m_renderPool.start(DeckRenderPool::workersFor(c_iDecks), c_iRenderPriority);
    m_initialised = true;
}

unsigned MixerDeck::setRenderWorkers(unsigned workers)
{
    // One of the five decks is left to the audio thread itself, so at most four workers are asked
    // for.
    return m_renderPool.start(std::min(workers, unsigned(c_iDecks) - 1), c_iRenderPriority);
}

uint32_t MixerDeck::reportAudioThreadFaults()
{
    uint32_t faults = 0;
    for (AudioDeck& deck : m_deck)
        faults += deck.reportAudioThreadFaults();
    return faults;
}

// A second call, or one without init, does nothing. The render workers and both threads end first,
// because they work on the decks that are unloaded and torn down below.
void MixerDeck::deinit()
{
    if (!m_initialised)
        return;
    m_initialised = false;
    m_renderPool.stop();
    bool stoppedLoad = false;
    if (m_loadThread.getHThread().hasThread())
    {
        // Cleared before the signal, so that the woken thread reads false and leaves its loop
        // instead of waiting again. A load in progress is finished first, and waitTermination
        // lasts as long.
        m_loadThreadRunning = false;
        m_loadEvent.signal();
        m_loadThread.getHThread().waitTermination();
        m_loadThread.getHThread().close();
        stoppedLoad = true;
    }
    m_loadThreadRunning = false;
    if (m_refreshThread.getHThread().hasThread())
    {
        m_refreshThreadRunning = false;
        m_refreshThread.getHThread().waitTermination();
        m_refreshThread.getHThread().close();
    }
    m_refreshThreadRunning = false;
    // The event outlives the load thread, which may be waiting on it until it has ended.
    if (stoppedLoad && m_loadEvent.isCreated())
        m_loadEvent.destroy();
    for (int d = 0; d < c_iPlayDecks; ++d)
        unloadDeck(d);
    for (auto& deck : m_deck)
        deck.deinit();
}

bool MixerDeck::validDeck(int deck, const char* operation) const
{
    if (deck >= 0 && deck < c_iDecks)
        return true;
    logRefusal(operation, deck, "no such deck");
    return false;
}

// Null also for a valid slot whose mode is not eDeckModeAudioDeck, so callers must check the
// result even with a good index.
AudioDeckBase* MixerDeck::getDeck(int deck)
{
    if (deck < 0 || deck >= c_iDecks || m_deckMode[deck].load(std::memory_order_relaxed) != eDeckModeAudioDeck)
        return nullptr;
    return &m_deck[deck];
}

void MixerDeck::setDeckMode(int deck, EDeckMode mode)
{
    if (deck >= 0 && deck < c_iDecks)
        m_deckMode[deck].store(mode, std::memory_order_relaxed);
}

// An index out of range reads as eDeckModeAudioDeck, so this cannot stand in for a range check;
// loadDeck calls validDeck first.
MixerDeck::EDeckMode MixerDeck::getDeckMode(int deck) const
{
    return deck >= 0 && deck < c_iDecks ? static_cast<EDeckMode>(m_deckMode[deck].load(std::memory_order_relaxed))
                                        : eDeckModeAudioDeck;
}

// Without freeUnused a lower count reaches only the mixer: going from 4 to 2 leaves m_deckCount at
// 4 and all four buffers in place, and going back to 4 allocates nothing. getDeckCount answers the
// mixer's number.
void MixerDeck::setDeckCount(unsigned count, bool freeUnused)
{
    count = std::min<unsigned>(count, c_iPlayDecks);
    unsigned current = m_deckCount.load();
    if (freeUnused)
        while (current > count)
        {
            // The count falls before the buffer goes, so that m_deckCount never takes in a deck
            // whose buffer is already freed. The growing loop below keeps the same rule in
            // reverse.
            m_deckCount.store(--current);
            m_streamBuffer[current].freeBuffer();
        }
    while (current < count)
    {
        m_streamBuffer[current].allocBuffer(m_bufferSize[current]);
        m_deckCount.store(++current);
    }
    m_mixer.setActiveDecks(count);
}

// The copy is made under the lock and holds its own reference, so the entry stays alive for the
// caller even if the deck changes to another one.
SmartPtr<ContentEntry> MixerDeck::getCurrentEntry(int deck)
{
    if (deck < 0 || deck >= c_iDecks)
        return nullptr;
    std::lock_guard lock(m_entryLock);
    return m_currentEntry[deck];
}

void MixerDeck::setEntry(int deck, SmartPtr<ContentEntry> entry)
{
    SmartPtr<ContentEntry> old;
    {
        const ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry);
        std::lock_guard lock(m_entryLock);
        // Stored under the same lock as the entry, so that the levels and the entry change
        // together for whoever holds it. An entry that is not a track gives zero levels.
        m_deckLevels[deck].store(track ? track->getLevels() : TrackLevels{}, std::memory_order_release);
        old = std::move(m_currentEntry[deck]);
        m_currentEntry[deck] = std::move(entry);
    }
    // The old reference is released outside the lock: its last release may run a destructor.
}

bool MixerDeck::hasLoadRequest() const
{
    for (int d = 0; d < c_iDecks; ++d)
        if (isPending(d))
            return true;
    return false;
}

// Clearing the slots first keeps the load thread from starting on another of the waiting files.
// m_loadReading is set only around a file load, so a stream that is still getting ready does not
// hold this up.
bool MixerDeck::waitLoadsEnded(std::chrono::milliseconds patience)
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        std::lock_guard lock(m_requestLock[d]);
        m_loadRequest[d].clear();
        m_pending[d].store(false, std::memory_order_release);
    }
    const auto end = std::chrono::steady_clock::now() + patience;
    while (m_loadReading.load())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QV::GP::HThread::sleepCurrentThread(10);
    }
    return true;
}

bool MixerDeck::isLoading(int deck) const
{
    return deck >= 0 && deck < c_iDecks && m_loading[deck].load(std::memory_order_acquire);
}

void MixerDeck::setPlayState(const SmartPtr<ContentEntry>& entry, int deck, bool on)
{
    if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry))
        track->setPlayState(playStateBit(deck), on);
}

// m_loadEvent is not signalled here. The request is written before the pending flag is raised, as
// isPending reads that flag without the lock.
void MixerDeck::postRequest(int deck, const DECK_LOAD_REQUEST& request)
{
    std::lock_guard lock(m_requestLock[deck]);
    m_loadRequest[deck] = request;
    m_pending[deck].store(true, std::memory_order_release);
}

// Hands out a copy. With keepStream a stream request also stays pending in its slot, since the
// stream may not be ready and has to be looked at again on a later pass; a file request is removed
// at once.
bool MixerDeck::takeRequest(int deck, DECK_LOAD_REQUEST& request, bool keepStream)
{
    std::lock_guard lock(m_requestLock[deck]);
    if (!m_pending[deck].load(std::memory_order_acquire))
        return false;
    request = m_loadRequest[deck];
    if (!(keepStream && request.m_isStream))
    {
        m_loadRequest[deck].clear();
        m_pending[deck].store(false, std::memory_order_release);
    }
    return true;
}

bool MixerDeck::loadDeck(int deck, SmartPtr<ContentEntry> entry, float bpm, float bpmQuality, bool yieldAfterLoad,
                         bool jumpToLoadCue)
{
    // Every check comes before any change: a refused request leaves the deck as it was.
    if (!validDeck(deck, "load"))
        return false;
    ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry);
    if (!track)
    {
        logRefusal("load", deck, entry ? "the entry is not a track" : "no entry");
        return false;
    }
    if (getDeckMode(deck) != eDeckModeAudioDeck)
    {
        logRefusal("load", deck, "the slot holds no deck");
        return false;
    }
    // Raised before the old track is given up, so isLoading already answers true while the deck
    // changes over.
    m_loading[deck].store(true, std::memory_order_release);
    m_deck[deck].preLoading();
    // Off before on: when the same track is loaded again into this deck, both calls reach one
    // entry and its flag must end up set.
    setPlayState(getCurrentEntry(deck), deck, false);
    setPlayState(entry, deck, true);

    DECK_LOAD_REQUEST request;
    request.m_yieldAfterLoad = yieldAfterLoad;
    request.m_jumpToLoadCue = jumpToLoadCue;
    request.m_bpm = bpm;
    request.m_bpmQuality = bpmQuality;
    request.m_trackId = track->getID();
    request.m_fileName = track->getFileName().getFull();
    // The entry goes in before the request is posted, because serveDeck reads it back through
    // getCurrentEntry to pass it to the sinks.
    setEntry(deck, entry);
    postRequest(deck, request);
    return true;
}

bool MixerDeck::streamDeck(int deck, const char* url, const QV::GP::FileName& recordFile,
                           SmartPtr<ContentEntry> entry)
{
    if (!validDeck(deck, "stream"))
        return false;
    if (!url || !*url)
    {
        logRefusal("stream", deck, "no address");
        return false;
    }
    m_loading[deck].store(true, std::memory_order_release);
    m_deck[deck].preLoading();
    setPlayState(getCurrentEntry(deck), deck, false);
    DECK_LOAD_REQUEST request;
    // The entry is optional for a stream. Without a track the deck's entry is emptied, and the
    // sinks then get an empty one.
    if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry))
    {
        track->setPlayState(playStateBit(deck), true);
        request.m_trackId = track->getID();
        setEntry(deck, entry);
    }
    else
        setEntry(deck, nullptr);
    // The stream is started here on the caller's thread; the request posted afterwards only makes
    // the load thread watch isStreamReady and report the result.
    m_deck[deck].streamURL(url, recordFile);
    request.m_isStream = true;
    request.m_fileName = c_streamRequest;
    request.m_bpm = request.m_bpmQuality = 100.0f;
    postRequest(deck, request);
    return true;
}

bool MixerDeck::unloadDeck(int deck)
{
    if (!validDeck(deck, "unload"))
        return false;
    // Must come before the entry is dropped: updateEntryFromDeck does nothing for a deck without
    // one, and the deck's cues, loops and play time would not reach the track.
    updateEntryFromDeck(deck);
    setPlayState(getCurrentEntry(deck), deck, false);
    setEntry(deck, nullptr);
    m_deck[deck].unload();
    return true;
}

// Skips the updateEntryFromDeck and setPlayState steps that unloadDeck takes; use unloadDeck where
// the deck's state must be kept.
bool MixerDeck::unloadAllDecks()
{
    for (int d = 0; d < c_iDecks; ++d)
    {
        setEntry(d, nullptr);
        m_deck[d].unload();
    }
    return true;
}

void MixerDeck::addCallbackSink(MixerDeckSink* sink)
{
    m_sinkLock.enter();
    // A sink waiting for removal is still in m_sinks, so cancelling the removal is all it takes to
    // add it again.
    if (m_sinksToRemove.erase(sink) == 0)
    {
        if (m_notifying)
            m_sinksToAdd.insert(sink);
        else
            m_sinks.insert(sink);
    }
    m_sinkLock.leave();
}

void MixerDeck::removeCallbackSink(MixerDeckSink* sink)
{
    m_sinkLock.enter();
    // A sink added during the walk has not reached m_sinks yet, so dropping it from m_sinksToAdd
    // is enough. An unknown sink is ignored.
    if (m_sinksToAdd.erase(sink) == 0 && m_sinks.count(sink))
    {
        if (m_notifying)
            m_sinksToRemove.insert(sink);
        else
            m_sinks.erase(sink);
    }
    m_sinkLock.leave();
}

void MixerDeck::notify(ENotify kind, int deck, const SmartPtr<ContentEntry>& entry)
{
    m_sinkLock.enter();
    // While this is set, add and remove leave m_sinks alone, which keeps the loop's iterator valid
    // although the lock is released around each call.
    m_notifying = true;
    for (MixerDeckSink* sink : m_sinks)
    {
        // A sink removed by an earlier callback of this same walk is no longer called.
        if (m_sinksToRemove.count(sink))
            continue;
        m_sinkLock.leave();
        if (kind == eNotifyLoad)
            sink->onLoad(deck, entry);
        else
            sink->onLoadFailed(deck, entry);
        m_sinkLock.enter();
    }
    m_notifying = false;
    m_sinks.insert(m_sinksToAdd.begin(), m_sinksToAdd.end());
    m_sinksToAdd.clear();
    for (MixerDeckSink* sink : m_sinksToRemove)
        m_sinks.erase(sink);
    m_sinksToRemove.clear();
    m_sinkLock.leave();
}

// Serves deck's request; false when nothing was done (no request, or a stream not ready yet).
bool MixerDeck::serveDeck(int deck)
{
    DECK_LOAD_REQUEST request;
    if (!takeRequest(deck, request, true))
        return false;
    AudioDeck& target = m_deck[deck];
    if (request.m_isStream)
    {
        // The request stays pending, and the false result lets loadThreadBody wait before it asks
        // again.
        if (!target.isStreamReady())
            return false;
        // Only this very request is retired: a newer one posted meanwhile stays pending.
        {
            std::lock_guard lock(m_requestLock[deck]);
            if (m_loadRequest[deck].m_isStream)
            {
                m_loadRequest[deck].clear();
                m_pending[deck].store(false, std::memory_order_release);
            }
        }
        SmartPtr<ContentEntry> entry = getCurrentEntry(deck);
        // A request posted meanwhile keeps the deck loading; clearing the flag then would show it
        // as settled with a load still ahead.
        if (!isPending(deck))
            m_loading[deck].store(false, std::memory_order_release);
        notify(eNotifyLoad, deck, entry);
        return true;
    }

    // loadDeck raises this flag before it posts, so the end of an earlier load can clear it in
    // between. Raising it again covers the read itself.
    m_loading[deck].store(true, std::memory_order_release);
    bool loaded = false;
    {
        const ReadJournal::Note note(request.m_fileName);
        m_loadReading = true;
        loaded = target.load(request.m_fileName.c_str(), &request.m_trackId);
        m_loadReading = false;
    }
    if (!loaded && target.loadAbandoned())
    {
        // An unload gave the load up (a newer request of the deck, or its eject): the deck is
        // empty and the sinks heard so from that unload.
        if (!isPending(deck))
            m_loading[deck].store(false, std::memory_order_release);
        return true;
    }
    // Fetched before the failure branch, where unloadDeck empties the slot: onLoadFailed still
    // gets the entry that failed, and this reference keeps it alive.
    SmartPtr<ContentEntry> entry = getCurrentEntry(deck);
    if (loaded)
    {
        target.setOriginalBPM(request.m_bpm, request.m_bpmQuality);
        // A file a deck has opened and decoded is readable again, whatever an earlier process
        // ended on.
        if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry))
        {
            if (track->hasPersistentFlag(ContentEntryTrack::ePersistFlagAudioUnreadable))
            {
                track->setPersistentFlag(ContentEntryTrack::ePersistFlagAudioUnreadable, false);
                Log::logf(Log::eInfo, String("Deck set: deck %d loaded %s, which is readable again."), int(deck),
                          track->getFileName().getSystemPath(false).c_str());
            }
            track->setReadable(true);
        }
        if (request.m_jumpToLoadCue)
        {
            // A track without such a cue answers -1 and keeps the position the load gave it.
            const int cue = target.getCuePointOfType(3);
            if (cue != -1)
                target.jumpCuePoint(cue, 0.0);
        }
    }
    else
    {
        Log::log(Log::eWarning, String(("Deck set: deck " + std::to_string(deck) + " could not load " +
                                        request.m_fileName)
                                           .c_str()));
        if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry))
            track->setReadable(false);
        unloadDeck(deck);
    }
    // The deck is settled before the sinks hear of it, so a sink sees it no longer loading.
    if (!isPending(deck))
        m_loading[deck].store(false, std::memory_order_release);
    notify(loaded ? eNotifyLoad : eNotifyLoadFailed, deck, entry);
    if (request.m_yieldAfterLoad)
        QV::GP::HThread::sleepCurrentThread(0);
    return true;
}

void MixerDeck::LoadThread::run()
{
    m_owner->loadThreadBody();
}

void MixerDeck::loadThreadBody()
{
    while (m_loadThreadRunning.load())
    {
        bool served = false;
        // Each pass serves at most one request per deck, in index order. The |= calls serveDeck
        // for every deck, where a short-circuiting || would skip the decks after the first one
        // served.
        for (int d = 0; d < c_iDecks; ++d)
            served |= serveDeck(d);
        // Wait when there is nothing to do, or when only radio streams wait to become ready: the
        // read-ahead thread wakes this thread on each of its passes while a request is pending.
        if (!served)
            m_loadEvent.wait(hasLoadRequest() ? 20 : 1000);
    }
}

} // namespace engine::deck
