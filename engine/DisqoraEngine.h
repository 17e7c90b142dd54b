// The audio engine: the routing pool, the engine controls, the deck set with its mixer, the
// internal master clock and the per-deck load requests of a replayed mix. The application object
// derives from it and supplies the output clock, the deck loading and its own per-block passes.
//
// Threads:
// - Main thread: construction, initEngine, deinitEngine, the configuration setters
//   (setInterpolation, setTimeStretchMode, setDeckCount, enableAudioFX, the external-mixer
//   setters, setMixAutomation) and fetchDeckLoadRequest. The setters take no lock: they write
//   plain fields and control values that the audio thread reads at its next block.
// - Audio thread (or the mix export's thread while the device is muted): putAudio and all it
//   calls, the cross-fade operations. Nothing there allocates, blocks or writes files.
// - Any thread: the clock's tempo and phase (single stores and loads).
#pragma once

#include "controls/ControlManager.h"
#include "engine/EngineControls.h"
#include "engine/deck/MixerDeck.h"
#include "engine/mixer/AudioPipes.h"
#include "engine/sync/MasterClock.h"
#include "foundation/SmartPtr.h"
#include "gp/src/CriticalSection.h"

#include <array>
#include <atomic>
#include <memory>

class ContentEntry;
class IAppBase;

namespace engine
{

class MixAutomation;

// The decks' mixer reads the master beat from the engine's own clock.
class DisqoraEngine : private deck::MasterBeatSource
{
public:
    static constexpr int c_iDecks = 4;
    static constexpr int c_iEffects = 7;
    static constexpr int c_iEffectValues = 4;

    DisqoraEngine();
    virtual ~DisqoraEngine();
    DisqoraEngine(const DisqoraEngine&) = delete;
    DisqoraEngine& operator=(const DisqoraEngine&) = delete;

    // The application's per-block deck logic, before the engine's control pass; empty here.
    virtual void updateEnginePre(float /*ms*/) {}
    // The engine's control pass.
    virtual void updateEngine(float ms);
    // The application's post pass, after the control pass; empty here.
    virtual void updateEnginePost(float /*ms*/) {}
    // True while the application's deck logic makes SET's cue point itself: the control pass
    // then leaves SET alone, so a press that arrives between the two passes waits for the
    // logic's next pass instead of becoming a bare cue point here.
    virtual bool setsCuePoints() const { return false; }
    // Called with "Master Start/Stop" once per control pass.
    virtual void onAudioRunStop(Control* control) = 0;
    // The output clock in ms: the start of the device buffer for the decks' block spans.
    virtual unsigned getOutputPosition(bool withDeviceAdjust) = 0;
    virtual float getOutputBufferAdjust() = 0;
    // Loads an entry into a deck; the replay's load requests reach it through
    // fetchDeckLoadRequest on the main thread.
    virtual bool processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry) = 0;
    virtual bool processUnloadDeck(unsigned deck, bool force) = 0;
    // Advances the internal master clock (or has it follow its master deck) once per block.
    virtual void updateMasterTempo(float ms);

    // Main thread. Picks the block size for the rate when pickBlock (128, 139, 256, 279 frames at
    // 44.1, 48, 88.2, 96 kHz; other rates keep blockFrames), sizes the routing pool and starts
    // the deck set. Always true.
    bool initEngine(unsigned sampleRate, unsigned& blockFrames, bool pickBlock, IAppBase* app);
    bool deinitEngine();

    // Audio thread: renders blockCount engine blocks from block index firstBlock of the current
    // device buffer. inputs: null or the eight line-input sample pointers of the block. The
    // result is that of the deck set's last block (false for no block).
    bool putAudio(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs);

    // The replay's load requests, one slot per play deck. A filled slot drops newer requests.
    void setDeckLoadRequest(int deck, SmartPtr<ContentEntry> entry);
    // Main thread: hands a waiting request to processLoadDeck and empties the slot.
    void fetchDeckLoadRequest(int deck);

    // Main thread: the resampling interpolation of all five decks.
    void setInterpolation(unsigned mode);

    // Main thread: the key-lock mode (0 none, 1 PSOLA, 2 the time-stretch kit, 3 simple PSOLA),
    // which picks the key-lock engine of every deck; mode 0 switches key lock off.
    void setTimeStretchMode(unsigned mode);
    // Main thread: the number of active decks (at most 4) and effects on or off; both have the
    // next pass select the affected effects again with their remembered values.
    void setDeckCount(unsigned count, bool freeUnused);
    void enableAudioFX(bool on);

    // Main thread. External-mixer mode routes each deck to its own output pair; switching it on
    // resets the channel strips, and while it is on the pass holds punch-in and mute off, EQ and
    // balance flat (unless the EQ controls are live) and the volumes full (unless the volume
    // controls are live or the play mode is 1 or 2).
    void setExternalMixer(bool on);
    void setExternalMixerEQControls(bool live);
    void setExternalMixerVolumeControls(bool live);
    void setPlayMode(int mode);
    bool getExternalMixer() const { return m_externalMixer; }

    // Main thread, before audio runs: the store that records and replays mixes (none: neither);
    // the engine registers its recorded controls with it. Not owned.
    void setMixAutomation(MixAutomation* automation);
    MixAutomation* getMixAutomation() const { return m_automate; }

    // The master clock (tempo in "Master Tempo", 40 to 250 BPM) and sync to a master.
    bool getSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force)
    {
        return m_clock.getSync(deck, bpm, phaseDiff, noAuto, force);
    }
    sync::MasterClock::SyncReading readSync(int deck, float& bpm, float& phaseDiff, bool noAuto, bool force)
    {
        return m_clock.readSync(deck, bpm, phaseDiff, noAuto, force);
    }
    void matchTempo(int deck, float bpm) { m_clock.matchTempo(deck, bpm); }
    void setInternalClockTempo(float bpm) { m_clock.setInternalClockTempo(bpm); }
    float getInternalClockTempo() const { return m_clock.getInternalClockTempo(); }
    float getClockPhase() const { return m_clock.getPhase(); }
    void setClockPhase(float beats) { m_clock.setPhase(beats); }

    // Any thread, no lock. The deck is audibly playing: running with a track, heard on the
    // internal mixer (volume up, not cut by the crossfader for decks A and B) unless an outside
    // mixer takes the decks, and not held to a standstill.
    bool isDeckPlaying(int deck);
    // The index of the next (or previous) stored cue point of a deck, skipping points within
    // half a second of a running deck; -1 for none.
    int getNextCuePoint(int deck, bool forward);
    // The focused deck, 0 to 3.
    int getActiveDeck() const { return ctl(DeckFocusSelect)->getValue(0); }
    // A duration as a short text ("12m:34s", "1h:02m", "1d:01h") written into the caller's
    // buffer, which is returned; any thread.
    static const char* getTimeString(int seconds, char* buffer, size_t size);

    // The automatic cross-fade (audio thread): moves "X-Fader" to target over time seconds for
    // a full sweep, cuts at once for 0 to 0.05 s, or cuts after -time seconds when negative.
    void setXFade(float time, int target);
    // Ends a running fade where it is (keep) or on its target.
    void stopXFade(bool keep);
    bool inXFade(int& target) const;

    ControlManager& getControls() { return m_controls; }
    deck::MixerDeck& getDeckSet() { return m_decks; }
    mixer::AudioPipes& getPipes() { return m_pipes; }
    Control* getAutomationControl(EAutomationControl id) const;

    // Tempo and key lock (static mappings shared with the application's deck logic).
    static float tempoRangeOf(int mode);
    // Speed factor of a "Deck Tempo" value with the deck's tempo range, and back (0 to 65,536).
    static double tempoFactor(int fader, double range);
    static int tempoFader(double factor, double range);
    // Key factor of a "Deck Key" value (0.5 to 2), and back.
    static double keyFactor(int key);
    static int keyValue(double factor);

    // Never changed at run time: the bidirectional flag of loops made by "Deck Cue Loop".
    static inline bool s_bDefaultBiCueLoop = false;

protected:
    deck::AudioDeckBase* deckAt(int d) { return m_decks.getDeck(d); }
    Control* ctl(unsigned id) const { return m_controls.getControlByID(id); }
    // Edge-triggered reading: true when the engine's change bit was set; clears it.
    static bool consume(Control* control, unsigned channel = 0)
    {
        return control->testAndClearDirty(channel, Control::eDirtyEngine);
    }
    // Stores the value and holds it there: the other consumers see it, the engine does not act.
    static void hold(Control* control, unsigned channel, int value);

    // Set on the main thread, read by the audio thread's control pass.
    std::atomic<int> m_timeStretchMode{0};
    bool m_externalMixer = false;
    bool m_extEQControls = false;
    bool m_extVolumeControls = false;
    bool m_lockVolume = false;
    bool m_lockEQ = false;
    float m_repositionWait = 0.0f;
    bool m_replaying = false;
    int m_interpolation = 2;
    mixer::AudioPipes m_pipes;
    ControlManager m_controls;
    deck::MixerDeck m_decks;
    sync::MasterClock m_clock;
    // Written on the main thread (and by the automatic mix on the audio thread), read anywhere.
    std::atomic<int> m_playMode{0};
    bool m_xfadeActive = false;
    float m_xfadeValue = 0.0f;
    float m_xfadeTarget = 0.0f;
    float m_xfadeTime = 0.0f;
    std::array<float, c_iDecks> m_skipForward{};
    std::array<float, c_iDecks> m_skipBackward{};
    std::array<float, c_iDecks> m_tempoRepeat{};
    std::array<float, c_iDecks> m_autoGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, c_iDecks> m_bendHold{};
    // The application's preferences "Transport.Synchronize.FadeMarkers" and "Transport.Pitch.Fine",
    // set on the main thread, read by the per-block pass.
    std::atomic<bool> m_fadeMarkers{false};
    std::array<int, c_iDecks> m_fineTempoApplied{};
    std::atomic<float> m_fineTempoScale{8.0f};
    MixAutomation* m_automate = nullptr;
    // The application the engine serves; set by initEngine.
    IAppBase* m_app = nullptr;
    std::array<std::unique_ptr<Control>, 8> m_automationControls;
    std::array<int, c_iDecks> m_lastReplayPos{-1, -1, -1, -1};
    int m_masterFxKnobs[c_iEffects][c_iEffectValues] = {};
    int m_masterFxButtons[c_iEffects][c_iEffectValues] = {};
    int m_deckFxKnobs[c_iDecks][c_iEffects][c_iEffectValues] = {};
    int m_deckFxButtons[c_iDecks][c_iEffects][c_iEffectValues] = {};
    QV::GP::CriticalSection m_deckLoadLock;
    std::array<SmartPtr<ContentEntry>, c_iDecks + 1> m_deckLoadRequest;
    // Whether a deck's request is set: read without the lock, changed with the request under it.
    std::array<std::atomic<bool>, c_iDecks + 1> m_deckLoadPosted{};

private:
    float getMasterBeatTempo() const override { return m_clock.getInternalClockTempo(); }
    float getMasterBeatPhase() const override { return m_clock.getPhase(); }

    void applyTempoRange();
    void applyTempoUpDown();
    void tempoStep(int d, int value);
    void applyTempoAndKey();
    void applyTempoBend(float ms);
    void applyPitchBend();

    void stepXFade(float ms);
    void applyMasterOutputs();
    void applyCrossfaderAndModel();
    void applyGain();
    void applyChannelStrips();
    void applyFilters();
    void applyDeckRouting();
    void fillEffectMemories();
    void applyEffects();
    void writeEffectMonitors();
    void markEffectSelections(unsigned decks);
    void applyPhonoFilter();
    void applyPlayAndSeek();
    void applySkip(Control* skip, std::array<float, c_iDecks>& accumulator, bool forward);
    void applyCueCommands();
    void applyBeatLoop();
    void applyScratch();
    void applyWind();

    void showReplayedState();
    void restoreAfterReplay();
    void requestReplayLoad(int d);
    bool repositionWait(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs,
                        float total);
    void applyReplayedDeck(int d);
    void recordDeckState(int d);
    bool renderAutomated(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs,
                         float ms);

    void renderPlain(mixer::AudioPipes& pipes, unsigned firstBlock, unsigned blockCount, float** inputs,
                     float ms, bool& result);
};

} // namespace engine
