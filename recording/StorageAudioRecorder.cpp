/*
 * Converts the engine's audio to the output rate, parks it in a stereo ring and drains that ring
 * into an encoder. record resamples a block, copies it into the ring and then publishes
 * m_writePos; processStoring reads up to that position and advances m_readPos. Both positions
 * count frames since start and are masked only to index the ring, so their difference is the
 * backlog. The writer never looks at m_readPos, so it is the drain that must notice when it has
 * been lapped.
 */
#include "recording/StorageAudioRecorder.h"

#include "ab/src/AudioBlock.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace recording
{

namespace
{
// Masking replaces a modulo only because the ring size is a power of two.
constexpr uint64_t kStorageRingMask = StorageAudioRecorder::sc_ringFrames - 1;
// Frames the audio thread may be storing beyond its published position (one callback's block).
constexpr uint64_t kStorageWriterMargin = 8192;
} // namespace

StorageAudioRecorder::StorageAudioRecorder()
{
    m_ringLeft.create(sc_ringFrames, m_outputSampleRate);
    m_ringRight.create(sc_ringFrames, m_outputSampleRate);
    resizeResampling();
}

StorageAudioRecorder::~StorageAudioRecorder() = default;

void StorageAudioRecorder::resizeResampling()
{
    // Room for a full ring's worth of input at the new ratio: 44100 to 48000 gives 142664 frames.
    const auto resampled = static_cast<uint32_t>(
        std::ceil(float(m_outputSampleRate) / float(m_inputSampleRate) * float(sc_ringFrames)));
    m_carryLeft.create(sc_carryFrames, m_inputSampleRate);
    m_carryRight.create(sc_carryFrames, m_inputSampleRate);
    m_resampledLeft.create(resampled, m_outputSampleRate);
    m_resampledRight.create(resampled, m_outputSampleRate);
    m_carryFrames = 0;
}

void StorageAudioRecorder::init(uint32_t sampleRate)
{
    m_inputSampleRate = sampleRate;
    m_initialised = true;
    resizeResampling();
}

void StorageAudioRecorder::setOutputSampleRate(uint32_t rate)
{
    m_outputSampleRate = rate;
    m_ringLeft.create(sc_ringFrames, rate);
    m_ringRight.create(sc_ringFrames, rate);
    resizeResampling();
}

void StorageAudioRecorder::deInit()
{
    // Recording has to be off before the buffers shrink, because record copies into them while
    // m_active is set.
    if (m_initialised)
        stop();
    m_initialised = false;
    for (AudioWave* wave :
         {&m_ringLeft, &m_ringRight, &m_carryLeft, &m_carryRight, &m_resampledLeft, &m_resampledRight})
        wave->setSize(0);
}

bool StorageAudioRecorder::start()
{
    if (isActive())
        stop();
    Log::log(Log::eTrace, String("Starting broadcast."));
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos = 0;
    m_storing = true;
    // Stored last, with release order, so that an audio thread that sees the recorder active also
    // sees the write position back at zero.
    m_active.store(true, std::memory_order_release);
    return true;
}

void StorageAudioRecorder::stop()
{
    if (!isActive())
        return;
    Log::log(Log::eTrace, String("Stopping broadcast."));
    // Cleared before the lock is taken: a running drain checks it between blocks and ends early,
    // so the wait here is short. Frames still in the ring are not handed to the encoder.
    m_active.store(false, std::memory_order_release);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_storing = false;
}

// Appends the block to the input left over from the previous call, converts what it can and keeps
// the unconsumed tail for the next call, so no input is lost at block borders. With 3 frames
// carried and 512 new ones, 515 are available; if 512 are consumed, 3 are carried again.
uint32_t StorageAudioRecorder::resample(const AudioWave& left, const AudioWave& right, uint32_t frames)
{
    // A block that would overflow the carry buffers is cut; no engine block comes near it.
    frames = std::min(frames, sc_carryFrames - m_carryFrames);
    std::memcpy(m_carryLeft.getData() + m_carryFrames, left.getData(), frames * sizeof(float));
    std::memcpy(m_carryRight.getData() + m_carryFrames, right.getData(), frames * sizeof(float));
    const uint32_t available = m_carryFrames + frames;
    m_carryLeft.setSize(available);
    m_carryRight.setSize(available);

    m_resampledLeft.setScaleFreqFactor(m_resampleStateLeft, m_inputSampleRate, 1.0, false);
    m_resampledRight.setScaleFreqFactor(m_resampleStateRight, m_inputSampleRate, 1.0, false);
    const uint32_t produced =
        std::min(AudioWave::getScaleFreqSize(m_resampleStateRight, available), m_resampledLeft.getCapacity());
    AudioWave::Area areaLeft{0, 0, produced};
    AudioWave::Area areaRight{0, 0, produced};
    m_resampledLeft.setSize(produced);
    m_resampledRight.setSize(produced);
    m_resampledLeft.scaleFreqX(areaLeft, m_carryLeft, m_resampleStateLeft);
    m_resampledRight.scaleFreqX(areaRight, m_carryRight, m_resampleStateRight);

    // The right channel's count serves both channels, which relies on the two resample states
    // advancing in step.
    const uint32_t consumed = std::min(areaRight.m_uSrc, available);
    m_carryFrames = available - consumed;
    if (m_carryFrames > 0)
    {
        // The tail may overlap its destination, hence memmove.
        std::memmove(m_carryLeft.getData(), m_carryLeft.getData() + consumed, m_carryFrames * sizeof(float));
        std::memmove(m_carryRight.getData(), m_carryRight.getData() + consumed,
                     m_carryFrames * sizeof(float));
    }
    return produced;
}

bool StorageAudioRecorder::record(const AudioWave& left, const AudioWave& right)
{
    if (!isActive())
        return false;
    const uint32_t produced = resample(left, right, std::min(left.getSize(), right.getSize()));
    const uint64_t pos = m_writePos.load(std::memory_order_relaxed);
    const auto at = static_cast<uint32_t>(pos & kStorageRingMask);
    // Splits the copy where the ring wraps: at index 130816 with 512 frames, 256 go to the end and
    // 256 to the start. Without a wrap the second pair of copies has length zero.
    const uint32_t first = std::min(produced, sc_ringFrames - at);
    std::memcpy(m_ringLeft.getData() + at, m_resampledLeft.getData(), first * sizeof(float));
    std::memcpy(m_ringRight.getData() + at, m_resampledRight.getData(), first * sizeof(float));
    std::memcpy(m_ringLeft.getData(), m_resampledLeft.getData() + first, (produced - first) * sizeof(float));
    std::memcpy(m_ringRight.getData(), m_resampledRight.getData() + first,
                (produced - first) * sizeof(float));
    // The samples are stored before the reader can see the position that covers them.
    m_writePos.store(pos + produced, std::memory_order_release);
    return true;
}

bool StorageAudioRecorder::processStoring()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_storing || m_encoder == nullptr)
        return true;
    uint64_t waiting = getWritePos() - m_readPos;
    // The limit is 122880 frames. With 130000 waiting, 64464 are skipped and 65536 remain.
    if (waiting > sc_ringFrames - kStorageWriterMargin)
    {
        // The audio thread has overwritten frames nobody took: go on from recent audio instead of
        // handing the encoder a ring of mixed old and new samples. Half a ring stays, well clear
        // of what the audio thread writes while this drain runs.
        const uint64_t skip = waiting - sc_ringFrames / 2;
        Log::logf(Log::eWarning, "Broadcast: %llu frames were lost (the stream fell behind)",
                  static_cast<unsigned long long>(skip));
        m_readPos += skip;
        waiting -= skip;
    }
    float* channels[2];
    QV::AB::ConstAudioBlock piece;
    // The comparison is strict, so a backlog of exactly 4096 frames stays until more arrive.
    while (waiting > sc_blockFrames && isActive())
    {
        const auto at = static_cast<uint32_t>(m_readPos & kStorageRingMask);
        const uint32_t first = std::min(sc_blockFrames, sc_ringFrames - at);
        channels[0] = m_ringLeft.getData() + at;
        channels[1] = m_ringRight.getData() + at;
        piece.attach(channels, 2, first);
        m_encoder->putSamples(piece);
        // Blocks start on multiples of 4096, which divides the ring size, so one crosses the
        // ring's end only after a skip has moved m_readPos off that grid. At index 130000 the
        // pieces are 1072 and 3024 frames.
        if (first < sc_blockFrames)
        {
            channels[0] = m_ringLeft.getData();
            channels[1] = m_ringRight.getData();
            piece.attach(channels, 2, sc_blockFrames - first);
            m_encoder->putSamples(piece);
        }
        m_readPos += sc_blockFrames;
        waiting -= sc_blockFrames;
    }
    return true;
}

uint64_t StorageAudioRecorder::getRecordedBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_encoder == nullptr)
        return 0;
    const QV::MEDIA::AudioStream::Info& info = m_encoder->getInfo();
    // Size of the audio as plain samples, not of the encoder's output, and frames skipped by the
    // drain count too. Bits round up to whole bytes: 16-bit stereo is 4 bytes a frame.
    return getWritePos() * ((info.bitsPerSample + 7) / 8) * info.channels;
}

float StorageAudioRecorder::getRecordedSeconds() const
{
    // The division is between integers: 100000 frames at 44100 give 2, so 2.5 is returned.
    return float(getWritePos() / m_outputSampleRate) + 0.5f;
}

} // namespace recording
