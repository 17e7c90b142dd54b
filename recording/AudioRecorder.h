// Records the mixer's record output as 16-bit stereo WAV files. The audio thread copies each block
// into a lock-free ring; every 50 ms the recorder thread writes the ring to the current file in
// 4096-frame blocks. A file that would pass its size limit is closed and the recording goes on in
// a new one, sample for sample; each file becomes a track entry of the collection.
#pragma once

#include "audiofiles/WAVAudioStream.h"
#include "dsp/src/AudioWave.h"
#include "gp/src/FileName.h"
#include "recording/AudioRecorderSink.h"
#include "recording/RecordFeed.h"
#include "recording/RecordingCollection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace recording
{

// Threads: record on the audio thread only; processStoring on the recorder thread; setWaveRecord,
// start, split and stop on the main thread; init and deInit while the recorder thread is stopped.
class AudioRecorder : public RecordFeed
{
public:
    static constexpr uint32_t sc_ringFrames = 0x20000;
    static constexpr uint32_t sc_blockFrames = 4096;
    static constexpr uint64_t sc_splitUnitBytes = 1024000;
    // A RIFF file counts its length in 32 bits: data stays clear of 4 GiB with room for the header.
    static constexpr uint64_t sc_maxDataBytes = 0xFFFFFFFFull - 0x10000;

    explicit AudioRecorder(RecordingCollection* collection);
    ~AudioRecorder() override;

    bool init(uint32_t sampleRate);
    void deInit();

    bool record(const AudioWave& left, const AudioWave& right) override;
    // Always true.
    bool processStoring();

    bool start();
    bool split();
    // Writes every frame still in the ring before closing the file.
    void stop();
    bool setWaveRecord(bool on, bool cut);

    // The user's setting in units of 1,024,000 bytes; 0 splits only where the format demands it.
    void setSplitSize(uint32_t units) { m_splitBytes = uint64_t(units) * sc_splitUnitBytes; }
    // The same limit in bytes of sample data.
    void setSplitBytes(uint64_t bytes) { m_splitBytes = bytes; }

    float getRecordedSeconds(bool currentFileOnly) const;
    uint64_t getRecordedBytes() const;
    bool isRecording() const { return m_recording.load(std::memory_order_relaxed); }
    // Whether the file is the one being written now; any thread. Such a file is not whole (its
    // header trails the samples by up to a second until it closes), so nothing else should read
    // it yet. From before its entry is announced until after it is closed.
    bool isRecordingFile(const QV::GP::FileName& file) const;

    void addCallbackSink(AudioRecorderSink* sink);
    void removeCallbackSink(AudioRecorderSink* sink);

private:
    // Calls the operation on every sink without m_sinkLock held.
    template <typename Call> void notify(Call call);
    // The rest run with m_storingLock held.
    bool createEntry();
    bool splitLocked();
    void closeAndNotifyStop();
    // Creates the file named m_fileName and makes it the open file; false when it cannot be made.
    bool createFile();
    // Closes the open file and tells the sinks it is whole; nothing when none is open.
    void closeFile();
    // Writes the ring to the file until at most keepBack frames wait; false after a write error,
    // which has stopped the recording.
    bool writeWaiting(uint64_t keepBack);
    // Copies frames from the ring into the block waves; false when the audio thread overwrote
    // any of them meanwhile.
    bool copyBlock(uint64_t from, uint32_t frames);

    RecordingCollection* m_collection;

    // Called in the order they were added: where two sinks name the next file, the later one's
    // name is taken.
    std::vector<AudioRecorderSink*> m_sinks;
    std::vector<AudioRecorderSink*> m_pendingAdd;
    std::set<AudioRecorderSink*> m_pendingRemove;
    bool m_notifying = false;
    // The sink being called and the thread calling it: a sink removed on another thread is gone
    // only once that call has returned, so its owner may destroy it.
    AudioRecorderSink* m_calling = nullptr;
    std::thread::id m_notifyThread;
    std::condition_variable m_callEnded;
    std::mutex m_sinkLock;

    bool m_initialised = false;
    std::atomic<bool> m_recording{false};
    bool m_storing = false;
    AudioWave m_ringLeft;
    AudioWave m_ringRight;
    // The frames of one block copied out of the ring, checked against overrun before they are written.
    AudioWave m_blockLeft;
    AudioWave m_blockRight;
    uint32_t m_sampleRate = 44100;
    std::atomic<uint64_t> m_writePos{0};
    uint64_t m_readPos = 0;
    uint64_t m_fileStartPos = 0;
    uint64_t m_fileFrames = 0; // frames in the current file
    unsigned m_splitCount = 0;
    uint64_t m_splitBytes = 2048 * sc_splitUnitBytes;
    QV::GP::FileName m_fileName;
    WAVAudioStream m_wavWriter;
    std::shared_ptr<RecordingEntry> m_entry;
    std::recursive_mutex m_storingLock;
    // The open file's name, empty while none is open. Its own lock, taken last and around
    // nothing else: other threads ask while the storing lock is held across notifications.
    mutable std::mutex m_openFileLock;
    QV::GP::FileName m_openFile;
};

} // namespace recording
