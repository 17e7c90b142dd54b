// The recorder behind the broadcaster: the audio thread resamples the record output from the
// engine rate to the encoder's rate into a lock-free ring, and every 50 ms the recorder thread
// hands the ring to an encoder stream in 4096-frame blocks. A subclass decides when recording
// starts and stops and supplies the encoder.
#pragma once

#include "dsp/src/AudioWave.h"
#include "media/AudioEncoderStream.h"
#include "recording/RecordFeed.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace recording
{

// Threads: record on the audio thread only (lock-free, no allocation); processStoring on the
// recorder thread; start, stop, init and setOutputSampleRate on the main thread or a connection's
// socket thread, and init or setOutputSampleRate only while not active (they resize the buffers
// the audio thread uses). stop takes the drain lock to clear storing: once it returns, no drain
// runs and the subclass may drop its encoder.
class StorageAudioRecorder : public RecordFeed
{
public:
    static constexpr uint32_t sc_ringFrames = 0x20000;
    static constexpr uint32_t sc_blockFrames = 4096;
    // One audio callback of up to a ring's worth of frames, plus what the previous step left.
    static constexpr uint32_t sc_carryFrames = 131080;

    StorageAudioRecorder();
    ~StorageAudioRecorder() override;

    // The engine rate.
    virtual void init(uint32_t sampleRate);
    virtual void deInit();
    virtual bool start();
    virtual void stop();
    bool record(const AudioWave& left, const AudioWave& right) override;
    // Always true. Never waits on the network: the encoder's storage takes what it can now.
    virtual bool processStoring();
    // 0 without an encoder.
    virtual uint64_t getRecordedBytes() const;
    // Whole seconds at the output rate plus 0.5.
    virtual float getRecordedSeconds() const;

    void setOutputSampleRate(uint32_t rate);
    uint32_t getOutputSampleRate() const { return m_outputSampleRate; }
    uint32_t getInputSampleRate() const { return m_inputSampleRate; }
    bool isActive() const { return m_active.load(std::memory_order_acquire); }
    uint64_t getWritePos() const { return m_writePos.load(std::memory_order_acquire); }
    uint64_t getReadPos() const { return m_readPos; }

protected:
    // Frames produced into m_resampledLeft and m_resampledRight.
    uint32_t resample(const AudioWave& left, const AudioWave& right, uint32_t frames);
    void resizeResampling();

    std::atomic<bool> m_active{false};
    bool m_initialised = false;
    bool m_storing = false;
    AudioWave m_ringLeft;
    AudioWave m_ringRight;
    uint32_t m_inputSampleRate = 44100;
    uint32_t m_outputSampleRate = 44100;
    std::atomic<uint64_t> m_writePos{0};
    uint64_t m_readPos = 0;
    // Set by the subclass before start and dropped only after stop.
    QV::MEDIA::AudioEncoderStream* m_encoder = nullptr;
    // Guards draining against stop, and the encoder against being dropped while in use.
    mutable std::recursive_mutex m_lock;
    uint32_t m_carryFrames = 0;
    AudioWave m_carryLeft;
    AudioWave m_carryRight;
    AudioWave m_resampledLeft;
    AudioWave m_resampledRight;
    AudioWave::ScaleFreqData m_resampleStateLeft;
    AudioWave::ScaleFreqData m_resampleStateRight;
};

} // namespace recording
