// The application's deck logic: the per-block passes that turn the application's deck commands
// into engine control values, the loading and unloading of decks, the control reactions on the
// main thread, the automatic mix, the preview deck and deck duplication. The application object
// derives from it and supplies the output clock and the platform services.
//
// Threads:
// - Audio thread: updateEnginePre, updateEnginePost and everything they call (the sections, the
//   automatic mix, the duplication copy, the preview deck's controls), onAudioRunStop and
//   updateMasterTempo. Nothing there allocates, blocks or logs.
// - Main thread: construction, restorePreferences, the load and unload flows, the control
//   reactions (handleControlChange), duplicateDeck, setPlayMode, the preview deck's loads,
//   tickDeckWarnings and processDeckRequests.
// - Deck load thread: onLoad and onLoadFailed. A load the automatic mix wants after a failure is
//   posted to the main thread (processDeckRequests), never started there.
// - Any thread: the queries (getDeckPlayTime, getDeckLockedWarning, getPlayMode, getAutoDeckPlaying,
//   isFileInUse, isContentEntryInUse). The fields other threads read are atomics.
#pragma once

#include "engine/logic/ApplicationControls.h"
#include "engine/logic/SyncStartGate.h"
#include "engine/DisqoraEngine.h"
#include "gp/src/FileName.h"

#include <array>
#include <atomic>

class ContentEntryTrack;
class Settings;

namespace engine
{

namespace sync
{
class ClockOutput;
}

class DeckLogic : public DisqoraEngine, public deck::MixerDeck::MixerDeckSink
{
public:
    static constexpr int c_iPreviewDeck = 4;
    // Engine blocks a double-press window of "Deck Load Next" and "Deck Load Prev" stays open.
    static constexpr int c_iLoadWindowBlocks = 300;
    // Timer ticks the deck-lock warning runs.
    static constexpr int c_iDeckLockedWarning = 100;
    // The type of the track's own cue point ("Load"): the one SET places, stored with the track,
    // made the deck's cue point again at every load.
    static constexpr uint32_t c_uTrackCueType = 3;
    static constexpr const char* c_szTrackCueLabel = "Cue";

    // The preferences the deck logic reads, taken from the settings on the main thread and read
    // by the audio thread without a lock.
    struct AudioPreferences
    {
        std::atomic<bool> m_stopDeck{true};         // "Loading.Security.StopDeck"
        std::atomic<bool> m_autoLoad{false};        // "Loading.Advanced.AutoLoad"
        std::atomic<bool> m_syncStart{false};       // "Transport.Synchronize.Start"
        std::atomic<int> m_autodetectSize{10};      // "Transport.Loops.AutodetectSize", seconds
        std::atomic<float> m_crossfadeTime{5.0f};   // "Mixer.CrossfadeTime", seconds
        std::atomic<bool> m_noLoading{false};       // "Loading.Security.NoLoading"
        std::atomic<bool> m_resetDeck{false};       // "Loading.Reset.Deck"
        std::atomic<bool> m_resetMixer{false};      // "Loading.Reset.Mixer"
        std::atomic<bool> m_cueToMarker{false};     // "Loading.Advanced.CueToMarker"
        std::atomic<bool> m_autoAnalyze{true};      // "BackgroundThread.AutoAnalyzeOnLoad"
    };

    DeckLogic();
    ~DeckLogic() override;

    // Main thread: the preferences, the fade markers and the fine tempo scale from the settings.
    void restorePreferences(const Settings& settings);
    AudioPreferences& getPreferences() { return m_prefs; }
    void setFadeMarkers(bool on) { m_fadeMarkers.store(on, std::memory_order_relaxed); }
    void setFineTempoScale(float scale) { m_fineTempoScale.store(scale, std::memory_order_relaxed); }
    // Main thread, before audio runs: the clock output of the per-block pass (none: no MIDI or
    // network clock goes out). Not owned.
    void setClockOutput(sync::ClockOutput* clock) { m_clockOutput = clock; }
    // Main thread, before audio runs: the folder preview streams are written into.
    void setPreviewFolder(const QV::GP::FileName& folder) { m_previewFolder = folder; }

    // The per-block passes.
    void updateEnginePre(float ms) override;
    void updateEnginePost(float ms) override;
    // SET is the logic's except while a recorded mix is replayed.
    bool setsCuePoints() const override { return !replaying(); }
    void updateMasterTempo(float ms) override;
    void onAudioRunStop(Control* master) override;

    // Loading (main thread).
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry> entry);
    bool loadNextTrack(int deck);
    bool loadPrevTrack(int deck);
    SmartPtr<ContentEntry> getNextTrackEntry();
    SmartPtr<ContentEntry> getPrevTrackEntry();
    // Refused (false, nothing changed) for an entry that is not a track and, while the deck is
    // audibly moving with "Loading.Security.NoLoading" on, outside the automatic mix, mix replay
    // and mix recording (the warning counter then runs).
    bool processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry) override;
    bool processUnloadDeck(unsigned deck, bool force) override;
    void resetDeck(unsigned deck, bool resetDeck, bool resetMixer);
    bool prepareAndLoadTrackIntoDeck(unsigned deck, SmartPtr<ContentEntryTrack> track);
    // Queues the analysis of a loaded track not analysed yet when "analyse on load" is on; true
    // when it was queued.
    bool analyzeLoadedTrack(SmartPtr<ContentEntryTrack> track, bool preview);
    bool isFileInUse(const QV::GP::FileName& file);
    bool isContentEntryInUse(const SmartPtr<ContentEntry>& entry);
    int getDeckLockedWarning(unsigned deck) const { return m_deckLockedWarning[deck].load(std::memory_order_relaxed); }
    // Any thread: a refused load or unload of the deck warns for c_iDeckLockedWarning timer ticks.
    void setDeckLockedWarning(unsigned deck)
    {
        if (deck < static_cast<unsigned>(c_iDecks))
            m_deckLockedWarning[deck].store(c_iDeckLockedWarning, std::memory_order_relaxed);
    }
    // Main thread, once per application timer tick: counts the deck-lock warnings down.
    void tickDeckWarnings();
    // Main thread, once per application timer tick: a track on a deck (the preview deck too) whose
    // stream is decoded completely is analysed, once, when "analyse on load" is on by then.
    void tickLoadedTrackAnalysis();
    // Main thread, from the application's timer: the loads the load thread asked for.
    void processDeckRequests();

    // MixerDeckSink (deck load thread).
    void onLoad(int deck, SmartPtr<ContentEntry> entry) override;
    void onLoadFailed(int deck, SmartPtr<ContentEntry> entry) override;

    // Main thread: the reaction to a changed deck command (sink classes 1 and 2); false for a
    // control that is not a deck command (recorders, mapping pages, CD eject, the GUI switch),
    // which the application handles itself.
    bool handleControlChange(Control* control, int channel);
    // The BPM nudge per timer tick of a deck's "Track BPM Increment" and the like, 0 for none.
    int getBpmEditStep(unsigned deck) const { return m_bpmEditStep[deck].load(std::memory_order_relaxed); }
    // The step of a controller accessor on "Master Tempo" or "Deck Tempo" (x normalised 0 to 1).
    float onAccessorControlStepAmount(Control* control, float x, bool up, int resolution);
    void doLoopMovePreset(int preset, bool forward, int deck, int value);
    void doLoopStartPreset(int preset, bool forward, int deck, int value);
    void doLoopEndPreset(int preset, bool forward, int deck, int value);
    // The distance of one loop move or resize step in ms (distance starts at 0); may change mode.
    void getQuantizationFromLoopMode(unsigned deck, unsigned& mode, bool forward, deck::AudioDeckBase::CueLoop& loop,
                                     double& distance);

    // Play modes and the automatic mix.
    void setPlayMode(int mode);
    int getPlayMode() const { return m_playMode.load(std::memory_order_relaxed); }
    int getAutoDeckPlaying() const { return m_autoDeck.load(std::memory_order_relaxed); }
    void updateAutoMix(float ms);
    void start();
    void stop();
    bool isPlaying() const;
    void setLiveMode(bool on) { m_liveMode = on; }

    // The preview deck.
    bool loadPreviewDeck(SmartPtr<ContentEntry> entry);
    bool unloadPreviewDeck();
    SmartPtr<ContentEntry> getPreviewEntry();
    // Refused with a log line when the file lies outside the preview folder.
    bool streamPreviewURL(int deck, const char* url, const QV::GP::FileName& file, SmartPtr<ContentEntry> entry);
    void updateEnginePreListening(float ms);
    // Audio thread: renders the preview deck straight into the buffers (either may be null), in
    // whole engine blocks (frames beyond the last whole block stay untouched), after the
    // preview's per-block handling.
    void processAudioPreListening(float* left, float* right, unsigned frames);

    // Deck duplication.
    bool duplicateDeck(int target, int source);
    void updateDuplicateDeck();

    // Queries.
    deck::AudioDeckBase* getDeck(unsigned deck);
    float getDeckPlayTime(unsigned deck) const { return m_deckPlayTime[deck].load(std::memory_order_relaxed) * 0.001f; }
    bool isDeckMoving(unsigned deck) const { return m_deckMoving[deck].load(std::memory_order_relaxed); }
    float getMasterTempo() const { return getInternalClockTempo(); }
    void setMasterTempo(float bpm) { setInternalClockTempo(bpm); }
    float getMasterTempoPhase() const { return getClockPhase(); }
    void setMasterTempoPhase(float beats) { setClockPhase(beats); }
    void updateTimeStretchEnable(const Settings& settings);

protected:
    // A deck's entry changed (empty after a failed load or an unload): the application tells its
    // IAppBaseSink observers. On the main thread, or on the deck load thread after a load.
    virtual void onDeckEntryChanged(int deck, SmartPtr<ContentEntry> entry) = 0;
    // The application's platform side of the flows.
    // The main window exists and hides the mixer's channel controls: leaving the automatic mix
    // then puts the four deck volumes back to full.
    virtual bool restoresVolumesAfterAutoMix() { return false; }
    // The user is in terminal mode (loads reset the deck and its mixer channel).
    virtual bool isTerminalMode() { return false; }
    // Main thread: the automatic mix loaded the playlist's next track into the deck.
    virtual void onAutoMixTrackLoaded(int /*deck*/, const SmartPtr<ContentEntry>& /*entry*/) {}
    // Audio thread, in the pre pass after the whole-track loop check: held controller buttons
    // repeat. Skipped while a recorded mix plays back.
    virtual void repeatHeldControls(float /*ms*/) {}
    // Audio thread, in the post pass after the mix recorder switches and before the deck motion:
    // the application's network services (control feedback out, due messages in). Must neither
    // block nor throw.
    virtual void updatePostServices(float /*ms*/) {}

    IAppBase* app() const { return m_app; }

private:
    // The next or previous track of the play cursor into the deck; false, with the reason logged,
    // when none can be loaded. Main thread.
    bool loadFromCursor(int deck, bool next);
    // Pre pass sections.
    void scratchSwitch();
    void tempoMaster();
    void cueListButtons();
    void cueSet();
    void autoLoopAfterLoad();
    void fadeMarkers();
    void endOfTrack();
    void micTalkOver();
    void cuePointCommands();
    void cueButtons();
    void selectFocus();
    void countLoadWindows();
    void beatJumps();
    void cueSearch(float ms);
    void lastFocusAndLoadLoopPlay();
    void loopCommands();
    void loopLockAndSetIn(int d);
    void loopActiveOut(int d);
    void loopSelection(std::array<bool, c_iDecks>& selectedNow);
    void loopMoves();
    void beatMarker();
    void fineTempoAndSyncRelease();
    void playPause(float ms);
    void autoXFade();
    // Post pass sections.
    void syncStartPost();
    void loopSnap();
    void tapTempo(float ms);
    void mixRecorderSwitches();
    void deckMotionAndFloatingCue(float ms);

    bool isLoadingDeck(int d) const { return m_decks.isLoading(d); }
    bool replaying() const;
    bool recording() const;
    bool deckLockRefuses(unsigned deck, bool force);
    void loadNextOrPrev(int channel, bool next, int value);
    void forcedLoadNext(int channel);

    AudioPreferences m_prefs;
    sync::ClockOutput* m_clockOutput = nullptr;
    QV::GP::FileName m_previewFolder;
    bool m_liveMode = false;

    // Per-block state (audio thread, except where another thread reads or writes it).
    float m_tapTime = 0.0f;
    float m_tapTimeout = 0.0f;
    float m_tapHold = 0.0f;
    int m_tapCount = 0;
    bool m_tapReleased = true;
    std::array<bool, c_iDecks> m_syncStartPending{};
    std::array<SyncStartGate, c_iDecks> m_syncStartGate{};
    std::array<float, c_iDecks> m_cueSearchTimer{};
    std::array<bool, c_iDecks> m_cueSearchWasPlaying{};
    std::atomic<int> m_lastFocusedDeck{0};
    std::array<std::atomic<int>, c_iDecks> m_loadNextWindow{};
    std::array<std::atomic<int>, c_iDecks> m_loadPrevWindow{};
    std::array<int, c_iDecks> m_loadLoopPlayPending{};
    int m_autoXFadeState = 0;
    std::array<int, c_iDecks> m_lastTriggeredLoop{-1, -1, -1, -1};
    std::array<std::atomic<bool>, c_iDecks> m_autoLoopPending{};
    std::array<int, c_iDecks> m_loopMoveAccel{};
    std::array<std::atomic<bool>, c_iDecks> m_deckMoving{};
    std::array<std::atomic<float>, c_iDecks> m_deckPlayTime{};

    // Loading.
    std::array<std::atomic<int>, c_iDecks> m_deckLockedWarning{};
    // Main thread: the entry per deck (preview deck last) whose analysis the tick has queued, for
    // its identity only (the deck holds the entry while it is loaded).
    std::array<const ContentEntry*, c_iPreviewDeck + 1> m_analysisAsked{};
    std::array<std::atomic<bool>, c_iDecks> m_retryLoadNext{};
    std::array<std::atomic<int>, c_iDecks> m_bpmEditStep{};

    // The automatic mix.
    std::atomic<int> m_autoDeck{0};
    std::atomic<int> m_autoMixState{1};
    std::atomic<int> m_autoMixFade{0};
    float m_autoMixLevel = 0.0f;

    // Duplication: the source deck of each target, −1 for none.
    std::array<std::atomic<int>, c_iDecks> m_duplicateSource{};
};

} // namespace engine
