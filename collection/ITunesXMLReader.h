// The readers of the music library file, an XML property list: each takes the cursor, moves it,
// and throws ITUNES::tReadError on a shape it does not accept. Called on the importing thread.
#pragma once

#include "collection/ITunesFileImport.h"
#include "foundation/Log.h"
#include "qvxml/src/Node.h"

namespace QV::XML
{
class ReadOnlyDocument;
} // namespace QV::XML

namespace ITUNES
{

using TrackReader = void (*)(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);

struct TrackProperty
{
    const char* m_key;
    TrackReader m_reader; // null: the key is known and its value passed over
};

inline constexpr int sc_nTrackProperties = 20;
extern const TrackProperty TrackPropertyMap[sc_nTrackProperties];

// The readers of the table that set one field each through the track's setter.
class ContentEntryTrackPropertyScheduler
{
public:
    static void setTitle(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setArtist(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setAlbum(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setGenre(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setTrackNum(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    // The library's tempo is not taken: the cursor stays on the key.
    static void setBPM(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setImportDate(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setLastPlayedDate(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
    static void setComment(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
};

void readPlayTime(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
void readBitRate(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
void readRanking(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
void readFileLocation(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);

// The cursor stands on the value element.
void readValue(QV::XML::Node& cursor, int& value);
void readValue(QV::XML::Node& cursor, String& value);
void readValue(QV::XML::Node& cursor, tDate& value);

// Leaves the cursor on the first child of the track dictionary; false when there are no tracks.
bool readHeader(const QV::XML::ReadOnlyDocument& document, QV::XML::Node& cursor);
// The cursor stands on the track's key; returns the track's "Track ID" (0 without one).
int readTrackEntry(QV::XML::Node& cursor, SmartPtr<ContentEntryTrack>& track);
// Searches the table from row (wrapping) and moves row past a match.
bool readPropertyMap(const char* key, QV::XML::Node& cursor, int& row, SmartPtr<ContentEntryTrack>& track);

// From the last child of the track dictionary to the first playlist.
bool moveToPlaylist(QV::XML::Node& cursor);
// On a playlist dictionary: false when it is none or does not begin with its name.
bool getNextPlaylist(QV::XML::Node& cursor, String& name);
// From the name's value to the first item; smart is set when the criteria come first.
bool moveToPlaylistItems(QV::XML::Node& cursor, bool& smart);
int readPlaylistItem(QV::XML::Node& cursor);

// 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", -1 for anything else.
int getHex(char c);
// The POSIX path of a "file://localhost/" location, decoded; empty for any other location, and
// for one that decodes to a zero byte (with a warning naming the location).
std::string decodeFileLocation(const std::string& location);

// The user's text of a string-table key (the key itself when no table is loaded), logged with
// the detail that names the file or the cause.
void logImport(Log::EVerbosity verbosity, const char* key, const std::string& detail);

} // namespace ITUNES
