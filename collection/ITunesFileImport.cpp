/*
 * Reads a music library file into m_tracks and m_playlists. importXML moves one cursor through the
 * file in document order: the header, then the tracks, then, if asked, the playlists, with each
 * stage starting where the one before left the cursor. A bad track costs only that track, while an
 * error elsewhere ends the reading and keeps what was stored so far. validateEntries then decides
 * the result.
 */
#include "collection/ITunesFileImport.h"

#include "collection/ITunesXMLReader.h"
#include "gp/src/ShownPath.h"
#include "qvxml/src/ReadOnlyDocument.h"

bool ITunesFileImport::importXML(const QV::GP::FileName& file, IAppBase* app, bool readPlaylists)
{
    // A library of many thousand tracks is read once, front to back: the flat read-only tree
    // serves it in a fraction of the DOM's time and memory. It never loads the document type the
    // file names (a web address) nor any other external entity.
    QV::XML::ReadOnlyDocument document;
    if (!document.open(file))
    {
        ITUNES::logImport(Log::eError, "IDS_COULD_NOT_OPEN_ITUNES_LIB", QV::GP::shownPath(file));
        return false;
    }
    QV::XML::Node cursor;
    try
    {
        if (!ITUNES::readHeader(document, cursor))
        {
            ITUNES::logImport(Log::eWarning, "IDS_EMPTY_ITUNES_LIB", QV::GP::shownPath(file));
            return false;
        }
        do
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
            SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
            try
            {
                // The track's contents are read through a copy of the cursor, so after a throw the
                // loop still steps on to the next track.
                const int id = ITUNES::readTrackEntry(cursor, track);
                storeTrack(id, track);
            }
            catch (const ITUNES::tReadError& error)
            {
                Log::log(Log::eWarning, String(error.what()));
            }
        } while (cursor.toNext());

        if (readPlaylists && ITUNES::moveToPlaylist(cursor))
        {
            do
            {
                // getNextPlaylist and moveToPlaylistItems move this copy into the playlist, while
                // cursor stays on its dict for the outer toNext.
                QV::XML::Node at = cursor;
                String name;
                if (!ITUNES::getNextPlaylist(at, name))
                    break;
                m_playlists.emplace_back(name);
                bool smart = false;
                const bool items = ITUNES::moveToPlaylistItems(at, smart);
                m_playlists.back().m_bSmart = smart;
                if (items)
                    do
                        m_playlists.back().m_trackIDs.push_back(ITUNES::readPlaylistItem(at));
                    while (at.toNext());
            } while (cursor.toNext());
        }
    }
    catch (const ITUNES::tReadError& error)
    {
        Log::log(Log::eError,
                 String((std::string(error.what()) + " (" + QV::GP::shownPath(file) + ")").c_str()));
    }
    return validateEntries();
}

bool ITunesFileImport::validateEntries()
{
    if (m_tracks.empty())
    {
        ITUNES::logImport(Log::eWarning, "IDS_EMPTY_ITUNES_LIB", std::string());
        return false;
    }
    // Ids count here even when m_tracks has no such track.
    bool anyListed = false;
    for (const ITUNES::tPlaylist& playlist : m_playlists)
        anyListed = anyListed || !playlist.m_trackIDs.empty();
    if (!anyListed)
        m_playlists.clear();
    return true;
}
