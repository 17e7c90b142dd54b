// The control automation store: records a mix as the values of the engine's recorded controls and
// the decks' tracks, one tick per engine block, replays it into the same controls (single
// channels may be taken over by the DJ and recorded over), keeps it in ".qrw" mix files, and
// derives track markers and a history of the played segments from it.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentList.h"
#include "collection/ContentListHistory.h"
#include "engine/MixAutomation.h"
#include "foundation/SmartPtr.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/FileName.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Control;
class ControlManager;
class ContentCollectionManager;
class IAppBase;

namespace recording
{

// Threads.
// - Audio thread (the engine's block, or the mix export's worker while the device is muted):
//   getAutomatedValues, recordAutomatedValues, setCurrentDeckEntry, getCurrentDeckEntry,
//   setAutomate, setRewrite, setControlRewrite and the flag queries. They never wait, allocate or
//   log: the data lock is only tried (a busy lock skips that block's read or tick), the record
//   buffer is grown ahead of need by the store's own grower thread, and the decks' tracks go
//   into a table sized at construction.
// - Main thread: everything else. Buffers are built aside and swapped in under a short hold of
//   the lock; positioning and the mix information take it per tick.
// - addControl before the audio thread starts; the recorded set never changes afterwards.
class AudioControlAutomate : public engine::MixAutomation
{
public:
    static constexpr int c_iDecks = 4;
    // Tracks loaded into the decks during one mix; later loads are recorded as "no track".
    static constexpr uint32_t c_uMaxTracks = 4096;
    static constexpr int c_iVersion = 7;

    enum EControlID : unsigned
    {
        eCrossfader = 5,
        eDeckPlay = 100,
        eDeckVolume = 102,
        eDeckAssign = 128,
        eTrackByLegacyId = 1024,
        eOldSkipA = 1026,
        eOldSkipB = 1027,
        eOldSpeed = 1032,
        eTrackNumber = 1034,
        eSpeed = 1035,
        eLength = 2108,
        ePosition = 2109,
    };

    // What the ticks read so far say of the decks (stored values: value minus minimum).
    struct PositionInfo
    {
        PositionInfo() { reset(); }
        void reset();
        int32_t m_crossfader;
        int32_t m_assign[c_iDecks];
        int32_t m_track[c_iDecks];
        int32_t m_volume[c_iDecks];
        uint8_t m_playing[c_iDecks];
        uint8_t m_moving[c_iDecks];
    };

    AudioControlAutomate();
    ~AudioControlAutomate() override;
    AudioControlAutomate(const AudioControlAutomate&) = delete;
    AudioControlAutomate& operator=(const AudioControlAutomate&) = delete;

    // Main thread. init takes the application's control and collection managers (either may be
    // missing) and creates the track and history lists; deinit releases them and empties the store.
    // A store that only reads a mix file aside (withControls false) leaves the application's
    // position and length controls to the mix recorder's own store.
    bool init(IAppBase* app, bool withControls = true);
    void deinit();

    bool addControl(Control* control, unsigned char channel, bool rewritable, bool notByValue);
    bool addControl(Control* control, bool rewritable, bool notByValue) override;

    // Audio thread.
    bool getAutomate() override { return m_automate.load(std::memory_order_acquire); }
    bool getRecord() override { return m_record.load(std::memory_order_acquire); }
    void setAutomate(bool on) override;
    bool getAutomatedValues(bool advance, bool apply, unsigned* posA, unsigned* posB) override
    {
        return getAutomatedValues(advance, apply, posA, posB, nullptr);
    }
    // info: the summary to update (the store's own when null).
    bool getAutomatedValues(bool advance, bool apply, unsigned* posA, unsigned* posB, PositionInfo* info);
    void recordAutomatedValues() override;
    SmartPtr<ContentEntry> getCurrentDeckEntry(int deck) override;
    void setCurrentDeckEntry(int deck, const SmartPtr<ContentEntry>& entry) override;
    void setControlRewrite(unsigned id, unsigned char channel, bool take) override;
    void setRewrite(bool on) override;
    bool getRewrite() override { return m_anyRewritten.load(std::memory_order_relaxed); }
    bool getAnyRewritten() const { return m_anyRewritten.load(std::memory_order_relaxed); }
    bool isRepositionPending() override { return m_seekPending.load(std::memory_order_acquire); }
    void clearRepositionPending() override { m_seekPending.store(false, std::memory_order_release); }
    bool isOldMixFile() override { return m_oldFile.load(std::memory_order_relaxed); }
    // Ticks the audio thread could not record because the record buffer had no room (the grower
    // fell behind) or the lock was held; 0 in a healthy take.
    uint32_t getDroppedTicks() const { return m_droppedTicks.load(std::memory_order_relaxed); }

    // Main thread.
    void setRecord(bool on) override;
    // Empties the store; with all, the title and comment too.
    void reset(bool all);

    uint32_t getRecordedTicks() const { return m_recordedTicks.load(std::memory_order_acquire); }
    float getRecordedTime() const;
    static float getTimeFromTick(uint32_t tick);
    static uint32_t getTickFromTime(float seconds);
    uint32_t getRecordedSize() const { return m_writeOffset.load(std::memory_order_acquire); }
    // The tracks the mix uses, item i being track number i + 1.
    SmartPtr<ContentList> getTrackList();
    std::string getMixTitle() const;
    const std::string& getMixComment() const { return m_comment; }
    const std::string& getMixFileName() const { return m_fileName; }
    bool isModified() const { return m_modified; }

    // Mix files. save writes the whole file or leaves the old one untouched: false when it could
    // not be written completely (the log names the file). load keeps the current mix when the
    // file cannot be read whole (the log names the file and the reason).
    bool save(const QV::GP::FileName& file, bool compress);
    bool load(const QV::GP::FileName& file);
    // Walks a block of control data tick by tick; when it ends exactly at size with fewer whole
    // ticks than the store counts, the store's tick count drops to those. The data are
    // little-endian, as this host, so no byte is turned whatever swap says.
    void swapStreamEndian(const uint8_t* data, uint32_t size, bool swap);

    // Positioning, track markers and the mix history (main thread).
    void setPosition(uint32_t tick);
    uint32_t getPosition() const { return m_position.load(std::memory_order_acquire); }
    void seekForward(uint32_t n);
    void seekBackward(uint32_t n);
    void seekToTrack(int track);
    void seekPrevTrack();
    void seekNextTrack();
    // Drops the mix before the current position (rounded down to a full tick); nothing while
    // playing or recording, or with 2 ticks or fewer.
    void cut();
    bool isPositionStreamEnd() const;
    int getTracks() const { return static_cast<int>(m_markers.size()); }
    int getCurrentTrack() const;
    uint32_t getPrevTrack() const;
    uint32_t getNextTrack() const;
    const std::vector<uint32_t>& getMarkers() const { return m_markers; }
    SmartPtr<ContentListHistory> getMixHistoryList() { return m_history; }
    bool checkTracksAvailable(bool checkAgain);
    bool buildMixInfo();
    bool addMixInfoTrack(int deck, int index, uint32_t startMs, uint32_t durationMs);

private:
    struct Entry
    {
        Control* m_control = nullptr;
        uint16_t m_id = 0;
        uint8_t m_channel = 0;
        bool m_rewritable = false;
        bool m_notByValue = false;
        int32_t m_lastRecorded = 0;
        std::atomic<bool> m_rewritten{false};
    };

    // The stream, swapped as a whole under the lock.
    struct TickData
    {
        std::vector<uint8_t> m_data;
        std::vector<SmartPtr<ContentEntry>> m_tracks; // c_uMaxTracks slots
        uint32_t m_trackCount = 0;
        // Older mixes name a deck's track by the id its list entry had in the file: id and track
        // number, ordered by id, for the audio thread to search without the list's lock.
        std::vector<std::pair<int32_t, uint32_t>> m_legacyTracks;
        uint32_t m_ticks = 0;
        bool m_old = false;
    };

    // Under the lock: writes one tick standing for tick index, false when there is no room; and
    // the ticks the replay has passed during a take that are not written yet.
    bool writeTickLocked(uint32_t index);
    void writeTakeTicksLocked();
    // Reads one tick under the lock already held.
    bool readTickLocked(bool advance, bool apply, unsigned* posA, unsigned* posB, PositionInfo* info);
    Entry* findEntry(unsigned id, unsigned channel);
    // The track number of a legacy track record's stored value; 0 when it names no track.
    int32_t legacyTrackNumber(uint32_t stored) const;
    void setPositionValue(uint32_t tick);
    void setRecordedTicksValue(uint32_t ticks);
    void resetLocked();
    // Main thread: hands the tracks the audio thread appended to the track list.
    void syncTrackList();
    // Grower thread body, and one check of the record buffer's room.
    void growLoop();
    void growRecordBuffer();
    // Audio thread, under the lock: swaps in a bigger record buffer the grower has offered.
    void takeSpareLocked();
    // Main thread, with m_growerMutex held and the lock: hands out the spare buffer, for the
    // caller to free after the lock.
    void dropSpare(std::vector<uint8_t>& out);
    uint32_t recordReserve() const;
    bool readFile(const QV::GP::FileName& file, TickData& stream, SmartPtr<ContentList>& list, std::string& why);

    IAppBase* m_app = nullptr;
    ControlManager* m_controls = nullptr;
    SmartPtr<ContentCollectionManager> m_collectionManager;
    bool m_bound = false;
    std::vector<std::unique_ptr<Entry>> m_entries;
    size_t m_maxTickBytes = 2;

    mutable QV::GP::CriticalSection m_lock;
    TickData m_stream;
    uint32_t m_readOffset = 0;
    std::atomic<uint32_t> m_position{0};
    std::atomic<uint32_t> m_recordedTicks{0};
    // The record buffer: its whole size is usable; m_writeOffset bytes hold the take.
    std::vector<uint8_t> m_recordBuffer;
    std::atomic<uint32_t> m_writeOffset{0};
    std::atomic<bool> m_record{false};
    std::atomic<bool> m_automate{false};
    std::atomic<bool> m_seekPending{false};
    std::atomic<bool> m_oldFile{false};
    std::atomic<bool> m_anyRewritten{false};
    std::atomic<uint32_t> m_droppedTicks{0};
    std::atomic<uint32_t> m_blockCounter{0};
    bool m_takeStart = false;
    uint32_t m_takeReads = 0;
    Control* m_trackNumberControl = nullptr;
    int32_t m_lastTrack[c_iDecks] = {-1, -1, -1, -1};
    SmartPtr<ContentEntry> m_deckEntries[c_iDecks];
    int32_t m_deckPos[2] = {-1, -1};
    PositionInfo m_info;

    // Main thread only.
    uint32_t m_listedTracks = 0;
    std::vector<uint32_t> m_markers;
    std::string m_title;
    std::string m_comment;
    std::string m_fileName;
    SmartPtr<ContentList> m_trackList;
    SmartPtr<ContentListHistory> m_history;
    bool m_modified = false;
    bool m_tracksAvailable = true;

    enum ESpare : int
    {
        eSpareNone,
        eSpareOffered,
        eSpareTaken,
    };
    std::vector<uint8_t> m_spare;
    uint32_t m_spareFrom = 0;
    std::atomic<int> m_spareState{eSpareNone};
    std::thread m_grower;
    std::mutex m_growerMutex;
    std::condition_variable m_growerWake;
    bool m_growerStop = false;
};

} // namespace recording
