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
#include "engine/deck/DeckRenderPool.h"
#include "engine/deck/MasterBeatSource.h"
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
#include "collection/TrackLevels.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

class ContentEntry;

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

    enum eEQBand
    {
        eEQBandLow = 0,
        eEQBandMid = 1,
        eEQBandLowMid = 2,
        eEQBandHighMid = 3,
        eEQBandHigh = 4,
    };

    // Start values of the four knobs and the four buttons of each effect, effect-major, in the
    // numbering of the effect selection controls (0 "Filter X6" .. 6 "No FX"), in control units.
    // Every effect is heard at its start values once switched on: the band filter passes about
    // 175 Hz to 4.9 kHz at its full amount, the resonant filter is a low-pass at about 1 kHz, and
    // the reverb takes its input ("InOn", which the main window's panel does not offer) rather
    // than only while "Put" is held.
    static constexpr int32_t s_FXPotiPreferences[28] = {
        64,  128, 128, 255, //
        85,  128, 128, 0,   //
        85,  128, 128, 128, //
        128, 128, 128, 128, //
        128, 128, 128, 128, //
        0,   64,  0,   128, //
        128, 128, 128, 128,
    };
    static constexpr int32_t s_FXButtonPreferences[28] = {
        0, 0, 0, 0, //
        0, 0, 1, 0, //
        0, 0, 1, 0, //
        1, 0, 0, 0, //
        0, 0, 0, 0, //
        0, 0, 1, 0, //
        0, 0, 0, 0,
    };

    // Control values as the mixer takes them: a knob or fader byte as 0 .. 1; a balance byte as
    // -1 .. 1, 0 at 128 and at 127; a punch-in byte 1 or 2 as itself, anything else as 0; an
    // effect selection 0-5 as mixer effects 1-6, anything else as none.
    static float knobValue(uint8_t value) { return value * 0.003921569f; }
    static float balanceValue(uint8_t value);
    static float punchInValue(uint8_t value) { return value == 1 || value == 2 ? value : 0.0f; }
    static mixer::AudioMixer::eFXSelect effectSelection(unsigned selection);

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
    // The render workers run at the audio thread's own priority: they do its work.
    static constexpr int c_iRenderPriority = 70;

    MixerDeck();
    ~MixerDeck();
    MixerDeck(const MixerDeck&) = delete;
    MixerDeck& operator=(const MixerDeck&) = delete;

    // Main thread, while no block renders.
    // beat: the master beat the effects follow, none when null.
    void init(MasterBeatSource* beat, mixer::AudioPipes& pipes, unsigned deckCount);
    void deinit();
    // Main thread, while no block renders: the worker threads that render decks beside the audio
    // thread (init starts as many as the cores allow for the five decks; 0 renders them all on
    // the audio thread). Answers how many run.
    unsigned setRenderWorkers(unsigned workers);
    unsigned getRenderWorkers() const { return m_renderPool.getWorkers(); }
    // Main thread, while no block renders: whether the workers take every block or only heavy ones.
    void setRenderSpread(DeckRenderPool::Spread spread) { m_renderPool.setSpread(spread); }
    bool isRenderSpread() const { return m_renderPool.isSpreading(); }
    // Main thread, while the set is initialised: every deck's report of the faults it met on the
    // audio thread since the last report (AudioDeck::reportAudioThreadFaults); answers their sum.
    uint32_t reportAudioThreadFaults();

    AudioDeckBase* getDeck(int deck);
    void setDeckMode(int deck, EDeckMode mode);
    EDeckMode getDeckMode(int deck) const;
    void setDeckCount(unsigned count, bool freeUnused);
    unsigned getDeckCount() const { return m_mixer.getActiveDeckCount(); }
    SmartPtr<ContentEntry> getCurrentEntry(int deck);
    // Audio thread: calls visit with the deck's current entry (possibly empty) while the entry
    // cannot be replaced, without taking a reference; false, and no call, when the application
    // is replacing it at this moment or the deck is out of range. Never waits.
    template <class Visit>
    bool tryVisitCurrentEntry(int deck, Visit&& visit)
    {
        if (deck < 0 || deck >= c_iDecks)
            return false;
        std::unique_lock lock(m_entryLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        visit(static_cast<const SmartPtr<ContentEntry>&>(m_currentEntry[deck]));
        return true;
    }
    bool hasLoadRequest() const;
    bool isLoading(int deck) const;
    // Not on the load thread, at the quit: drops the requests not yet served and waits, at most
    // patience, until the load thread reads no file. False when it still does (a file that does
    // not answer): deinit would wait for it as long.
    bool waitLoadsEnded(std::chrono::milliseconds patience);
    mixer::AudioMixer& getMixer() { return m_mixer; }

    // False, with a log line and nothing changed, for a deck out of range, a missing entry, an
    // entry that is not a track or a slot holding no deck.
    bool loadDeck(int deck, SmartPtr<ContentEntry> entry, float bpm, float bpmQuality, bool yieldAfterLoad,
                  bool jumpToLoadCue);
    bool streamDeck(int deck, const char* url, const QV::GP::FileName& recordFile, SmartPtr<ContentEntry> entry);
    // Writes the deck's state back into its entry first.
    bool unloadDeck(int deck);
    bool unloadAllDecks();

    void addCallbackSink(MixerDeckSink* sink);
    void removeCallbackSink(MixerDeckSink* sink);

    // Read-ahead.
    void refreshAudio(bool force);
    // Returns once a pass of the read-ahead thread under way has ended, so that the caller's own
    // refreshAudio never runs beside one.
    void pauseAutoRefresh(bool pause);
    bool setDeckCacheMode(int deck, int mode);
    bool setPreviewStreamBufferSize(unsigned frames);
    bool setPreviewStreamBufferRatio(float ratio);
    unsigned getBufferSize(int deck) const { return m_bufferSize[deck]; }
    StreamBuffer& getStreamBuffer(int deck) { return m_streamBuffer[deck]; }

    // Audio thread. lineInputs: null or eight sample pointers (left, right of the four pairs),
    // each null or this block's samples.
    bool putAudio(mixer::AudioPipes& pipes, unsigned block, float** lineInputs);

    // Mixer controls. The audio thread calls them between blocks, except setTimeStretchPSOLA,
    // enableFX and setExternalMixer, which come from the engine's configuration calls on the main
    // thread; getExternalMixer is read by the user interface. A deck out of range changes nothing.
    void setMasterVolume(uint8_t value);
    void setMasterLimiter(bool on);
    void setMasterBalance(uint8_t value);
    void setMonitorVolume(uint8_t value);
    void setMonitorLimiter(bool on);
    void setMonitorMix(uint8_t value);
    void setBoothVolume(uint8_t value);
    void setBoothLimiter(bool on);
    void setBoothMute(bool on);
    void setRecordingSource(int source);
    void setRecordGain(uint8_t value);
    void setRecordLimiter(bool on);
    void setXFader(uint8_t value);
    void setXFadeCurve(uint8_t value);
    void enableMasterTempoClick(bool on);
    void setMasterCueEffect(bool on);
    // side: negative A, positive B, 0 none.
    void setDeckXFaderAssignment(int deck, int side);
    void setDeckCue(int deck, bool on);
    void setDeckCueEffect(int deck, bool on);
    void setDeckVolume(int deck, uint8_t value);
    void setDeckMute(int deck, bool on);
    void setDeckPunchIn(int deck, uint8_t value);
    void setDeckGain(int deck, uint8_t value);
    void setDeckBalance(int deck, uint8_t value);
    void setEqualizerActive(int deck, bool on);
    // The mid-low and mid-high bands have no kill.
    void setEqualizerBand(int deck, eEQBand band, uint8_t value);
    void setEqualizerBandKill(int deck, eEQBand band, bool on);
    void setFilterCenter(int deck, uint8_t value);
    void setFilterWidth(int deck, uint8_t value);
    void setFilterResonance(int deck, uint8_t value);
    bool setFilterNotchMode(int deck, bool on);
    void setFilterAmount(int deck, uint8_t value);
    void enableDeckTempoClick(unsigned deck, bool on);

    void setExternalMixer(bool on) { m_mixer.m_bExternalMixer.store(on, std::memory_order_release); }
    bool getExternalMixer() const { return m_mixer.m_bExternalMixer.load(std::memory_order_acquire); }
    void setDeckInputSelect(unsigned deck, bool on);
    void enableMonitor(bool on) { m_mixer.m_bMonitorEnabled = on; }
    // Modes 0-3 pick the Classic, P600, NUO4 and Xone:92 models; another mode keeps the model.
    void setEQMode(int mode);
    int getEQMode() const { return m_eqMode; }

    // Talk-over ducks the other decks and, while any deck talks, the master volume by the
    // ducking factor (1 - v/340: 1.0 at 0, 0.25 at 255).
    void setMicTalkOver(int deck, bool on);
    void setMasterTalkDuckingVolume(uint8_t value);
    uint8_t getMasterTalkDuckingVolume() const;

    void selectMasterEffect(unsigned selection);
    void selectDeckEffect(int deck, unsigned selection);
    void setMasterEffectParameter(unsigned knob, int value);
    void setMasterEffectButton(unsigned button, int value);
    void setDeckEffectParameter(int deck, unsigned knob, int value);
    void setDeckEffectButton(int deck, unsigned button, int value);
    void enableFX(bool on) { m_mixer.enableFX(on); }
    // Monitors 0 and 1 of the effect; 0.0 for any other.
    float getMasterEffectMonitor(unsigned n) const;
    float getDeckEffectMonitor(int deck, unsigned n) const;
    void getFilterResponse(unsigned deck, unsigned* values, unsigned count, unsigned height) const;
    // True once after any filter setting of the deck changed (and at the start).
    bool fetchFilterChange(unsigned deck);

    // Settings of every deck.
    void enableBPMDetectors(bool on);
    void setTimeStretchPSOLA(bool psola, bool simple);
    // Decks A and B only.
    void setDeckBPMLimit(int mode, float bpm);
    float getDeckBPMLimit();

    // Level readings in the mixer's meter scale. A live reading (current true) is a single value
    // the audio thread publishes, readable on any thread. A delayed one takes from the meter
    // queues the combined readings due by time (ms of the routing pool's device time) and leaves
    // the outputs unchanged when none is due; the queues have no reader lock, so delayed readings
    // are for the audio thread or while no block renders.
    void fetchDeckLevel(unsigned time, int deck, bool preFader, bool current, float& left, float& right);
    void fetchMasterLevel(unsigned time, float& left, float& right, bool current);
    // A delayed reading with nothing due is 0.
    float fetchMonitorLevel(unsigned time, bool current);
    float fetchCurrentMasterLevelL() const;
    float fetchCurrentMasterLevelR() const;
    // Always live; time is not used.
    void fetchMixLevel(unsigned time, float& left, float& right) const;
    void fetchRecordLevel(unsigned time, float& left, float& right) const;
    void getInputLevel(int pair, float& left, float& right) const;
    // 1 for a side whose clip indicator is lit, else 0.
    void getMasterClip(unsigned& left, unsigned& right) const;
    bool getMonitorClip() const;

    // Audio thread: the deck's gain correction as a factor, from its track's perceived loudness
    // (when perceived) or peak level, else (with askDeck) from the loudest sample the deck has
    // seen, else 1.0. Always finite and above 0: a stored level that is missing, 0 dB or not a
    // number counts as absent. Never waits: the track's levels are published when it is loaded,
    // and refreshed from the track whenever the deck's entry is free to read, so the first reading
    // after a load is already the new track's.
    float getDeckAutoGain(int deck, bool perceived, bool askDeck);

    // Main thread (and the thread that unloads): copies the deck's cue points, loops, bit rate and
    // play time into its entry and reconciles the tempo, each side taking the other's when that
    // is better founded or forced. Does nothing while the deck loads, holds no entry or holds no
    // loaded track. The audio thread may edit the deck meanwhile; the cue tables are copied as
    // they stood between two of its edits.
    void updateEntryFromDeck(int deck);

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

    MasterBeatSource* m_masterBeat = nullptr;
    int m_eqMode = 0;
    std::array<std::array<mixer::TimedEventQue, 4>, c_iPlayDecks> m_deckMeter;
    std::array<mixer::TimedEventQue, 3> m_masterMeter;
    std::array<uint32_t, c_uLayers> m_layer{};
    std::array<std::atomic<bool>, c_iPlayDecks> m_filterChanged{true, true, true, true};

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
    // The load thread is inside a deck's load: in a file's open or first read.
    std::atomic<bool> m_loadReading{false};
    // Replaced only under m_entryLock, never by the audio thread.
    std::array<SmartPtr<ContentEntry>, c_iDecks> m_currentEntry;
    mutable std::mutex m_entryLock;
    uint8_t m_masterVolume = 0;
    // Any deck talks over; the decks' own switches beside it.
    bool m_micTalkOver = false;
    std::array<bool, c_iPlayDecks> m_deckTalkOver{};
    float m_talkDucking = 1.0f;
    std::atomic<bool> m_pauseAutoRefresh{false};
    // Held by the read-ahead thread for each of its passes.
    std::mutex m_refreshPass;
    bool m_initialised = false;
    bool m_masterBeatArmed = true;
    std::array<bool, c_iPlayDecks> m_deckBeatArmed{true, true, true, true};
    std::array<std::atomic<int>, c_iDecks> m_deckMode{};
    // The levels of each deck's track (zero without a track): stored at load and by the audio
    // thread's refresh, both under m_entryLock; read by the audio thread without it.
    std::array<std::atomic<TrackLevels>, c_iDecks> m_deckLevels{};
    static_assert(std::atomic<TrackLevels>::is_always_lock_free);
    std::array<AudioDeck, c_iDecks> m_deck;
    // The decks the block renders (play decks in use, then the preview deck), as the pool's jobs.
    static void renderDeckJob(void* self, unsigned job);
    std::array<int, c_iDecks> m_renderDecks{};
    DeckRenderPool m_renderPool;
    // Set by the main thread, read by the audio thread once per block; a deck's stream buffer is
    // made before the count takes it in.
    std::atomic<unsigned> m_deckCount{0};
    unsigned m_sampleRate = 44100;
    unsigned m_masterEffect = 0;
};

} // namespace engine::deck
