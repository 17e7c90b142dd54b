/*
 * Carries stereo sound from the audio thread through two rings into 16-bit wave files. record
 * stores the samples and publishes m_writePos; processStoring, called again and again on another
 * thread, writes the frames between m_readPos and m_writePos and begins a new file at the size
 * limit. Both positions count frames since start and are masked only when the rings are accessed.
 * start, split, stop and the storing share the recursive m_storingLock, which record does not
 * take. Sinks hear of file names, entries, closed files, start and stop through notify. init must
 * have succeeded before start.
 */
#include "recording/AudioRecorder.h"

#include "foundation/Log.h"
#include "gp/src/ShownPath.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace recording
{

namespace
{
// Works as a modulo only while the ring size is a power of two: in a ring of 8, frame 10 lands in
// slot 2.
constexpr uint64_t kRecorderRingMask = AudioRecorder::sc_ringFrames - 1;
// Frames the audio thread may be storing beyond its published position (one callback's block).
constexpr uint64_t kRecorderWriterMargin = 8192;
constexpr uint64_t kRecorderBytesPerFrame = 4; // 16-bit stereo
} // namespace

// The collection is used without a null test and must outlive the recorder, as the stop in the
// destructor may still show a message through it.
AudioRecorder::AudioRecorder(RecordingCollection* collection) : m_collection(collection) {}

AudioRecorder::~AudioRecorder()
{
    // Comes first because it still writes the waiting frames out of the rings that deInit empties.
    stop();
    deInit();
}

bool AudioRecorder::init(uint32_t sampleRate)
{
    // The rings are replaced: the audio thread must not be filling them.
    stop();
    m_sampleRate = sampleRate;
    // The chain ends at the first buffer that cannot be created, and start then refuses to run.
    m_initialised = m_ringLeft.create(sc_ringFrames, sampleRate) && m_ringRight.create(sc_ringFrames, sampleRate) &&
                    m_blockLeft.create(sc_blockFrames, sampleRate) &&
                    m_blockRight.create(sc_blockFrames, sampleRate);
    if (!m_initialised)
        Log::logf(Log::eError, "Recorder: no memory for the %u-frame rings", sc_ringFrames);
    return m_initialised;
}

// Does not end a recording itself; stop must have run before the rings are emptied.
void AudioRecorder::deInit()
{
    if (!m_initialised)
        return;
    m_ringLeft.setSize(0);
    m_ringRight.setSize(0);
    m_blockLeft.setSize(0);
    m_blockRight.setSize(0);
    m_initialised = false;
}

// Runs on the audio thread and so takes no lock and allocates nothing. It does not wait for the
// storing side either: a reader that is too slow loses frames. Channels of unequal length are cut
// to the shorter one.
bool AudioRecorder::record(const AudioWave& left, const AudioWave& right)
{
    // Pairs with the release store in start: whoever sees true here also sees the positions
    // already set back to 0.
    if (!m_recording.load(std::memory_order_acquire))
        return false;
    const uint32_t frames = std::min(left.getSize(), right.getSize());
    const uint64_t pos = m_writePos.load(std::memory_order_relaxed);
    float* ringLeft = m_ringLeft.getData();
    float* ringRight = m_ringRight.getData();
    const float* l = left.getData();
    const float* r = right.getData();
    // Single samples: a recorder thread that fell a whole ring behind may be copying the frames
    // this pass comes round to (it finds out after its copy and drops it).
    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint64_t at = (pos + i) & kRecorderRingMask;
        std::atomic_ref<float>(ringLeft[at]).store(l[i], std::memory_order_relaxed);
        std::atomic_ref<float>(ringRight[at]).store(r[i], std::memory_order_relaxed);
    }
    // The samples are stored before the reader can see the position that covers them.
    m_writePos.store(pos + frames, std::memory_order_release);
    return true;
}

// Copies at most sc_blockFrames frames out of the rings and returns false when they may have been
// overwritten meanwhile; the caller must then drop the copy.
bool AudioRecorder::copyBlock(uint64_t from, uint32_t frames)
{
    // The writer is given no frame count, so the size of the blocks tells it how much to write.
    m_blockLeft.setSize(frames);
    m_blockRight.setSize(frames);
    const uint32_t at = static_cast<uint32_t>(from & kRecorderRingMask);
    float* ringLeft = m_ringLeft.getData();
    float* ringRight = m_ringRight.getData();
    float* blockLeft = m_blockLeft.getData();
    float* blockRight = m_blockRight.getData();
    // Sample by sample, as the audio thread stores them: it may be overwriting these frames.
    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint32_t slot = (at + i) & static_cast<uint32_t>(kRecorderRingMask);
        blockLeft[i] = std::atomic_ref<float>(ringLeft[slot]).load(std::memory_order_relaxed);
        blockRight[i] = std::atomic_ref<float>(ringRight[slot]).load(std::memory_order_relaxed);
    }
    // Checked after the copy: had the audio thread come round to these frames, the copy is mixed.
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t writePos = m_writePos.load(std::memory_order_acquire);
    // The margin covers samples stored but not yet published. With a ring of 65536 frames, a copy
    // from frame 0 holds while the write position is at most 57344.
    return writePos + kRecorderWriterMargin - from <= sc_ringFrames;
}

// The caller holds m_storingLock. With a keepBack of one block only full blocks are written and
// the rest waits for the next call; 0 drains the ring. Returns false only after a write error,
// when the file is already closed and the sinks have been told.
bool AudioRecorder::writeWaiting(uint64_t keepBack)
{
    // Taken once, so the loop ends even though the audio thread keeps adding frames.
    const uint64_t end = m_writePos.load(std::memory_order_acquire);
    // A split size of 0 means no limit of its own; sc_maxDataBytes caps a larger one too.
    const uint64_t fileLimit = std::min(m_splitBytes == 0 ? sc_maxDataBytes : m_splitBytes, sc_maxDataBytes);
    // The first comparison protects the unsigned subtraction, since the jump below can put
    // m_readPos beyond end.
    while (m_storing && m_readPos < end && end - m_readPos > keepBack)
    {
        const uint64_t writePos = m_writePos.load(std::memory_order_acquire);
        if (writePos + kRecorderWriterMargin - m_readPos > sc_ringFrames)
        {
            // The audio thread has come round to frames not yet written: they are gone. Go on
            // half a ring behind it, with room for this thread to catch up.
            const uint64_t resume = writePos - sc_ringFrames / 2;
            Log::logf(Log::eError, "Recorder: the file writing fell behind, %llu frames lost",
                      static_cast<unsigned long long>(resume - m_readPos));
            m_readPos = resume;
            continue;
        }
        const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(sc_blockFrames, end - m_readPos));
        // An empty file takes at least one block, or a limit smaller than a block would split
        // forever. The split leaves m_readPos alone, so the frames that did not fit open the next
        // file.
        if (m_fileFrames != 0 && (m_fileFrames + frames) * kRecorderBytesPerFrame > fileLimit && !splitLocked())
        {
            Log::logf(Log::eError, "Recorder: %s cannot be created, recording held",
                      QV::GP::shownPath(m_fileName).c_str());
            m_collection->showMessage("IDS_MSG_ERROR_START_AUDIO_RECORD");
            // Held, not stopped: m_storing is now false, so nothing is written, while m_recording
            // stays true and record goes on filling the ring. A later split that succeeds resumes
            // the storing.
            return true;
        }
        // Back to the loop's check, which moves m_readPos on if the audio thread has overtaken it.
        if (!copyBlock(m_readPos, frames))
            continue;
        if (m_wavWriter.writeData(&m_blockLeft, &m_blockRight) < 0)
        {
            Log::logf(Log::eError, "Recorder: %s could not be written, recording stopped",
                      QV::GP::shownPath(m_fileName).c_str());
            // Cleared before the file closes, so the audio thread stops filling a ring that nobody
            // empties.
            m_recording.store(false, std::memory_order_release);
            closeAndNotifyStop();
            m_collection->showMessage("IDS_MSG_ERROR_WRITE_AUDIO_RECORD");
            return false;
        }
        m_readPos += frames;
        m_fileFrames += frames;
    }
    return true;
}

bool AudioRecorder::processStoring()
{
    std::lock_guard<std::recursive_mutex> lock(m_storingLock);
    if (!m_storing)
        return true;
    writeWaiting(sc_blockFrames);
    // After a write error or a failed split the entry is gone, hence the test. The time includes
    // frames still waiting in the ring.
    if (m_entry)
        m_entry->setPlayTime(static_cast<uint32_t>((m_writePos.load(std::memory_order_acquire) - m_fileStartPos) /
                                                   m_sampleRate));
    return true;
}

// Calls the sinks with m_sinkLock released, so that a sink may add or remove sinks from inside its
// call. Such changes wait in the pending sets until the round ends, which keeps m_sinks unchanged
// while it is walked. The callers hold m_storingLock, so rounds of two threads do not overlap.
template <typename Call> void AudioRecorder::notify(Call call)
{
    std::unique_lock<std::mutex> lock(m_sinkLock);
    m_notifying = true;
    m_notifyThread = std::this_thread::get_id();
    for (AudioRecorderSink* sink : m_sinks)
    {
        // Removed earlier in this same round: it must not be called any more.
        if (m_pendingRemove.count(sink) != 0)
            continue;
        m_calling = sink;
        lock.unlock();
        call(*sink);
        lock.lock();
        m_calling = nullptr;
        // Wakes a removeCallbackSink on another thread that waits for this call to end.
        m_callEnded.notify_all();
    }
    m_notifying = false;
    m_notifyThread = std::thread::id();
    for (AudioRecorderSink* sink : m_pendingAdd)
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
            m_sinks.push_back(sink);
    for (AudioRecorderSink* sink : m_pendingRemove)
        std::erase(m_sinks, sink);
    m_pendingAdd.clear();
    m_pendingRemove.clear();
}

void AudioRecorder::addCallbackSink(AudioRecorderSink* sink)
{
    if (sink == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_sinkLock);
    // The sink is still in m_sinks, so taking back its pending removal is enough.
    if (m_pendingRemove.erase(sink) != 0)
        return;
    // A sink added during a round is first called in the next one; adding one twice has no effect.
    std::vector<AudioRecorderSink*>& into = m_notifying ? m_pendingAdd : m_sinks;
    if (std::find(into.begin(), into.end(), sink) == into.end())
        into.push_back(sink);
}

void AudioRecorder::removeCallbackSink(AudioRecorderSink* sink)
{
    std::unique_lock<std::mutex> lock(m_sinkLock);
    if (std::erase(m_pendingAdd, sink) != 0)
        return;
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        return;
    if (!m_notifying)
    {
        std::erase(m_sinks, sink);
        return;
    }
    // Marked before the wait, which releases the lock: otherwise the running round could still
    // reach this sink.
    m_pendingRemove.insert(sink);
    // A call into the sink on another thread (the recorder thread closing a file) ends first; a
    // sink removing itself from inside its own call is not waited for.
    if (m_notifyThread != std::this_thread::get_id())
        m_callEnded.wait(lock, [this, sink] { return m_calling != sink; });
}

// m_openFile is set only once the file exists. It has its own lock, so isRecordingFile does not
// wait while m_storingLock is held for a write.
bool AudioRecorder::createFile()
{
    if (!m_wavWriter.create(m_fileName, m_sampleRate, 16))
        return false;
    std::lock_guard<std::mutex> lock(m_openFileLock);
    m_openFile = m_fileName;
    return true;
}

void AudioRecorder::closeFile()
{
    // Closing patches the header's lengths: only then is the file whole.
    m_wavWriter.close();
    QV::GP::FileName closed;
    {
        // The name is taken out before the sinks are told, so one that asks isRecordingFile in its
        // call gets false. A second close finds it empty and tells nobody, as in a stop after a
        // failed split.
        std::lock_guard<std::mutex> lock(m_openFileLock);
        closed = m_openFile;
        m_openFile = QV::GP::FileName();
    }
    if (!closed.getFull().empty())
        notify([&closed](AudioRecorderSink& sink) { sink.onRecordingFileClosed(closed); });
}

bool AudioRecorder::isRecordingFile(const QV::GP::FileName& file) const
{
    std::lock_guard<std::mutex> lock(m_openFileLock);
    // Without the tests for empty names, an empty argument would match when no file is open.
    return !m_openFile.getFull().empty() && !file.getFull().empty() && m_openFile == file;
}

// The callers ignore a failure: the sound is still recorded, just without an entry, which is why
// m_entry is tested before use.
bool AudioRecorder::createEntry()
{
    m_entry = m_collection->createTrackEntry(m_fileName, m_fileName.getNameBody());
    if (!m_entry)
        return false;
    notify([this](AudioRecorderSink& sink) { sink.onTrackEntryChanged(m_entry); });
    return true;
}

bool AudioRecorder::start()
{
    std::lock_guard<std::recursive_mutex> lock(m_storingLock);
    // A running recording is finished first; the lock is recursive, so stop can take it again
    // here.
    if (m_recording.load(std::memory_order_relaxed))
        stop();
    if (!m_initialised)
        return false;
    m_splitCount = 0;
    notify([this](AudioRecorderSink& sink) { sink.onNewRecordingFileName(m_fileName, 0); });
    if (!createFile())
        return false;
    // The positions must be zero before m_recording turns true, because record starts from
    // m_writePos.
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos = 0;
    m_fileStartPos = 0;
    m_fileFrames = 0;
    m_storing = true;
    m_recording.store(true, std::memory_order_release);
    createEntry();
    notify([this](AudioRecorderSink& sink) { sink.onRecordStart(m_entry); });
    return true;
}

bool AudioRecorder::split()
{
    std::lock_guard<std::recursive_mutex> lock(m_storingLock);
    if (!m_recording.load(std::memory_order_relaxed))
        return false;
    return splitLocked();
}

bool AudioRecorder::splitLocked()
{
    m_storing = false;
    // The frames still waiting from m_readPos on belong to the new file, so its time is counted
    // from there and not from the write position.
    m_fileStartPos = m_readPos;
    m_fileFrames = 0;
    closeFile();
    ++m_splitCount;
    notify([this](AudioRecorderSink& sink) { sink.onNewRecordingFileName(m_fileName, m_splitCount); });
    // The file comes first: a name that cannot be opened must not appear in the collection.
    if (!createFile())
    {
        // The entry belongs to the closed file; a stop that follows passes none to onRecordStop.
        m_entry.reset();
        return false;
    }
    createEntry();
    m_storing = true;
    return true;
}

// The file is closed before onRecordStop, so sinks find it whole, and the entry is let go only
// after they have received it.
void AudioRecorder::closeAndNotifyStop()
{
    m_storing = false;
    closeFile();
    notify([this](AudioRecorderSink& sink) { sink.onRecordStop(m_entry); });
    m_entry.reset();
}

void AudioRecorder::stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_storingLock);
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    // New blocks are refused first, then the ring is drained to its end.
    m_recording.store(false, std::memory_order_release);
    if (m_storing)
    {
        // A write error has already closed the file and told the sinks.
        if (!writeWaiting(0))
            return;
        if (m_entry)
            m_entry->setPlayTime(static_cast<uint32_t>((m_readPos - m_fileStartPos) / m_sampleRate));
    }
    closeAndNotifyStop();
}

// Switching off ignores cut. A cut needs a running recording and otherwise fails with the message;
// switching on without cut leaves a running recording alone and returns true.
bool AudioRecorder::setWaveRecord(bool on, bool cut)
{
    if (!on)
    {
        stop();
        return true;
    }
    bool ok = true;
    if (cut)
        ok = split();
    else if (!m_recording.load(std::memory_order_relaxed))
        ok = start();
    if (!ok)
        m_collection->showMessage("IDS_MSG_ERROR_START_AUDIO_RECORD");
    return ok;
}

float AudioRecorder::getRecordedSeconds(bool currentFileOnly) const
{
    const uint64_t from = currentFileOnly ? m_fileStartPos : 0;
    // The division drops the fraction before the half is added: 100000 frames at 44100 Hz give
    // 2.5.
    return static_cast<float>((m_writePos.load(std::memory_order_relaxed) - from) / m_sampleRate) + 0.5f;
}

// Sound data of the current file without its header, frames still waiting in the ring included:
// 44100 frames make 176400 bytes.
uint64_t AudioRecorder::getRecordedBytes() const
{
    return (m_writePos.load(std::memory_order_relaxed) - m_fileStartPos) * kRecorderBytesPerFrame;
}

} // namespace recording
