// The body of the audio callback: one run of device frames is cut into engine blocks that the
// engine renders into its routing pool, the output clock counts the frames handed out, and the
// pool is emptied into the recorder, the broadcaster and the connected device outputs. Also the
// offline rendering of the mix export, which advances the same clock.
#pragma once

#include "dsp/src/AudioWave.h"

#include <atomic>
#include <cstdint>

namespace engine
{
class DisqoraEngine;
}

namespace recording
{
class RecordFeed;
}

namespace app
{

// Threads: prepare on the main thread while no callback runs; processAudio on the audio thread
// (inside the glue's callback); processAudioExport on the mix export's thread while the device
// is muted, so the two never render at once; getOutputPosition from the audio thread, reading
// the frame count without a lock. Nothing on the audio path allocates, blocks or writes files.
class ApplicationAudioBlock
{
public:
    static constexpr unsigned c_uInputs = 8;
    static constexpr unsigned c_uOutputPairs = 6;
    static constexpr uint32_t c_uRecordMask = 32;
    // 1000 / 44,100: the clock counts milliseconds on a 44.1 kHz time base, whatever the rate.
    static constexpr double c_dMsPerFrame = 0.022675738;

    explicit ApplicationAudioBlock(engine::DisqoraEngine& engine) : m_engine(engine) {}

    // The recorder and the broadcaster the recording feed goes to (none: not fed). Not owned.
    void setRecordFeeds(recording::RecordFeed* broadcaster, recording::RecordFeed* recorder)
    {
        m_broadcaster = broadcaster;
        m_recorder = recorder;
    }
    // Main thread: sizes the recording feed for runs of up to maxFrames frames (a longer run
    // feeds its first maxFrames frames); the engine block and the pool's rate must be set.
    void prepare(uint32_t maxFrames);

    // inputs: the 8 mono device inputs (a wave without frames is not connected); outputs: the
    // 6 stereo pairs; pair k gets the pool's layer of mask 1 << k; a wave without frames is
    // never written.
    void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned frames);
    // Renders the next engine block of the recording feed into left and right; both come back
    // empty while a play deck is still loading. Always true.
    bool processAudioExport(AudioWave& left, AudioWave& right);
    // Hands one run of the recording feed to the broadcaster and the recorder.
    void record(const AudioWave& left, const AudioWave& right);

    // The output clock in ms: the frames handed out so far, plus adjustMs; 0 to 4,294,967,295.
    unsigned getOutputPosition(float adjustMs) const;
    // Any thread: written by the audio thread (or the export), read by the output clock's users.
    uint32_t getOutputFrames() const { return m_outputFrames.load(std::memory_order_relaxed); }
    uint64_t getLastAudioTicks() const { return m_lastAudioTicks.load(std::memory_order_relaxed); }

private:
    engine::DisqoraEngine& m_engine;
    recording::RecordFeed* m_broadcaster = nullptr;
    recording::RecordFeed* m_recorder = nullptr;
    std::atomic<uint64_t> m_lastAudioTicks{0};
    std::atomic<uint32_t> m_outputFrames{0};
    AudioWave m_recordLeft;
    AudioWave m_recordRight;
};

} // namespace app
