// The interface through which the deck set, the engine, the application's per-block logic and the
// forms reach a deck, with the cue point and loop records. AudioDeck is the only implementation.
//
// Threads: the audio thread renders (putAudio) and calls the setters of the engine's per-block
// pass; the deck set's refresh thread runs fetchData; its load thread runs load and isStreamReady;
// the user-interface thread reads positions, times, tempo, beats and cue points. Setters and
// getters are single stores and loads, taken without a lock.
#pragma once

#include "engine/deck/Relaxed.h"
#include "gp/src/ResizableArray.h"

#include <atomic>
#include <cstdint>

class AudioWave;
class TrackID;

namespace QV::GP
{
class FileName;
}

namespace engine::deck
{

class StreamBuffer;

class AudioDeckBase
{
public:
    // A cue point: position in ms from the track's start, negative when the slot is empty.
    struct CuePoint
    {
        CuePoint() { reset(); }
        void reset();
        // Copies at most 15 characters.
        void setLabel(const char* text);
        const char* getLabel() const { return m_label; }
        // Positions within 0.5 ms; label, type and flags are not compared.
        bool equals(const CuePoint& other) const;

        char m_label[16];
        uint32_t m_type;
        double m_pos;
        bool m_triggered; // playback reached the point (read and cleared by fetchCueTrigger)
        bool m_armed;     // the point may trigger when reached
    };

    // A loop between two positions in ms; −1 when the slot is empty.
    struct CueLoop
    {
        CueLoop() { reset(); }
        void reset();
        // Both starts and both ends exactly equal.
        bool equals(const CueLoop& other) const;
        // Not empty and t within start − 3 ms .. end + 3 ms.
        bool isInside(double t) const;

        double m_start;
        double m_end;
        int32_t m_repeatLimit; // jumps back before the track runs on; −1 endless
        bool m_bidirectional;  // follows the actual direction of motion, not the reverse switch
    };

    // The progress of a whole-file analysis (analyseFile), told on the analysing thread.
    class ProgressFileProcessor
    {
    public:
        virtual bool onNewFile(const QV::GP::FileName& file, int index, int count) = 0;
        // percent 0 to 100; true asks the analysis to stop.
        virtual bool onFilePercentage(float percent) = 0;
        virtual ~ProgressFileProcessor() = default;
    };

    // The high-quality key-lock engines may be used (set by the engine's initialisation).
    static inline std::atomic<bool> s_bTimeStretchHQEnable{true};
    // Jumps of the play position are smoothed by a 96-sample crossfade.
    static inline std::atomic<bool> s_bSmoothTransitions{true};

    virtual ~AudioDeckBase() = default;

    virtual void init(float outputRate, StreamBuffer* buffer) = 0;
    virtual void deinit() = 0;
    virtual void preLoading() { m_preLoading = true; }
    virtual unsigned getInvalidMask() = 0;
    virtual void validate(unsigned bits) = 0;
    virtual void setStreamBufferRatio(float ratio) { m_streamBufferRatio = ratio; }
    virtual const char* getTitle() = 0;
    virtual bool load(const char* path, const TrackID* trackId) = 0;
    virtual bool streamURL(const char* url, const QV::GP::FileName& recordFile) = 0;
    virtual void unload() = 0;
    virtual bool streamComplete() = 0;

    virtual void setTimePos(float seconds) = 0;
    virtual float getTimePos() = 0;
    virtual float getTimeLeft() = 0;
    virtual float getTimeTotal() = 0;
    virtual int getNumSamples() = 0;
    virtual double getPlayPosition(bool interpolate, unsigned now, bool withoutLeadIn) = 0;
    virtual void setPlayPosition(double ms) = 0;
    virtual float getCacheStatus(double& startMs) = 0;
    virtual void setLeadInTimeRemain(float seconds) {}
    virtual float getLeadInTimeRemain() { return 0.0f; }

    virtual bool fetchCuePointsInvalidate() { return false; }
    // Cue points and loops are handed out as copies: the tables change under any reader.
    virtual int getCuePointOfType(unsigned type) = 0;
    virtual double getCuePointPos(int index) = 0;
    virtual void setCuePointPos(int index, double ms) = 0;
    virtual CuePoint getCuePoint(int index) = 0;
    virtual void setCuePoint(int index, const CuePoint& point) = 0;
    virtual int addCuePoint(const CuePoint& point) = 0;
    virtual void deleteCuePoint(int index) = 0;
    virtual void setActiveCuePoint(const CuePoint& point) = 0;
    virtual CuePoint getActiveCuePoint() = 0;
    virtual void setCuePointCurrentPos() = 0;
    virtual int getNextCuePoint(double ms) = 0;
    virtual int getPrevCuePoint(double ms) = 0;
    virtual int getNearestCuePoint(double ms, float maxDistance) = 0;
    virtual int getCurrentBeatMarker(double ms) = 0;
    virtual void jumpCuePoint(double offset) = 0;
    virtual void jumpCuePoint(int index, double offset) = 0;
    virtual int getCuePoints() = 0;
    virtual bool fetchCueTrigger(int index, double* offset) = 0;
    virtual bool fetchCueLoopJump() { return false; }
    virtual float getAutoGain() = 0;
    virtual CueLoop getCueLoop(int index) = 0;
    virtual void setCueLoop(int index, const CueLoop& loop) = 0;
    virtual int addCueLoop(const CueLoop& loop) = 0;
    virtual void deleteCueLoop(int index) = 0;
    virtual void setActiveCueLoop(const CueLoop& loop) = 0;
    virtual CueLoop getActiveCueLoop() = 0;
    virtual int getNextCueLoop(double ms) = 0;
    virtual int getPrevCueLoop(double ms) = 0;
    virtual int getCueLoopRepeatCount() = 0;
    virtual void selectActiveCueLoop(int index) = 0;
    virtual void setCueLoopActive(bool on) = 0;
    virtual bool isCueLoopActive() = 0;
    virtual bool isCueLoopActiveRunning() = 0;
    virtual bool fetchCueLoopTrigger(int& index) = 0;
    virtual bool fetchCueLoopRepeatOut() = 0;
    virtual int getCueLoops() = 0;
    // Any thread but the ones that edit the tables: a copy of both ten-entry tables as they stood
    // between two edits. False, with the copies undefined, when the editors never paused long
    // enough. This plain copy serves a deck whose tables are edited on the copying thread only.
    virtual bool copyCueTables(CuePoint* points, CueLoop* loops)
    {
        for (int i = 0; i < 10; ++i)
        {
            points[i] = getCuePoint(i);
            loops[i] = getCueLoop(i);
        }
        return true;
    }

    virtual void setPitchUpDown(float range) = 0;
    virtual float getPitchUpDown() = 0;
    virtual void setPitch(float ratio) = 0;
    virtual void setPitchBend(float bend) = 0;
    virtual void setPitchPhaseAdjust(float offset) = 0;
    virtual float getPitch() = 0;
    virtual void setAvgScratchPitch(bool on, float pitch) {}
    virtual float getAvgScratchPitch() { return 1.0f; }
    virtual bool setTempoBPM(float bpm) = 0;
    virtual float getCurrentPitch() = 0;
    virtual float getCurrentBPM() = 0;
    virtual float getCurrentTempo() = 0;
    virtual void setBPM(float bpm, float quality, bool force) = 0;
    // Edits of the tempo the deck gives (getBPM), or of the one it got at load or from its
    // detector, each one step against a load on the load thread: a load never comes between the
    // tempo read and the one set, so an edit never carries one track's tempo onto the next.
    virtual void nudgeBPM(float delta, float quality, bool force) = 0;
    virtual void scaleBPM(float factor, float quality, bool force) = 0;
    virtual void restoreOriginalBPM() = 0;
    virtual void adoptAnalysedBPM() = 0;
    virtual bool getForceBPM() = 0;
    virtual void resetForceBPM() = 0;
    virtual void setBPMLimit(int mode, float limitBpm) = 0;
    virtual float getBPMLimit() = 0;
    virtual int getBPMLimitMode() = 0;
    virtual void roundBPM() = 0;
    virtual float getBPM() = 0;
    virtual float getBPMQuality() = 0;
    virtual bool isBPMQualityOK() { return isLoaded() && getBPMQuality() > 0.03f; }
    virtual void enableBPMDetector(bool on) = 0;
    virtual float getAnalyseBPM() = 0;
    virtual float getAnalyseBPMQuality() = 0;
    virtual void setOriginalBPM(float bpm, float quality) = 0;
    virtual float getOriginalBPM() = 0;
    virtual float getOriginalBPMQuality() = 0;
    virtual int getBitRate() = 0;
    virtual bool fetchDRMProtectionError() = 0;
    virtual double getBeatEvent() = 0;
    virtual bool fetchBeatFlash() = 0;
    virtual void setReverse(bool on) = 0;
    virtual void setWindSpeed(float speed) = 0;
    virtual void resetBeatTap() = 0;
    virtual int onBeatTap(float& deviation) = 0;
    virtual int fetchBeatTapCounted() = 0;
    virtual void setScratchMode(int mode) = 0;
    virtual void scratchMove(int offset) = 0;
    virtual void setPhonoFilter(bool on) = 0;
    virtual void enableTimeStretch(bool on) = 0;
    virtual void setTimeStretchPSOLA(bool psola, bool simple) = 0;
    virtual bool getTimeStretchPSOLA() = 0;
    virtual bool getTimeStretchPSOLASimple() = 0;
    virtual void setTimeStretchFactor(float factor) = 0;
    virtual float getTimeStretchFactor(bool withTempoBend) = 0;
    virtual void setTempoBend(float bend) = 0;
    virtual float getCurrentKey() = 0;
    virtual void markUpdateStart(unsigned nowMs) = 0;
    virtual void markUpdateEnd(float durationMs) = 0;
    virtual double getNextBeatEvent(double ms) = 0;
    virtual double getPrevBeatEvent(double ms) = 0;
    virtual double getNearestBeatEvent(double ms, float maxDistance) = 0;
    // The position within the beat, in beats from -0.5 to 0.5 (0 on the beat). False, with 0,
    // when the beat cannot be read at this moment: the deck's analysis is busy with its read-ahead.
    virtual bool readBeatPhase(float& phase) = 0;
    // The phase as readBeatPhase reads it; 0 when it cannot be read.
    float getBeatPhase()
    {
        float phase = 0.0f;
        readBeatPhase(phase);
        return phase;
    }
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isSyncable() = 0;
    virtual bool isFinished() const = 0;
    virtual bool isLoaded() const = 0;
    // Counts a pass over the loaded track in as a block is counted, so that an unload or a load
    // waits for it to end (the reader never waits). True when a track is loaded; the pass may then
    // read the track until endTrackRead. False when none is (or a load is under way): nothing was
    // counted and nothing of the track may be read. Any thread, the audio thread included.
    virtual bool beginTrackRead() = 0;
    virtual void endTrackRead() = 0;
    virtual bool isStreamReady() = 0;
    virtual bool putAudio(AudioWave* left, AudioWave* right) = 0;
    virtual void fetchData(unsigned elapsedMs) = 0;
    virtual int convertPlayPosToSample(double ms) = 0;
    virtual double convertSampleToPlayPos(int sample) = 0;

    // Whole-file analysis for the collection, on a deck of its own that never reaches the mixer
    // (the analyser's thread only). progress and cancel may be null.
    virtual bool analyseFile(const QV::GP::FileName& file, ProgressFileProcessor* progress,
                             QV::GP::ResizableArray<char>& stripe, TrackID& trackId, float& bpm, float& bpmQuality,
                             int& playTime, float& perceivedDb, float& peakDb, int& bitRate,
                             const std::atomic<bool>* cancel) = 0;

    // The waveform pictures of the deck form (user-interface thread): the stripe of the track, the
    // overview made from it and the zoomed preview around a time.
    virtual bool loadStripeData(const TrackID* id) = 0;
    virtual QV::GP::ResizableArray<char>& getStripeData() = 0;
    virtual void calculateStripeGraphic(int seconds, unsigned points, int first, signed char* peak,
                                        signed char* average, int count) = 0;
    virtual bool wantStripeUpdate() = 0;
    virtual void setPreviewZoomFactor(unsigned zoom) = 0;
    virtual unsigned getPreviewZoomFactor() = 0;
    virtual float getSamplePreviewScale() = 0;
    virtual float getSamplePreview(int band, double timeMs, signed char* out, unsigned count) = 0;
    virtual void setSamplePreviewMode(bool fullBand) = 0;

    // One pass over a deck's loaded track: see beginTrackRead.
    class TrackRead
    {
    public:
        explicit TrackRead(AudioDeckBase& deck) : m_deck(deck), m_loaded(deck.beginTrackRead()) {}
        ~TrackRead()
        {
            if (m_loaded)
                m_deck.endTrackRead();
        }
        TrackRead(const TrackRead&) = delete;
        TrackRead& operator=(const TrackRead&) = delete;
        bool loaded() const { return m_loaded; }

    private:
        AudioDeckBase& m_deck;
        const bool m_loaded;
    };

protected:
    Relaxed<bool> m_preLoading{false};
    Relaxed<float> m_streamBufferRatio{0.5f};

public:
    // Interpolation mode of the deck's resampler; written directly by the engine's setting.
    Relaxed<int> m_interpolation{2};
};

} // namespace engine::deck
