// The deck set: the four play decks and the preview deck with their decoded-audio caches, the
// internal mixer, the routing layers it writes into, the delayed meter queues, one load request
// per deck, the load thread that serves them and the read-ahead thread that keeps the caches full.
//
// Threads:
// - The application (main thread): init, deinit, setDeckCount, loadDeck, streamDeck, unloadDeck,
//   getCurrentEntry, the sinks and the cache-size setters.
// - The audio thread: putAudio, once per engine block; it takes no lock and never allocates.
// - The load thread: opens files, waits for radio streams and calls the sinks (without the sink
//   lock held, so a sink may add or remove sinks; those changes take effect after the walk).
// - The read-ahead thread: refreshAudio every 20 ms; the mix export calls refreshAudio (true)
//   itself while pauseAutoRefresh (true) holds the thread back.
// A request slot is filled under its own short lock (never taken by the audio thread) and then
// published by an atomic pending flag, so the load thread sees either no request or a whole one.
#pragma once

#include "dsp/src/AudioWave.h"
#include "engine/deck/AudioDeck.h"
#include "engine/deck/StreamBuffer.h"
#include "engine/mixer/AudioMixer.h"
#include "engine/mixer/AudioPipes.h"
#include "engine/mixer/TimedEventQue.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"
#include "gp/src/Thread.h"

#include "collection/TrackID.h"

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

class ContentEntry;
class IAppBase;

namespace engine::deck
{

class MixerDeck
{
public:
    static constexpr int c_iPlayDecks = 4;
    static constexpr int c_iDecks = 5;
    static constexpr int c_iPreviewDeck = 4;
    static constexpr unsigned c_uLayers = 6;

    enum EDeckMode
    {
        eDeckModeAudioDeck = 0,
    };

    // Told of every served load on the load thread.
    class MixerDeckSink
    {
    public:
        virtual void onLoad(int /*deck*/, SmartPtr<ContentEntry> /*entry*/) {}
        virtual void onLoadFailed(int /*deck*/, SmartPtr<ContentEntry> /*entry*/) {}
    };

    struct DECK_LOAD_REQUEST
    {
        DECK_LOAD_REQUEST() { clear(); }
        void clear();

        std::string m_fileName; // "stream request" for a stream
        float m_bpm;
        float m_bpmQuality;
        bool m_yieldAfterLoad;
        bool m_jumpToLoadCue;
        bool m_isStream;
        TrackID m_trackId;
    };

    class LoadThread : public QV::GP::Thread
    {
    public:
        void run() override;
        MixerDeck* m_owner = nullptr;
    };

    class RefreshThread : public QV::GP::Thread
    {
    public:
        void run() override;
        MixerDeck* m_owner = nullptr;
    };

    static inline std::atomic<bool> s_bSupportPreviewDeck{true};
    static constexpr int c_iRefreshPriority = 50;

    MixerDeck();
    ~MixerDeck();
    MixerDeck(const MixerDeck&) = delete;
    MixerDeck& operator=(const MixerDeck&) = delete;

    // Main thread, while no block renders.
    void init(IAppBase* app, mixer::AudioPipes& pipes, unsigned deckCount);
    void deinit();

    AudioDeckBase* getDeck(int deck);
    void setDeckMode(int deck, EDeckMode mode);
    EDeckMode getDeckMode(int deck) const;
    void setDeckCount(unsigned count, bool freeUnused);
    unsigned getDeckCount() const { return m_mixer.getActiveDeckCount(); }
    SmartPtr<ContentEntry> getCurrentEntry(int deck);
    bool hasLoadRequest() const;
    bool isLoading(int deck) const;
    mixer::AudioMixer& getMixer() { return m_mixer; }

    // False, with a log line and nothing changed, for a deck out of range, a missing entry, an
    // entry that is not a track or a slot holding no deck.
    bool loadDeck(int deck, SmartPtr<ContentEntry> entry, float bpm, float bpmQuality, bool yieldAfterLoad,
                  bool jumpToLoadCue);
    bool streamDeck(int deck, const char* url, const QV::GP::FileName& recordFile, SmartPtr<ContentEntry> entry);
    bool unloadDeck(int deck);
    bool unloadAllDecks();

    void addCallbackSink(MixerDeckSink* sink);
    void removeCallbackSink(MixerDeckSink* sink);

    // Read-ahead.
    void refreshAudio(bool force);
    void pauseAutoRefresh(bool pause) { m_pauseAutoRefresh.store(pause, std::memory_order_relaxed); }
    bool setDeckCacheMode(int deck, int mode);
    bool setPreviewStreamBufferSize(unsigned frames);
    bool setPreviewStreamBufferRatio(float ratio);
    unsigned getBufferSize(int deck) const { return m_bufferSize[deck]; }
    StreamBuffer& getStreamBuffer(int deck) { return m_streamBuffer[deck]; }

    // Audio thread. lineInputs: null or eight sample pointers (left, right of the four pairs),
    // each null or this block's samples.
    bool putAudio(mixer::AudioPipes& pipes, unsigned block, float** lineInputs);

    // Meter queues: per play deck the mixer level kinds 0-3, then master left, right, monitor.
    mixer::TimedEventQue& getDeckMeterQueue(int deck, int kind) { return m_deckMeter[deck][kind]; }
    mixer::TimedEventQue& getMasterMeterQueue(int index) { return m_masterMeter[index]; }

private:
    enum ENotify
    {
        eNotifyLoad,
        eNotifyLoadFailed
    };

    bool validDeck(int deck, const char* operation) const;
    void notify(ENotify kind, int deck, const SmartPtr<ContentEntry>& entry);
    void setPlayState(const SmartPtr<ContentEntry>& entry, int deck, bool on);
    void setEntry(int deck, SmartPtr<ContentEntry> entry);
    void postRequest(int deck, const DECK_LOAD_REQUEST& request);
    bool takeRequest(int deck, DECK_LOAD_REQUEST& request, bool keepStream);
    bool isPending(int deck) const { return m_pending[deck].load(std::memory_order_acquire); }
    bool serveDeck(int deck);
    void loadThreadBody();
    void refreshThreadBody();

    std::set<MixerDeckSink*> m_sinks;
    bool m_notifying = false;
    QV::GP::CriticalSection m_sinkLock;
    std::set<MixerDeckSink*> m_sinksToAdd;
    std::set<MixerDeckSink*> m_sinksToRemove;

    IAppBase* m_app = nullptr;
    std::array<std::array<mixer::TimedEventQue, 4>, c_iPlayDecks> m_deckMeter;
    std::array<mixer::TimedEventQue, 3> m_masterMeter;
    std::array<uint32_t, c_uLayers> m_layer{};

    std::array<StreamBuffer, c_iDecks> m_streamBuffer;
    std::array<unsigned, c_iDecks> m_bufferSize;
    mixer::AudioMixer m_mixer;
    mixer::AudioMixer::INPUT m_mixerInput;
    mixer::AudioMixer::OUTPUT m_mixerOutput;
    AudioWave m_silence;
    std::array<AudioWave, c_iPlayDecks> m_deckLeft;
    std::array<AudioWave, c_iPlayDecks> m_deckRight;
    AudioWave m_previewLeft;
    AudioWave m_previewRight;

    std::array<DECK_LOAD_REQUEST, c_iDecks> m_loadRequest;
    std::array<std::mutex, c_iDecks> m_requestLock;
    std::array<std::atomic<bool>, c_iDecks> m_pending{};
    LoadThread m_loadThread;
    QV::GP::HEvent m_loadEvent;
    std::atomic<bool> m_loadThreadRunning{false};
    std::atomic<bool> m_refreshThreadRunning{false};
    RefreshThread m_refreshThread;
    uint32_t m_lastRefreshTime = 0;
    std::array<std::atomic<bool>, c_iDecks> m_loading{};
    // Replaced only under m_entryLock, never by the audio thread.
    std::array<SmartPtr<ContentEntry>, c_iDecks> m_currentEntry;
    mutable std::mutex m_entryLock;
    std::atomic<bool> m_pauseAutoRefresh{false};
    bool m_initialised = false;
    bool m_masterBeatArmed = true;
    std::array<bool, c_iPlayDecks> m_deckBeatArmed{true, true, true, true};
    std::array<std::atomic<int>, c_iDecks> m_deckMode{};
    std::array<AudioDeck, c_iDecks> m_deck;
    unsigned m_deckCount = 0;
    unsigned m_sampleRate = 44100;
};

} // namespace engine::deck
