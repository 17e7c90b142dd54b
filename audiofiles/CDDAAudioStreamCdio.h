// One track of the inserted audio CD, one interface frame per CD sector (588 stereo sample frames
// at 44100 Hz). The stream never reads the drive itself: one process-wide reader thread serves
// the fill requests of up to five open CD streams, reading runs of sectors into each stream's
// window of 1024 sectors. fetchData never waits for the drive: a sector that has not arrived is
// reported as missing, and every fetch or seek schedules the next read-ahead.
//
// Threads: open on the deck's load thread, seekToFrame and fetchData on its refresh thread; the
// reader thread fills the window; the track table is scanned on the collection's drive-table and
// browser threads, which serialise their scans with their own lock.
#pragma once

#include "audiofiles/CDDAAudioStream.h"
#include "dsp/src/FrameRingBuffer.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"
#include "gp/src/Thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace plat::cd
{
struct Reader;
struct TocSession;
} // namespace plat::cd

class CDDAAudioStreamCdio : public CDDAAudioStream
{
public:
    static constexpr int kSectorBytes = 2352;
    static constexpr int kFramesPerSector = 588;
    static constexpr int kMaxTracks = 99;
    static constexpr int kRequestSlots = 5;
    static constexpr unsigned kRingSectors = 1024;

    struct TrackEntry
    {
        int32_t startBlock = 0; // first sector of the track
        int32_t endBlock = 0;   // last sector of the track
    };

    CDDAAudioStreamCdio();
    // Gives back the request slot and the drive: the reader thread must never see a deleted stream.
    ~CDDAAudioStreamCdio() override;
    CDDAAudioStreamCdio(const CDDAAudioStreamCdio&) = delete;
    CDDAAudioStreamCdio& operator=(const CDDAAudioStreamCdio&) = delete;

    const char* getTitel() override { return ""; }
    int getSampleRate() override { return 44100; }
    bool open(const char* path) override;
    void close() override;
    int getFrameSize() override { return kFramesPerSector; }
    int getMaxFrames() override;
    int seekToFrame(int frame) override;
    int getCurrentFrame() override { return m_currentFrame; }
    float getMSPerFrame() override { return 13.333333f; }
    int fetchData(float* left, float* right) override;

    // The reader thread: started by the application module's start-up, stopped first at shutdown.
    static bool staticInit();
    static void staticDeInit();

    // The track table.
    static int scanCD();
    static bool getTrackInfo(int trackIndex, int* seconds);
    static void removeCD();
    // False while a CD stream is open or when the drive refuses.
    static bool ejectCD();
    // Reads the table of contents of the volumeIndex-th audio CD (from 0) into table.
    static int scanAudioCDVolume(int volumeIndex, TrackEntry* table);
    static int readTOCData(const std::string& device, TrackEntry* table);
    // The audio tracks of the sessions, in disc order, into table; returns their number.
    static int fillTrackTable(const std::vector<plat::cd::TocSession>& sessions, TrackEntry* table);
    // CD streams holding a request slot.
    static int activeStreams();

    static TrackEntry s_TrackEntries[kMaxTracks];
    static int32_t s_iTracks;

private:
    struct FillRequest
    {
        CDDAAudioStreamCdio* stream = nullptr; // null: nothing pending
        int32_t first = 0;
        int32_t count = 0;
        bool done = true;
    };

    class MyThread : public QV::GP::Thread
    {
    public:
        void run() override;
    };

    // Under s_threadCriticalSection.
    void postRequest(int32_t first, int32_t count);
    void releaseSlot();
    int32_t trackSectors() const;
    static void serveRequest(int slot);

    int32_t m_currentFrame = 0;
    plat::cd::Reader* m_pReader = nullptr;
    int32_t m_trackIndex = -1;
    int32_t m_requestSlot = -1;
    FrameRingBuffer m_ring;
    std::vector<unsigned char> m_sectorBuffer; // written by the reader thread only
    std::vector<unsigned char> m_frame;        // one sector for fetchData

    static CDDAAudioStreamCdio* s_apCDDARequestSlotUsed[kRequestSlots];
    static FillRequest s_aCDDAFillRequest[kRequestSlots];
    static int32_t s_iActiveAudioStreams;
    static QV::GP::CriticalSection s_threadCriticalSection;
    static QV::GP::HEvent s_eventLoadThread;
    static MyThread* s_pThreadLoader;
    static std::atomic<bool> s_bRunLoadThread;
    static std::mutex s_deviceMutex;
    static std::string s_strDevice; // the drive of the scanned CD; under s_deviceMutex
};
