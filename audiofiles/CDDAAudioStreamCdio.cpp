/*
 * Plays audio-CD tracks from a window of sectors in memory, so that the deck does not wait on each
 * drive read. Each open stream owns one request slot; open and seekToFrame decide which sectors
 * are missing and post them there, and a single loader thread reads them and commits them to the
 * stream's ring. fetchData converts one sector and moves on through seekToFrame, which keeps the
 * window topped up during normal play. Slots, requests and rings are shared with the loader and
 * guarded by s_threadCriticalSection. staticInit must have succeeded before a track can be opened.
 */
#include "audiofiles/CDDAAudioStreamCdio.h"

#include "foundation/Log.h"
#include "platform/cd/AudioDisc.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// The owner of each slot; the same index in s_aCDDAFillRequest holds that stream's request, so a
// stream has at most one outstanding.
CDDAAudioStreamCdio* CDDAAudioStreamCdio::s_apCDDARequestSlotUsed[kRequestSlots] = {};
// A null stream in an entry means that nothing is waiting there.
CDDAAudioStreamCdio::FillRequest CDDAAudioStreamCdio::s_aCDDAFillRequest[kRequestSlots];
// The number of owned slots, changed under the lock together with the slot table.
int32_t CDDAAudioStreamCdio::s_iActiveAudioStreams = 0;
QV::GP::CriticalSection CDDAAudioStreamCdio::s_threadCriticalSection;
QV::GP::HEvent CDDAAudioStreamCdio::s_eventLoadThread;
CDDAAudioStreamCdio::MyThread* CDDAAudioStreamCdio::s_pThreadLoader = nullptr;
// Atomic because the loader's loop tests it without holding the lock.
std::atomic<bool> CDDAAudioStreamCdio::s_bRunLoadThread{false};

namespace
{

// Read-ahead: the window keeps this many sectors on the side of the play position that has less.
constexpr int32_t kTarget = 512;
// Smaller top-ups are put off, so playing forward asks for batches rather than single sectors:
// with 369 sectors ahead 512 - 369 rounds down to 128 and nothing is posted, with 368 the full 144
// are.
constexpr int32_t kMinTopUp = 144;
constexpr int32_t kJump = 384;     // a seek this far from the window restarts it
constexpr int32_t kJumpLead = 256; // a restarted window begins this far before the new position
// Sectors per drive command; a failing command costs no more than this much silence.
constexpr int32_t kReadChunk = 32;
// open waits at most this long for the drive to spin up and deliver the first sectors; later ones
// arrive while the deck already plays (missing sectors are fetched as 0).
constexpr int kOpenWaitMs = 10000;
constexpr int kOpenPollMs = 5;

// Holds the critical section for a scope, so that early returns release it too.
class Locked
{
public:
    explicit Locked(QV::GP::CriticalSection& section) : m_section(section) { m_section.enter(); }
    ~Locked() { m_section.leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    QV::GP::CriticalSection& m_section;
};

} // namespace

// Does nothing when the loader already runs. A failure leaves s_pThreadLoader null, which open
// tests, and a later call may try again.
bool CDDAAudioStreamCdio::staticInit()
{
    if (s_pThreadLoader)
        return true;
    for (int i = 0; i < kRequestSlots; ++i)
    {
        s_aCDDAFillRequest[i] = FillRequest();
        s_apCDDARequestSlotUsed[i] = nullptr;
    }
    s_iActiveAudioStreams = 0;
    if (!s_threadCriticalSection.init())
        return false;
    if (!s_eventLoadThread.isCreated() && !s_eventLoadThread.create(false))
        return false;
    // Set before the thread is created: run would return at once if it found the flag false.
    s_bRunLoadThread = true;
    s_pThreadLoader = new MyThread;
    if (!s_pThreadLoader->create())
    {
        delete s_pThreadLoader;
        s_pThreadLoader = nullptr;
        s_bRunLoadThread = false;
        return false;
    }
    return true;
}

// Stops the loader in a fixed order: clear the flag, wake the thread, wait for its end, and only
// then destroy the event and the thread object it uses.
void CDDAAudioStreamCdio::staticDeInit()
{
    if (!s_pThreadLoader)
        return;
    {
        // Streams post their requests under the lock: none signals the event once it is gone.
        Locked lock(s_threadCriticalSection);
        s_bRunLoadThread = false;
    }
    // A loader with nothing to do sleeps on this event and would not notice the cleared flag.
    s_eventLoadThread.signal();
    s_pThreadLoader->getHThread().waitTermination();
    s_pThreadLoader->getHThread().close();
    s_eventLoadThread.destroy();
    // A deck that still holds a CD stream closes it later under this lock.
    if (activeStreams() == 0)
        s_threadCriticalSection.deInit();
    delete s_pThreadLoader;
    s_pThreadLoader = nullptr;
}

// The lock cannot be entered before its initialisation, so that state is answered with 0 directly.
int CDDAAudioStreamCdio::activeStreams()
{
    if (!s_threadCriticalSection.isInitialised())
        return 0;
    Locked lock(s_threadCriticalSection);
    return s_iActiveAudioStreams;
}

// Serves one request per pass and starts the next search behind the slot just served, so a stream
// that keeps posting cannot starve the others. It sleeps only after a pass over all slots found
// nothing.
void CDDAAudioStreamCdio::MyThread::run()
{
    int next = 0;
    while (s_bRunLoadThread)
    {
        bool served = false;
        for (int i = 0; i < kRequestSlots; ++i)
        {
            const int slot = (next + i) % kRequestSlots;
            // Taken anew for each slot, which lets streams seek or fetch between two looks.
            Locked lock(s_threadCriticalSection);
            if (s_aCDDAFillRequest[slot].stream)
            {
                serveRequest(slot);
                next = (slot + 1) % kRequestSlots;
                served = true;
                break;
            }
        }
        if (!served)
            s_eventLoadThread.wait();
    }
}

// Under s_threadCriticalSection: a seek or close of any CD stream waits for the read in progress.
void CDDAAudioStreamCdio::serveRequest(int slot)
{
    FillRequest& request = s_aCDDAFillRequest[slot];
    CDDAAudioStreamCdio* stream = request.stream;
    const int32_t first = request.first;
    // m_sectorBuffer holds kRingSectors sectors, so a larger count would write past it.
    const int32_t count = std::clamp<int32_t>(request.count, 0, static_cast<int32_t>(kRingSectors));
    // Takes the request out of the slot, so the next pass does not serve it again.
    request.stream = nullptr;

    unsigned char* buffer = stream->m_sectorBuffer.data();
    // Sectors of the request that lie before or behind the track are not read below and keep these
    // zeros.
    std::memset(buffer, 0, static_cast<size_t>(count) * kSectorBytes);
    const int32_t trackStart = s_TrackEntries[stream->m_trackIndex].startBlock;
    const int32_t sectors = stream->trackSectors();
    std::string failure;
    // Sectors outside the track are never asked of the drive: they stay silent.
    for (int32_t at = std::max(first, 0); at < std::min(first + count, sectors); at += kReadChunk)
    {
        // The last command is cut at the end of the request or the track: for a track of 500
        // sectors and a request for 512 from 0, the one at 480 reads 20 instead of 32.
        const int32_t n = std::min({kReadChunk, first + count - at, sectors - at});
        unsigned char* dst = buffer + static_cast<size_t>(at - first) * kSectorBytes;
        std::string detail;
        if (!plat::cd::readerRead(stream->m_pReader, trackStart + at, n, dst, detail))
        {
            // Silence, never whatever the buffer held from an earlier read.
            std::memset(dst, 0, static_cast<size_t>(n) * kSectorBytes);
            // Only the first failure is kept, so a scratched stretch logs one line per request
            // rather than one per command.
            if (failure.empty())
                failure = detail;
        }
    }
    if (!failure.empty())
        Log::warnf("audio CD track %d: %s", stream->m_trackIndex + 1, failure.c_str());
    stream->m_ring.setFrames(first, buffer, static_cast<unsigned>(count));
    stream->m_ring.commitUpdate();
    // Set even when reads failed, as the failed sectors were delivered as silence; open waits for
    // this flag.
    request.done = true;
}

// Both buffers are allocated once: m_sectorBuffer takes what the loader reads, m_frame the one
// sector that fetchData converts.
CDDAAudioStreamCdio::CDDAAudioStreamCdio()
    : m_sectorBuffer(static_cast<size_t>(kRingSectors) * kSectorBytes), m_frame(kSectorBytes)
{
    m_ring.init(kSectorBytes, kRingSectors);
}

// Closing gives up the slot, so that no request is left pointing at a destroyed stream.
CDDAAudioStreamCdio::~CDDAAudioStreamCdio()
{
    close();
}

// endBlock is the track's last block, hence the + 1: blocks 100 to 199 are 100 sectors. Needs an
// open track, since m_trackIndex is used unchecked.
int CDDAAudioStreamCdio::trackSectors() const
{
    const TrackEntry& entry = s_TrackEntries[m_trackIndex];
    return entry.endBlock - entry.startBlock + 1;
}

int CDDAAudioStreamCdio::getMaxFrames()
{
    if (m_trackIndex < 0)
        return 0;
    const TrackEntry& entry = s_TrackEntries[m_trackIndex];
    return entry.endBlock - entry.startBlock - 1;
}

// Reserves a slot, opens the drive's reader, posts the first window and waits for it. Failures
// before the window is posted return false; a slow drive does not.
bool CDDAAudioStreamCdio::open(const char* path)
{
    close();
    const size_t length = path ? std::strlen(path) : 0;
    // path[length - 6] below needs at least six characters. A null path counts as length 0 and
    // ends here as well.
    if (length <= 5)
        return false;
    // "Track%02i.cda": the two digits before the extension.
    const unsigned char tens = static_cast<unsigned char>(path[length - 6]);
    const unsigned char ones = static_cast<unsigned char>(path[length - 5]);
    if (!std::isdigit(tens) || !std::isdigit(ones))
    {
        Log::warnf("%s: not a track of an audio CD", path);
        return false;
    }
    // "Track07.cda" gives 10 * 0 + 7 - 1 = 6, the index into the track table; "Track00.cda" gives
    // -1 and is refused.
    const int trackIndex = 10 * (tens - '0') + (ones - '0') - 1;
    if (trackIndex < 0 || trackIndex >= s_iTracks)
    {
        Log::warnf("%s: the audio CD has no such track", path);
        return false;
    }
    if (!s_pThreadLoader)
    {
        Log::warnf("%s: the audio-CD reader is not running", path);
        return false;
    }

    {
        Locked lock(s_threadCriticalSection);
        for (int slot = 0; slot < kRequestSlots && m_requestSlot < 0; ++slot)
            if (!s_apCDDARequestSlotUsed[slot])
            {
                s_apCDDARequestSlotUsed[slot] = this;
                ++s_iActiveAudioStreams;
                m_requestSlot = slot;
            }
    }
    if (m_requestSlot < 0)
    {
        Log::warnf("%s: %d audio-CD tracks are open already", path, kRequestSlots);
        return false;
    }

    std::string device;
    {
        // The name is copied so that the mutex is not held while the drive is opened.
        std::lock_guard lock(s_deviceMutex);
        device = s_strDevice;
    }
    // Remains the logged reason when no device is known, because readerOpen is then not called.
    std::string detail = "no audio CD was scanned";
    if (device.empty() || !plat::cd::readerOpen(device, &m_pReader, detail))
    {
        Log::warnf("%s: %s", path, detail.c_str());
        Locked lock(s_threadCriticalSection);
        // close returns early without a reader, so the slot has to be given back here.
        releaseSlot();
        return false;
    }
    // Set before the request is posted, because the loader looks up the track's blocks through it.
    m_trackIndex = trackIndex;
    m_currentFrame = 0;

    {
        Locked lock(s_threadCriticalSection);
        m_ring.newBorders(0);
        const int first = m_ring.addUpdateRight(kRingSectors);
        // Asks for a full ring from sector 0. For a shorter track the loader fills the rest with
        // silence.
        postRequest(first, static_cast<int32_t>(kRingSectors));
    }
    // Short polls: the load thread is back as soon as the first sectors are in.
    for (int waited = 0; waited < kOpenWaitMs; waited += kOpenPollMs)
    {
        {
            Locked lock(s_threadCriticalSection);
            // The lock is held only for this look; the loader needs it to serve the request.
            if (s_aCDDAFillRequest[m_requestSlot].done)
                return true;
        }
        QV::GP::HThread::sleepCurrentThread(kOpenPollMs);
    }
    Log::warnf("%s: the drive is slow; the track starts as its sectors arrive", path);
    return true;
}

// Call with s_threadCriticalSection held. Clearing the request also withdraws a fill not yet
// started. The owner check keeps a slot that is not this stream's from being cleared or counted
// down.
void CDDAAudioStreamCdio::releaseSlot()
{
    if (m_requestSlot >= 0 && m_requestSlot < kRequestSlots && s_apCDDARequestSlotUsed[m_requestSlot] == this)
    {
        s_apCDDARequestSlotUsed[m_requestSlot] = nullptr;
        s_aCDDAFillRequest[m_requestSlot] = FillRequest();
        --s_iActiveAudioStreams;
    }
    m_requestSlot = -1;
}

// Returns at once when no reader is open, so repeated calls do nothing.
void CDDAAudioStreamCdio::close()
{
    if (!m_pReader)
        return;
    {
        Locked lock(s_threadCriticalSection);
        // Comes before the reader is closed: the lock waits for a read in progress, and once the
        // slot is released the loader can no longer reach this reader.
        releaseSlot();
    }
    plat::cd::readerClose(&m_pReader);
    m_trackIndex = -1;
}

// Call with s_threadCriticalSection held and a slot owned. A request still waiting in the slot is
// overwritten.
void CDDAAudioStreamCdio::postRequest(int32_t first, int32_t count)
{
    FillRequest& request = s_aCDDAFillRequest[m_requestSlot];
    request.stream = this;
    request.first = first;
    request.count = count;
    request.done = false;
    // During shutdown the event may already be destroyed, so the request is stored without a
    // signal.
    if (s_bRunLoadThread)
        s_eventLoadThread.signal();
}

// A frame here is one sector. Decides whether the window needs sectors around the new position and
// posts at most one request; it does not wait for the data, and its result is 0 in every case.
int CDDAAudioStreamCdio::seekToFrame(int frame)
{
    // Recorded even if nothing is loaded, as fetchData reads from this position.
    m_currentFrame = frame;
    if (!m_pReader)
        return 0;
    Locked lock(s_threadCriticalSection);
    const int32_t sectors = trackSectors();
    const int32_t end = m_ring.getFirst() + m_ring.getCount();
    int32_t first = 0;
    int32_t n = 0;
    if (m_ring.isAvailable(frame))
    {
        // One update at a time: a top-up waits until the loader has committed the current one, and
        // a later fetch asks again.
        if (m_ring.inUpdate())
            return 0;
        const int32_t left = static_cast<int32_t>(m_ring.getAvailableLeft(frame));
        const int32_t right = static_cast<int32_t>(m_ring.getAvailableRight(frame));
        if (left < right)
        {
            // Never left of the track's first sector.
            const int32_t grow = std::min((kTarget - left) & ~15, m_ring.getFirst());
            // A window that already begins at sector 0 has a grow of 0, so nothing is asked for on
            // that side.
            if (left >= kTarget || grow < kMinTopUp)
                return 0;
            first = m_ring.addUpdateLeft(static_cast<unsigned>(grow));
            n = grow;
        }
        else
        {
            // Never past the track's last sector.
            const int32_t grow = std::min((kTarget - right) & ~15, sectors - end);
            // The mask rounds down to a multiple of 16: with 300 sectors to the right, 512 - 300 =
            // 212 becomes 208, which is enough to post.
            if (right >= kTarget || grow < kMinTopUp)
                return 0;
            first = m_ring.addUpdateRight(static_cast<unsigned>(grow));
            n = grow;
        }
    }
    else
    {
        if (m_ring.isInProgress(frame))
            return 0;
        const int32_t distance = m_ring.getDataDistance(frame);
        // Just before the window: the data is kept and extended to the left by up to 512 sectors,
        // which covers a gap of less than 384.
        if (distance < 0 && -distance < kJump)
        {
            n = std::min(kTarget, m_ring.getFirst());
            first = m_ring.addUpdateLeft(static_cast<unsigned>(n));
        }
        else
        {
            if (distance >= kJump || distance < 0)
                m_ring.newBorders(static_cast<unsigned>(std::max(frame - kJumpLead, 0)));
            // After a restart for frame 5000 the window begins at 4744, and 512 sectors reach 256
            // to either side of the position. Near the end of the track fewer are left to ask for.
            n = std::min(kTarget, sectors - (m_ring.getFirst() + m_ring.getCount()));
            // The window already reaches the end of the track, so there is nothing to load for
            // this position.
            if (n <= 0)
            {
                m_ring.abortUpdate();
                return 0;
            }
            first = m_ring.addUpdateRight(static_cast<unsigned>(n));
        }
    }
    postRequest(first, n);
    return 0;
}

// Delivers one sector and moves on by one even when it was missing. A slow drive thus costs a gap
// with the result 0, and the position keeps advancing.
int CDDAAudioStreamCdio::fetchData(float* left, float* right)
{
    bool available = false;
    if (m_pReader)
    {
        Locked lock(s_threadCriticalSection);
        // The sector is copied out under the lock and converted after it is released, which keeps
        // the loader's wait short.
        available = m_ring.getFrame(m_currentFrame, m_frame.data());
    }
    if (available)
    {
        const unsigned char* bytes = m_frame.data();
        constexpr float kScale = 1.0f / 32768.0f;
        for (int i = 0; i < kFramesPerSector; ++i)
        {
            // Four bytes hold one sample frame: left, then right, each 16 bits with the low byte
            // first.
            const unsigned char* pair = bytes + 4 * i;
            left[i] = static_cast<float>(static_cast<int16_t>(pair[0] | (pair[1] << 8))) * kScale;
            right[i] = static_cast<float>(static_cast<int16_t>(pair[2] | (pair[3] << 8))) * kScale;
        }
    }
    // Runs outside the lock's scope, because seekToFrame enters the same lock itself.
    seekToFrame(m_currentFrame + 1);
    return available ? kFramesPerSector : 0;
}
