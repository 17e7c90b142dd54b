// One deck: plays one track (or one Internet radio stream) from its decoded-audio cache at any
// tempo, with key lock, scratch, reverse, phono emphasis, cue triggers and loops.
//
// Threads (see AudioDeckBase): putAudio and the engine's setters on the audio thread, which takes
// none of the deck's locks and never waits, allocates or touches a file; fetchData on the refresh
// thread under the data lock; load, unload, streamURL and isStreamReady on the load or main
// thread under the load, state and data locks (always in that order). m_loaded keeps the rendering
// away from a half-prepared deck, and the render guard (m_putCount) keeps a closing reader alive
// until no rendering uses it. The deck's tempo (m_tempo) is written off the audio thread only (the
// setters, tapping, load and unload), each writer under m_tempoEdit for its whole step; every reader
// works the tempo in force out of it and the detector's estimate without a lock and without
// writing anything back.
#pragma once

#include "analysis/BeatDetector.h"
#include "analysis/BeatTapIn.h"
#include "analysis/OnsetTempo.h"
#include "dsp/src/AudioWave.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/deck/CueSlots.h"
#include "engine/deck/PhonoFilter.h"
#include "engine/deck/ScratchModul.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioStream;
class CPitchMarksIf;
class CPSOLAAnalysisIf;
class CPSOLASynthesisIf;

namespace plat::stretch
{
class TimeStretcher;
}

namespace engine::deck
{

class AudioDeck : public AudioDeckBase
{
public:
    // Makes the reader of an Internet radio stream that may record into the given file; installed
    // by the library that owns the radio reader. Without one, streamURL fails with a log line.
    using RadioStreamMaker = std::unique_ptr<AudioStream> (*)(const QV::GP::FileName& recordFile);
    static inline std::atomic<RadioStreamMaker> s_makeRadioStream{nullptr};

    // Decoder blocks longer than this are refused at load (the deck's decode buffers grow to the
    // reader's block size up to here).
    static constexpr int c_maxDecodeBlock = 65536;

    AudioDeck();
    ~AudioDeck() override;
    AudioDeck(const AudioDeck&) = delete;
    AudioDeck& operator=(const AudioDeck&) = delete;

    void init(float outputRate, StreamBuffer* buffer) override;
    void deinit() override;
    unsigned getInvalidMask() override;
    void validate(unsigned bits) override;
    void setStreamBufferRatio(float ratio) override;
    const char* getTitle() override;
    bool load(const char* path, const TrackID* trackId) override;
    bool streamURL(const char* url, const QV::GP::FileName& recordFile) override;
    // Never waits for a load that is opening its track on another thread (a slow disk, a network
    // folder, a file that never answers): that load is given up instead, and leaves the deck
    // empty once its reader returns.
    void unload() override;
    // After a load that answered false: true when an unload gave it up, rather than its file
    // refusing it. Read on the thread that loaded.
    bool loadAbandoned() const { return m_loadAbandoned.load(); }
    bool streamComplete() override;
    // Main thread: a stream buffer ring of `frames` frames (see StreamBuffer) and the read-ahead
    // ratio, on a playing deck as well. The rendering is counted out as for an unload, so the
    // deck plays silence from the block under way until the read-ahead fills the new ring; the
    // track, the play position and direction stay. False, with the old ring kept, when the memory
    // cannot be had.
    bool resizeStreamBuffer(unsigned frames, float ratio);

    void setTimePos(float seconds) override;
    float getTimePos() override;
    float getTimeLeft() override;
    float getTimeTotal() override;
    int getNumSamples() override;
    double getPlayPosition(bool interpolate, unsigned now, bool withoutLeadIn) override;
    void setPlayPosition(double ms) override;
    float getCacheStatus(double& startMs) override;
    void setLeadInTimeRemain(float seconds) override { m_leadIn = 1000.0f * seconds; }
    float getLeadInTimeRemain() override { return 0.001f * m_leadIn; }

    bool fetchCuePointsInvalidate() override;
    int getCuePointOfType(unsigned type) override;
    double getCuePointPos(int index) override { return m_cuePoints[index].pos(); }
    void setCuePointPos(int index, double ms) override;
    CuePoint getCuePoint(int index) override;
    void setCuePoint(int index, const CuePoint& point) override;
    int addCuePoint(const CuePoint& point) override;
    void deleteCuePoint(int index) override;
    void setActiveCuePoint(const CuePoint& point) override;
    CuePoint getActiveCuePoint() override;
    void setCuePointCurrentPos() override;
    int getNextCuePoint(double ms) override;
    int getPrevCuePoint(double ms) override;
    int getNearestCuePoint(double ms, float maxDistance) override;
    int getCurrentBeatMarker(double ms) override;
    void jumpCuePoint(double offset) override;
    void jumpCuePoint(int index, double offset) override;
    int getCuePoints() override;
    bool fetchCueTrigger(int index, double* offset) override;
    bool fetchCueLoopJump() override;
    float getAutoGain() override;
    CueLoop getCueLoop(int index) override;
    void setCueLoop(int index, const CueLoop& loop) override;
    int addCueLoop(const CueLoop& loop) override;
    void deleteCueLoop(int index) override;
    void setActiveCueLoop(const CueLoop& loop) override;
    CueLoop getActiveCueLoop() override;
    int getNextCueLoop(double ms) override;
    int getPrevCueLoop(double ms) override;
    int getCueLoopRepeatCount() override { return m_cueLoopRepeatCount; }
    void selectActiveCueLoop(int index) override;
    void setCueLoopActive(bool on) override { m_cueLoopActive = on; }
    bool isCueLoopActive() override { return m_cueLoopActive; }
    bool isCueLoopActiveRunning() override;
    bool fetchCueLoopTrigger(int& index) override;
    bool fetchCueLoopRepeatOut() override;
    int getCueLoops() override;
    bool copyCueTables(CuePoint* points, CueLoop* loops) override;

    void setPitchUpDown(float range) override { m_pitchRange = range; }
    float getPitchUpDown() override { return m_pitchRange; }
    void setPitch(float ratio) override { m_pitch = ratio; }
    void setPitchBend(float bend) override;
    void setPitchPhaseAdjust(float offset) override { m_pitchPhaseAdjust = offset; }
    float getPitch() override { return m_pitch; }
    void setAvgScratchPitch(bool on, float pitch) override;
    float getAvgScratchPitch() override { return m_avgScratchPitch; }
    bool setTempoBPM(float bpm) override;
    float getCurrentPitch() override { return m_currentPitch; }
    float getCurrentBPM() override;
    float getCurrentTempo() override;
    void setBPM(float bpm, float quality, bool force) override;
    void nudgeBPM(float delta, float quality, bool force) override;
    void scaleBPM(float factor, float quality, bool force) override;
    void restoreOriginalBPM() override;
    void adoptAnalysedBPM() override;
    bool getForceBPM() override { return m_forceBpm; }
    void resetForceBPM() override { m_forceBpm = false; }
    void setBPMLimit(int mode, float limitBpm) override;
    float getBPMLimit() override { return static_cast<BPMLimit>(m_bpmLimit).bpm; }
    int getBPMLimitMode() override { return static_cast<BPMLimit>(m_bpmLimit).mode; }
    void roundBPM() override;
    float getBPM() override;
    float getBPMQuality() override { return adoptedTempo().quality; }
    void enableBPMDetector(bool on) override { m_bpmDetectorOn = on; }
    float getAnalyseBPM() override;
    float getAnalyseBPMQuality() override;
    void setOriginalBPM(float bpm, float quality) override;
    float getOriginalBPM() override { return m_originalBpm; }
    float getOriginalBPMQuality() override { return m_originalBpmQuality; }
    int getBitRate() override;
    bool fetchDRMProtectionError() override;
    double getBeatEvent() override;
    bool fetchBeatFlash() override;
    void setReverse(bool on) override { m_playReverse = on; }
    void setWindSpeed(float speed) override { m_windSpeed = speed; }
    void resetBeatTap() override;
    int onBeatTap(float& deviation) override;
    int fetchBeatTapCounted() override;
    // onBeatTap with the tap's time in ms given by the caller's own clock.
    int onBeatTapAt(unsigned nowMs, float& deviation);
    void setScratchMode(int mode) override;
    void scratchMove(int offset) override;
    void setPhonoFilter(bool on) override { m_phonoOn = on; }
    void enableTimeStretch(bool on) override { m_timeStretch = on; }
    void setTimeStretchPSOLA(bool psola, bool simple) override;
    bool getTimeStretchPSOLA() override { return m_usePSOLA; }
    bool getTimeStretchPSOLASimple() override { return m_psolaSimple; }
    void setTimeStretchFactor(float factor) override;
    float getTimeStretchFactor(bool withTempoBend) override;
    void setTempoBend(float bend) override { m_tempoBend = bend; }
    float getCurrentKey() override { return m_pitch * m_avgScratchPitch; }
    void markUpdateStart(unsigned nowMs) override;
    void markUpdateEnd(float durationMs) override;
    double getNextBeatEvent(double ms) override;
    double getPrevBeatEvent(double ms) override;
    double getNearestBeatEvent(double ms, float maxDistance) override;
    bool readBeatPhase(float& phase) override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool isSyncable() override;
    bool isFinished() const override { return m_finished; }
    bool isLoaded() const override { return m_loaded.load(); }
    bool beginTrackRead() override;
    void endTrackRead() override { unlockAudioPut(); }
    bool isStreamReady() override;
    bool putAudio(AudioWave* left, AudioWave* right) override;
    void fetchData(unsigned elapsedMs) override;
    int convertPlayPosToSample(double ms) override;
    double convertSampleToPlayPos(int sample) override;

    // Plays the whole file through this deck at full speed on the calling thread (the deck must
    // not be rendered elsewhere meanwhile). See AudioDeckAnalysis.cpp for the results.
    bool analyseFile(const QV::GP::FileName& file, ProgressFileProcessor* progress,
                     QV::GP::ResizableArray<char>& stripe, TrackID& trackId, float& bpm, float& bpmQuality,
                     int& playTime, float& perceivedDb, float& peakDb, int& bitRate, const std::atomic<bool>* cancel) override;

    bool loadStripeData(const TrackID* id) override;
    QV::GP::ResizableArray<char>& getStripeData() override { return m_stripeData; }
    void calculateStripeGraphic(int seconds, unsigned points, int first, signed char* peak, signed char* average,
                                int count) override;
    bool wantStripeUpdate() override;
    void setPreviewZoomFactor(unsigned zoom) override { m_previewZoomFactor = zoom; }
    unsigned getPreviewZoomFactor() override { return m_previewZoomFactor; }
    float getSamplePreviewScale() override;
    float getSamplePreview(int band, double timeMs, signed char* out, unsigned count) override;
    void setSamplePreviewMode(bool fullBand) override;

    // The render guard: putAudio counts itself in for the whole block.
    void lockAudioPut() { m_putCount.fetch_add(1); }
    void unlockAudioPut();
    // Returns once no rendering is in progress (the count is 0, not merely one signal seen).
    void waitLockAudioPut();

    // Not on the audio thread: logs what the deck's beat detector and key lock met on the audio
    // thread since the last report (dropped beat events, broken key-lock contracts, blocks the
    // key-lock engine delivered short), and answers how many such faults there were.
    uint32_t reportAudioThreadFaults();

    // Any thread: whether the tempo is locked, that is known well enough that the detector's
    // estimate never replaces it (a quality of 0.5 or more) and anchored by a beat marker. A
    // locked deck's beats, its beat flash, its BPM limit and its tap restore follow the grid, and
    // the read-ahead does not feed the detector.
    bool isTempoLocked();

private:
    // Counts a read of the loaded track outside putAudio in as a block, so that an unload waits
    // for it; loaded() is false while no track is (or a load is under way), and nothing of the
    // track may be read then.
    class PutHold
    {
    public:
        explicit PutHold(AudioDeck& deck) : m_deck(deck) { m_deck.lockAudioPut(); }
        ~PutHold() { m_deck.unlockAudioPut(); }
        PutHold(const PutHold&) = delete;
        PutHold& operator=(const PutHold&) = delete;
        bool loaded() const { return m_deck.m_loaded.load() && m_deck.m_stream; }

    private:
        AudioDeck& m_deck;
    };

    // convertPlayPosToSample and convertSampleToPlayPos for the callers that have the track
    // counted in (the rendering, a PutHold).
    int sampleOf(double ms) const;
    double playPosOf(int sample) const;
    bool readLoadedBeatPhase(float& phase);
    double nextBeatEvent(double ms);
    double prevBeatEvent(double ms);
    // Hands the detector's tempo estimate to the readers of other threads; under the data lock,
    // after every change of the detector.
    void publishDetectedTempo();
    // A tempo and its quality as one value. Aligned as a word: every compiler then moves it in one
    // instruction.
    struct alignas(8) Tempo
    {
        float bpm = 0.0f;
        float quality = 0.0f;
    };
    // Any thread: the deck's tempo, or the detector's estimate (at half its quality) where that is
    // at least as good.
    Tempo adoptedTempo() const;
    // Any thread: the adopted tempo pulled toward the BPM limit; not clamped.
    float tempoInForce() const;
    // The writes of the tempo and the limit; the caller holds m_tempoEdit.
    void storeTempo(float bpm, float quality, bool force);
    void storeBPMLimit(int mode, float limitBpm);

    // Marks one edit of the cue tables for the copies taken on other threads: while it runs the
    // editor count is above 0, and the version moves on when it starts and when it ends. The
    // tables have two editors (the audio thread and the forms), so the count, not the version's
    // parity, tells whether an edit is running.
    class CueTableEdit
    {
    public:
        explicit CueTableEdit(AudioDeck& deck);
        ~CueTableEdit();
        CueTableEdit(const CueTableEdit&) = delete;
        CueTableEdit& operator=(const CueTableEdit&) = delete;

    private:
        AudioDeck& m_deck;
    };

    // Runs read until it ran while no edit of the cue tables did; true then. The audio thread
    // tries a few times without yielding, any other thread up to 1000 times, yielding between.
    // False when the editors never paused: read's last run may then mix two edits' fields.
    template <class Read> bool readCueTables(Read read) const;

    std::unique_ptr<AudioStream> makeReader(const char* path);
    void clearCueFlags();
    void freeStripeData();
    // Under the load lock: opens the track in its reader and sets the deck up for it, all but the
    // last step (m_loaded); false when the file cannot be played or the load was given up.
    bool openTrack(const char* path, const TrackID* trackId);
    // Under the load lock: empties the deck.
    void unloadTrack();
    // Under the load lock: closes what a given-up load opened, keeping the deck empty; the cue
    // points stay, as they may be the next track's already.
    void dropOpenedTrack();
    // The read-ahead's part of the file analysis: the peak and the end of what a block decoded.
    void measureDecoded(int block, size_t frames, bool feedsDetector);
    // The file analysis's tempo from the beat detector's onsets, at the stream's sample rate.
    void recognizeTempo(double rate, float& bpm, float& bpmQuality) const;
    void resetCuesAndLoops();
    // The resampler and phono state belong to the rendering, which keeps using them for its
    // fade-out while a load runs: a load asks for the reset, and the next block does it.
    void resetResampling();
    void requestResamplingReset() { m_resamplingResetDue.store(true, std::memory_order_release); }
    bool useBeatGrid();
    int beatGridReference(double t);
    double beatLength();
    bool detectedBeat(bool next, uint32_t& sample);
    void updateCueTriggers(unsigned v);
    void updateCueLoop(unsigned v, bool movingBackwards);
    void fadeOut(AudioWave* left, AudioWave* right, unsigned n);
    void captureTransition(bool oldKeyLock, float* pL, float* pR);
    unsigned fetchKeyLocked(unsigned need, unsigned n, float* pL, float* pR, bool kitWasReset, unsigned& delivered,
                            float& ratio);
    void applyOutputGain(AudioWave* left, AudioWave* right, unsigned n, float target);

    bool m_initialised = false;
    float m_outputRate = 44100.0f;
    std::unique_ptr<AudioStream> m_stream;
    bool m_drmError = false;
    StreamBuffer* m_streamBuffer = nullptr;
    AudioWave m_workLeft, m_workRight;
    AudioWave m_fadeLeft, m_fadeRight;
    bool m_fading = false;
    int m_fadeIndex = 0;
    float m_outputGain = 0.0f;
    std::vector<float> m_decodeLeft, m_decodeRight;
    BeatTapIn m_tapIn;
    int m_tapResult = 0;
    Relaxed<bool> m_playReverse{false};
    Relaxed<float> m_pitch{1.0f};
    Relaxed<float> m_pitchPhaseAdjust{0.0f};
    float m_pitchBend = 0.0f;
    float m_pitchBendSum = 0.0f;
    Relaxed<float> m_currentPitch{0.0f};
    int m_workFill = 0;
    Relaxed<float> m_pendingTimePos{-1.0f};
    float m_tempoBend = 1.0f;
    std::atomic<bool> m_loaded{false};
    // Set while the stream buffer's ring is replaced: the rendering then plays silence, as
    // without a track, and the ring is swapped once no block uses it.
    std::atomic<bool> m_ringChange{false};
    Relaxed<bool> m_finished{true};
    Relaxed<bool> m_running{false};
    Relaxed<bool> m_streaming{false};
    Relaxed<bool> m_streamPrepared{false};
    CueLoopSlot m_activeCueLoop;
    CueLoopSlot m_cueLoops[10];
    CuePointSlot m_activeCuePoint;
    CuePointSlot m_cuePoints[10];
    std::atomic<uint32_t> m_cueTableVersion{0};
    std::atomic<int> m_cueTableEditors{0};
    Relaxed<bool> m_cueLoopActive{false};
    std::atomic<bool> m_cuePointsChanged{true};
    std::atomic<bool> m_cueLoopJumped{false};
    Relaxed<int> m_cueLoopRepeatCount{0};
    std::atomic<bool> m_cueLoopRepeatOut{false};
    uint32_t m_lastBeatSample = 0;
    unsigned m_markStartTime = 0;
    unsigned m_markStartSample = 0;
    unsigned m_markEndTime = 0;
    Relaxed<unsigned> m_spanStartSample{0}, m_spanStartTime{0}, m_spanEndSample{0}, m_spanEndTime{0};
    // Belongs to the read-ahead: used under the data lock only.
    BeatDetector m_beatDetector;
    // The detector's best estimate as the other threads read it.
    Relaxed<Tempo> m_detectedTempo;
    // The whole-file analysis's onset strength, for the tempo's metrical level.
    OnsetTempo m_onsetTempo;
    QV::GP::HEvent m_putDone;
    std::atomic<int> m_putCount{0};
    QV::GP::CriticalSection m_dataLock, m_stateLock, m_loadLock;
    // Whether a load is opening its track (from after its unload of the previous track to its
    // end), and whether an unload gave it up meanwhile. Guarded by m_loadWatch, which is held for
    // these flags only, never over a file's operation; the load reads m_loadAbandoned between its
    // steps without it.
    std::mutex m_loadWatch;
    bool m_loadOpening = false;
    std::atomic<bool> m_loadAbandoned{false};
    bool m_bpmDetectorOn = true;
    // What the file analysis learns of the track from its own decode, kept by the read-ahead while
    // on (the analysis runs the read-ahead on its own thread): the peak of the samples decoded so
    // far, which the beat detector takes for full scale, and the end of the audio that decodes
    // (a cut or damaged file gives less than its header says).
    struct DecodeMeasure
    {
        bool on = false;
        float peak = 0.0f;
        int64_t end = 0;      // frames: the end of the furthest block decoded
        bool stopped = false; // a block within the header's length gave no audio
    };
    DecodeMeasure m_decodeMeasure;
    // The tempo set on the deck, with its quality: from the collection at load, by the user, by
    // tapping. Written off the audio thread only; a read never writes it back.
    Relaxed<Tempo> m_tempo;
    // Held by each step that writes the tempo, the limit, the tempo from the load or the tapping's
    // saved tempo, from its reads to its last write: the main thread's edits and the load
    // thread's load never interleave. Never taken by the audio thread; innermost of the deck's
    // locks.
    std::mutex m_tempoEdit;
    // The limit the audio thread's tempo reads follow, with its mode as one value: a load or unload
    // clears it on the load thread and the forms set it, while the audio thread applies it.
    // Aligned as a word: every compiler then moves it in one instruction.
    struct alignas(8) BPMLimit
    {
        float bpm = 0.0f;
        int mode = 0;
    };
    Relaxed<BPMLimit> m_bpmLimit;
    Relaxed<float> m_tapSavedBpm{0.0f}, m_tapSavedQuality{-1.0f};
    Relaxed<float> m_originalBpm{0.0f}, m_originalBpmQuality{0.0f};
    Relaxed<bool> m_forceBpm{false};
    ScratchModul m_scratch;
    float m_scratchValue = 0.0f;
    Relaxed<float> m_windSpeed{0.0f};
    bool m_phonoOn = false;
    PhonoFilter m_phono;
    AudioWave::ScaleFreqData m_resampleLeft, m_resampleRight;
    std::atomic<bool> m_resamplingResetDue{false};
    int m_scratchMode = 0;
    float m_pitchRange = 0.35f;
    Relaxed<double> m_pendingPlayPos{0.0};
    Relaxed<float> m_posOffset{0.0f};
    Relaxed<float> m_leadIn{0.0f};
    bool m_reposition = false;
    int m_repositionHold = 0;
    bool m_bufferReverse = false;
    Relaxed<float> m_stretchFactor{1.0f};
    bool m_timeStretch = false;
    bool m_timeStretchWasOn = false;
    bool m_usePSOLA = true;
    int m_psolaAhead = 0;
    CPSOLAAnalysisIf* m_psolaAnalysis = nullptr;
    CPitchMarksIf* m_pitchMarks = nullptr;
    CPSOLASynthesisIf* m_psolaSynthesis = nullptr;
    bool m_psolaSimple = false;
    std::unique_ptr<plat::stretch::TimeStretcher> m_kit;
    float m_kitFactor = 1.0f;
    // The key-lock engine's short blocks the last report had counted; reporting thread only.
    unsigned m_kitShortfallsReported = 0;
    float m_stretchCorrection = 1.0f;
    bool m_avgScratch = false;
    Relaxed<float> m_avgScratchPitch{1.0f};
    // One pair (positive, negative peak) per 1,024 frames at 44,100 Hz; user-interface thread.
    QV::GP::ResizableArray<char> m_stripeData;
    std::mutex m_stripeLock; // the stripe between the load thread and the user-interface thread
    float m_stripeAvailable = 0.0f;
    unsigned m_previewZoomFactor = 2;
};

} // namespace engine::deck
