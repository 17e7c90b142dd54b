// Imported tracks and playlists turned into content lists, matched with the collection on the way.
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentList.h"
#include "collection/ITunesFileImport.h"
#include "foundation/Log.h"

#include <ctime>

namespace
{

// Carries the twelve imported fields as they stand: an empty text or a zero replaces the
// destination's value, so a rating or a comment cleared in the library is cleared here too.
void carryFields(const ContentEntryTrack& source, ContentEntryTrack& destination)
{
    // Takes a getter and a setter as member pointers; a field not in the list below keeps the
    // destination's value.
    const auto carry = [&](auto get, auto set) { (destination.*set)((source.*get)()); };
    carry(&ContentEntryTrack::getTitle, &ContentEntryTrack::setTitle);
    carry(&ContentEntryTrack::getArtist, &ContentEntryTrack::setArtist);
    carry(&ContentEntryTrack::getAlbum, &ContentEntryTrack::setAlbum);
    carry(&ContentEntryTrack::getGenre, &ContentEntryTrack::setGenre);
    carry(&ContentEntryTrack::getPlayTime, &ContentEntryTrack::setPlayTime);
    carry(&ContentEntryTrack::getTrackNum, &ContentEntryTrack::setTrackNum);
    carry(&ContentEntryTrack::getTrackNumOf, &ContentEntryTrack::setTrackNumOf);
    carry(&ContentEntryTrack::getImportDatePacked, &ContentEntryTrack::setImportDatePacked);
    carry(&ContentEntryTrack::getBitRate, &ContentEntryTrack::setBitRate);
    carry(&ContentEntryTrack::getLastPlayedDatePacked, &ContentEntryTrack::setLastPlayedDatePacked);
    carry(&ContentEntryTrack::getComment, &ContentEntryTrack::setComment);
    carry(&ContentEntryTrack::getRanking, &ContentEntryTrack::setRanking);
}

// The local calendar date, taken once per generated list.
ITUNES::tDate localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ITUNES::tDate today;
    today.m_day = local.tm_mday;
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 become month 3 of 2024.
    today.m_month = local.tm_mon + 1;
    today.m_year = local.tm_year + 1900;
    return today;
}

// Null when there is no application or it has no collection. The callers have cleared their list
// by then, so it stays empty.
SmartPtr<ContentList> collectionListOf(IAppBase* app)
{
    SmartPtr<ContentList> collection = app ? app->getCollectionList() : nullptr;
    if (!collection)
        Log::log(Log::eError, String("Import: the collection is not loaded; no tracks were listed"));
    return collection;
}

} // namespace

void ITunesFileImport::mergeTrack(SmartPtr<ContentEntryTrack>& source, SmartPtr<ContentEntryTrack>& destination) const
{
    if (source && destination)
        carryFields(*source, *destination);
}

// Without a match the track is completed from its file, whatever merge says. With a match and
// merge off it is left untouched, separate from the collection's track.
void ITunesFileImport::mergeTrackWithCollection(SmartPtr<ContentList>& collection, SmartPtr<ContentEntryTrack>& track,
                                                bool merge) const
{
    if (!collection || !track)
        return;
    SmartPtr<ContentCollection>& entries = collection->getContentCollection();
    SmartPtr<ContentEntry> found = entries ? entries->contains(track->getPrimaryKey()) : nullptr;
    if (!found)
    {
        // A new track: its file's tag fills what the import does not carry, and the imported
        // values win over the tag's.
        SmartPtr<ContentEntryTrack> imported = track->copy();
        // The copy has to be made before this call, because the tag is read into the same object
        // that holds the imported values.
        track->readFileTag(false);
        mergeTrack(imported, track);
        return;
    }
    // The cast below does no check of its own, so any other kind of entry must be turned away
    // here.
    if (!merge || found->getEntryType() != eContentEntryTypeTrack)
        return;
    SmartPtr<ContentEntryTrack> known(static_cast<ContentEntryTrack*>(found.get()));
    mergeTrack(track, known);
    // Only the caller's pointer changes: addListedTrack received it by value, so m_tracks still
    // holds the imported entry.
    track = known;
}

void ITunesFileImport::addListedTrack(SmartPtr<ContentList>& collection, SmartPtr<ContentList>& list,
                                      SmartPtr<ContentEntryTrack> track, bool merge, bool keepDates,
                                      const ITUNES::tDate& today) const
{
    // Without a file name there is no path to match in the collection, so the track is not listed.
    if (!track || !track->hasFileName())
        return;
    // Today's date must be set before the merge, which carries the import date to a known track
    // when merge is on and puts it back after a new track's tag has been read.
    if (!keepDates)
        track->setImportDate(today.m_day, today.m_month, today.m_year);
    mergeTrackWithCollection(collection, track, merge);
    list->add(SmartPtr<ContentEntry>(track), -1, merge, false, true);
}

void ITunesFileImport::generateTracklist(IAppBase* app, SmartPtr<ContentList> list, bool merge, bool keepDates,
                                         bool checkTracks) const
{
    if (!list)
        return;
    list->clear();
    const ITUNES::tDate today = localToday();
    SmartPtr<ContentList> collection = collectionListOf(app);
    if (!collection)
        return;
    // The map yields its tracks by ascending id, each once, not in file order.
    for (const auto& [id, track] : m_tracks)
        addListedTrack(collection, list, track, merge, keepDates, today);
    if (checkTracks)
        list->checkTrackEntries();
}

void ITunesFileImport::generatePlaylist(IAppBase* app, SmartPtr<ContentList> list, int index, bool merge,
                                        bool keepDates, bool checkTracks) const
{
    if (!list)
        return;
    list->clear();
    const ITUNES::tDate today = localToday();
    SmartPtr<ContentList> collection = collectionListOf(app);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!collection || index < 0 || std::size_t(index) >= m_playlists.size())
        return;
    for (const int32_t id : m_playlists[std::size_t(index)].m_trackIDs)
    {
        // Ids come in playlist order and a repeated id is handed on again; one without a track is
        // passed over.
        const auto found = m_tracks.find(id);
        if (found != m_tracks.end())
            addListedTrack(collection, list, found->second, merge, keepDates, today);
    }
    if (checkTracks)
        list->checkTrackEntries();
}
