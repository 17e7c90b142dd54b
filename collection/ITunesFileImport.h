// The result of importing a music library file or a music player's database: new, stand-alone
// track entries by the library's track id, and the library's playlists as lists of those ids.
// Nothing enters the collection until generateTracklist or generatePlaylist merges it in.
#pragma once

#include "collection/ContentEntryTrack.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"
#include "gp/src/FileName.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class IAppBase;
class ContentList;
class RemovableDrives;

namespace ITUNES
{

struct tPlaylist
{
    tPlaylist() = default;
    explicit tPlaylist(const String& name) : m_name(name) {}

    String m_name;
    // File order; duplicates and ids without a track are kept.
    std::vector<int32_t> m_trackIDs;
    bool m_bSmart = false;
};

struct tDate
{
    int32_t m_day = 0;
    int32_t m_month = 0;
    int32_t m_year = 0;
};

// Thrown only inside the readers and caught at the import's boundary, where it is logged.
class tReadError : public std::logic_error
{
public:
    explicit tReadError(const std::string& message) : std::logic_error(message) {}
};

} // namespace ITUNES

// One object per import, used by one thread at a time (the dialog's, or the player import
// thread). No import empties it first: a second import adds tracks (replacing equal ids) and
// appends playlists.
class ITunesFileImport
{
public:
    using TrackMap = std::map<int32_t, SmartPtr<ContentEntryTrack>>;

    ITunesFileImport() = default;
    ITunesFileImport(const ITunesFileImport&) = delete;
    ITunesFileImport& operator=(const ITunesFileImport&) = delete;

    // Reads the library file (an XML property list); the playlists only when readPlaylists is set.
    bool importXML(const QV::GP::FileName& file, IAppBase* app, bool readPlaylists);
    // The database of the player on that drive, or else the audio files in its music folder.
    // abort may be null; another thread may set it.
    bool importIPod(IAppBase* app, RemovableDrives& drives, unsigned drive, const std::atomic<bool>* abort);
    bool readIPodDatabase(IAppBase* app, RemovableDrives& drives, unsigned drive);
    // The database file of the player mounted as volume; its track locations are joined to it.
    bool readIPodDatabase(IAppBase* app, const QV::GP::FileName& file, const char* volume);
    bool readIPodContent(IAppBase* app, RemovableDrives& drives, unsigned drive, const std::atomic<bool>* abort);
    // The last step of every import: false for no tracks; drops the playlists when none lists one.
    bool validateEntries();

    // The merge into the collection; the collection must have been loaded (the application
    // answers getCollectionList). They run on the caller's thread and change collection tracks
    // through their setters.
    // Carries the twelve imported fields from source to destination as they stand.
    void mergeTrack(SmartPtr<ContentEntryTrack>& source, SmartPtr<ContentEntryTrack>& destination) const;
    // Matches the track with the collection by path, letter case aside; on a match with merge on,
    // track afterwards names the collection's track.
    void mergeTrackWithCollection(SmartPtr<ContentList>& collection, SmartPtr<ContentEntryTrack>& track,
                                  bool merge) const;
    // checkTracks runs the list's readability check afterwards, as generatePlaylist's check does.
    void generateTracklist(IAppBase* app, SmartPtr<ContentList> list, bool merge, bool keepDates,
                           bool checkTracks) const;
    // index must name a playlist of getPlaylists.
    void generatePlaylist(IAppBase* app, SmartPtr<ContentList> list, int index, bool merge, bool keepDates,
                          bool checkTracks) const;

    const TrackMap& getTracks() const { return m_tracks; }
    const std::vector<ITUNES::tPlaylist>& getPlaylists() const { return m_playlists; }

private:
    void storeTrack(int32_t id, const SmartPtr<ContentEntryTrack>& track) { m_tracks[id] = track; }
    void addListedTrack(SmartPtr<ContentList>& collection, SmartPtr<ContentList>& list,
                        SmartPtr<ContentEntryTrack> track, bool merge, bool keepDates, const ITUNES::tDate& today) const;

    TrackMap m_tracks;
    std::vector<ITUNES::tPlaylist> m_playlists;
};
