/*
 * Walks a music library stored as an XML property list and turns it into track fields, playlist
 * names and track ids. Keys and values are neighbouring nodes, so a property reader starts on the
 * key, steps to the value and checks that node's name before using it. readHeader comes first and
 * leaves the cursor on the first track; readTrackEntry then looks up the track's keys in
 * TrackPropertyMap to find their readers. The playlist functions follow, starting from the
 * cursor's place among the tracks. A node of the wrong kind throws tReadError.
 */
#include "collection/ITunesXMLReader.h"

#include "foundation/StringTable.h"
#include "gp/src/FileName.h"
#include "qvxml/src/ReadOnlyDocument.h"
#include "qvxml/src/UnicodeStringConverter.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace ITUNES
{

namespace
{

using QV::XML::Node;

// The location prefix of a file on this machine: the host named explicitly.
constexpr char sc_localFilePrefix[] = "file://localhost/";
// sizeof counts the closing zero, so 18 - 1 leaves the 17 characters of the prefix.
constexpr std::size_t sc_nLocalFilePrefix = sizeof sc_localFilePrefix - 1;

// Callers do their arithmetic in long long and narrow it here, so a result beyond int ends at the
// limit instead of overflowing.
int itunesClampToInt(long long value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

// The C library's atoi without its undefined overflow: out-of-range values are clamped.
int itunesParseInt(const std::string& text)
{
    // Base 10 keeps a leading zero from meaning octal, so the "08" of a date gives 8; text without
    // digits gives 0.
    return itunesClampToInt(std::strtoll(text.c_str(), nullptr, 10));
}

// Steps from a key to its value. A failed step is not reported; callers that need the value rely
// on readValue's name check to notice it.
void itunesToValue(Node& cursor)
{
    cursor.toNext();
}

} // namespace

void logImport(Log::EVerbosity verbosity, const char* key, const std::string& detail)
{
    String text = StringTable::exists(key) ? StringTable::get(key) : String(key);
    if (!detail.empty())
        text = String((std::string(static_cast<const char*>(text)) + " (" + detail + ")").c_str());
    Log::log(verbosity, text);
}

void readValue(Node& cursor, int& value)
{
    if (!cursor.isName("integer"))
        throw tReadError("Nodename 'integer' expected");
    value = itunesParseInt(cursor.getContent());
}

void readValue(Node& cursor, String& value)
{
    if (!cursor.isName("string"))
        throw tReadError("Nodename 'string' expected");
    value = String(cursor.getWStrContent().c_str());
}

void readValue(Node& cursor, tDate& value)
{
    if (!cursor.isName("date"))
        throw tReadError("Nodename 'date' expected");
    // An ISO 8601 stamp taken as written: the day in the library's own time zone, unconverted.
    const std::string text = cursor.getContent();
    // "2024-03-05T10:20:30Z" gives 2024, 3 and 5, and the loop stops before the time. Empty pieces
    // are skipped, and parts that are missing stay 0.
    int pieces[3] = {0, 0, 0};
    int found = 0;
    std::size_t at = 0;
    while (found < 3 && at < text.size())
    {
        const std::size_t end = text.find_first_of("-T:Z", at);
        const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!piece.empty())
            pieces[found++] = itunesParseInt(piece);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    value.m_year = pieces[0];
    value.m_month = pieces[1];
    value.m_day = pieces[2];
}

namespace
{

// The text of the value that follows the key at the cursor.
String readTextValue(Node& cursor)
{
    itunesToValue(cursor);
    String text;
    readValue(cursor, text);
    return text;
}

} // namespace

void ContentEntryTrackPropertyScheduler::setTitle(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    track->setTitle(readTextValue(cursor));
}

void ContentEntryTrackPropertyScheduler::setArtist(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    track->setArtist(readTextValue(cursor));
}

void ContentEntryTrackPropertyScheduler::setAlbum(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    track->setAlbum(readTextValue(cursor));
}

void ContentEntryTrackPropertyScheduler::setGenre(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    track->setGenre(readTextValue(cursor));
}

void ContentEntryTrackPropertyScheduler::setTrackNum(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    int value = 0;
    readValue(cursor, value);
    track->setTrackNum(value);
}

// Known to the table but not stored. The cursor stays on the key, and readTrackEntry's loop then
// passes over the value because it is not a key.
void ContentEntryTrackPropertyScheduler::setBPM(Node&, SmartPtr<ContentEntryTrack>&) {}

void ContentEntryTrackPropertyScheduler::setImportDate(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    tDate date;
    readValue(cursor, date);
    track->setImportDate(date.m_day, date.m_month, date.m_year);
}

void ContentEntryTrackPropertyScheduler::setLastPlayedDate(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    tDate date;
    readValue(cursor, date);
    track->setLastPlayedDate(date.m_day, date.m_month, date.m_year);
}

void ContentEntryTrackPropertyScheduler::setComment(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    track->setComment(readTextValue(cursor));
}

void readPlayTime(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    int milliseconds = 0;
    readValue(cursor, milliseconds);
    // Milliseconds rounded to the nearest second: 1499 gives 1 and 1500 gives 2. Adding 500 in
    // long long keeps a value near INT_MAX from overflowing.
    track->setPlayTime(itunesClampToInt((static_cast<long long>(milliseconds) + 500) / 1000));
}

void readBitRate(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    int kbits = 0;
    readValue(cursor, kbits);
    track->setBitRate(itunesClampToInt(static_cast<long long>(kbits) * 1000));
}

void readRanking(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    int rating = 0;
    readValue(cursor, rating);
    // Scales 0 to 100 onto 0 to 255, rounding down: 80 gives 204 and 50 gives 127.
    track->setRanking(itunesClampToInt(static_cast<long long>(rating) * 255 / 100));
}

int getHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decodeFileLocation(const std::string& location)
{
    // A location with another host or scheme yields an empty path, as does the bare prefix, which
    // names no file.
    if (location.size() <= sc_nLocalFilePrefix ||
        location.compare(0, sc_nLocalFilePrefix, sc_localFilePrefix) != 0)
        return {};
    std::string bytes;
    bytes.reserve(location.size() - sc_nLocalFilePrefix);
    const std::size_t end = location.size();
    // The prefix's last slash is skipped here and put back in the result. After the prefix,
    // "Music/a%20b.mp3/" becomes "/Music/a b.mp3": the escape is decoded and one slash at the end
    // is dropped.
    for (std::size_t i = sc_nLocalFilePrefix; i < end; ++i)
    {
        const char c = location[i];
        // An escape needs both digits inside the text; a "%" without them stands for itself.
        if (c == '%' && i + 2 < end && getHex(location[i + 1]) >= 0 && getHex(location[i + 2]) >= 0)
        {
            bytes.push_back(char(getHex(location[i + 1]) << 4 | getHex(location[i + 2])));
            // Skips both digits so that decoded bytes are not read again: "%2520" gives "%20", not
            // a space.
            i += 2;
        }
        else if (c == '/' && i + 1 == end)
            break;
        else
            bytes.push_back(c);
    }
    if (bytes.find('\0') != std::string::npos)
    {
        // A zero byte would cut the path short and name another file.
        Log::log(Log::eWarning,
                 String(("iTunes import: the location " + location + " holds a zero byte; the track has no file")
                            .c_str()));
        return {};
    }
    // Taken as UTF-8; a malformed sequence becomes a replacement character, not a failure.
    return "/" + QV::XML::UnicodeStringConverter::utf16ToNarrow(
                     QV::XML::UnicodeStringConverter::narrowToUTF16(bytes));
}

void readFileLocation(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    itunesToValue(cursor);
    String text;
    readValue(cursor, text);
    const std::string posix = decodeFileLocation(std::string(static_cast<const char*>(text)));
    const std::string colon = posix.empty() ? std::string() : QV::GP::FileName::POSIX2HFSPath(posix);
    QV::GP::FileName name;
    if (!colon.empty())
        name.setFullAsFile(colon);
    // Set even when empty, so an unusable location leaves the track without a file but keeps its
    // other fields.
    track->setFileName(name);
}

// Row order affects only speed, but the number of rows must match sc_nTrackProperties, because
// readPropertyMap walks that many. A null reader marks a key that is recognised and ignored.
const TrackProperty TrackPropertyMap[sc_nTrackProperties] = {
    {"Name", &ContentEntryTrackPropertyScheduler::setTitle},
    {"Artist", &ContentEntryTrackPropertyScheduler::setArtist},
    {"Album", &ContentEntryTrackPropertyScheduler::setAlbum},
    {"Genre", &ContentEntryTrackPropertyScheduler::setGenre},
    {"Kind", nullptr},
    {"Size", nullptr},
    {"Total Time", &readPlayTime},
    {"Track Number", &ContentEntryTrackPropertyScheduler::setTrackNum},
    {"BPM", &ContentEntryTrackPropertyScheduler::setBPM},
    {"Date Modified", nullptr},
    {"Date Added", &ContentEntryTrackPropertyScheduler::setImportDate},
    {"Bit Rate", &readBitRate},
    {"Sample Rate", nullptr},
    {"Play Date UTC", &ContentEntryTrackPropertyScheduler::setLastPlayedDate},
    {"Comments", &ContentEntryTrackPropertyScheduler::setComment},
    {"Track Type", nullptr},
    {"Location", &readFileLocation},
    {"File Folder Count", nullptr},
    {"Library Folder Count", nullptr},
    {"Rating", &readRanking},
};

bool readPropertyMap(const char* key, Node& cursor, int& row, SmartPtr<ContentEntryTrack>& track)
{
    // The library writes a track's keys in the table's order, so the search starting after the
    // previous match finds nearly every key at its first try.
    const int start = (row % sc_nTrackProperties + sc_nTrackProperties) % sc_nTrackProperties;
    // At most one full turn through the table. After "Genre" in row 3, row is 4, so "Total Time"
    // in row 6 is found at n = 2.
    for (int n = 0; n < sc_nTrackProperties; ++n)
    {
        const int i = (start + n) % sc_nTrackProperties;
        if (std::strcmp(TrackPropertyMap[i].m_key, key) != 0)
            continue;
        row = (i + 1) % sc_nTrackProperties;
        if (TrackPropertyMap[i].m_reader)
            TrackPropertyMap[i].m_reader(cursor, track);
        return true;
    }
    return false;
}

bool readHeader(const QV::XML::ReadOnlyDocument& document, Node& cursor)
{
    Node root;
    if (!document.getRoot(root, 1))
        throw tReadError("XML root not found");
    if (!root.isName("plist"))
        throw tReadError("XML doc is not a playlist");
    if (root.getAttribute("version") != "1.0")
        throw tReadError("XML playlist has unknown version");
    cursor = root;
    if (!cursor.toChild() || !cursor.isName("dict") || !cursor.toChild())
        throw tReadError("XML playlist has wrong format");
    do
    {
        // In a do-while, continue still runs the toNext in the condition, so the walk moves on
        // past values.
        if (!cursor.isName("key"))
            continue;
        const std::string key = cursor.getContent();
        if (key == "Major Version" || key == "Minor Version")
        {
            itunesToValue(cursor);
            int version = 0;
            readValue(cursor, version);
            if (version != 1)
                throw tReadError("XML playlist has unknown version");
        }
        else if (key == "Application Version" || key == "Music Folder" || key == "Library Persistent ID")
        {
            itunesToValue(cursor);
            String ignored;
            readValue(cursor, ignored);
        }
        else if (key == "Tracks")
        {
            if (!cursor.toNext() || !cursor.isName("dict"))
                throw tReadError("XML playlist has wrong format");
            // On success the cursor is on the first track's key; an empty dict gives false, as
            // does a library without "Tracks".
            return cursor.toChild();
        }
    } while (cursor.toNext());
    return false;
}

int readTrackEntry(Node& cursor, SmartPtr<ContentEntryTrack>& track)
{
    if (!cursor.isName("key"))
        throw tReadError("Nodename 'key' expected");
    if (!cursor.toNext() || !cursor.isName("dict"))
        throw tReadError("Nodename 'dict' expected");
    // An empty dict, like one without a "Track ID", gives id 0.
    int id = 0;
    // The copy goes down into the properties while cursor stays on the track's dict, from where
    // the caller's toNext reaches the next track's key.
    Node child = cursor;
    if (!child.toChild())
        return id;
    int row = 0;
    do
    {
        if (!child.isName("key"))
            continue;
        const std::string key = child.getContent();
        if (key == "Track ID")
        {
            itunesToValue(child);
            readValue(child, id);
        }
        else if (!readPropertyMap(key.c_str(), child, row, track))
            itunesToValue(child);
    } while (child.toNext());
    return id;
}

// Must start among the tracks: toParent climbs to the "Tracks" dict, and "Playlists" has to be the
// very next key. The cursor moves only on success, to the first playlist.
bool moveToPlaylist(Node& cursor)
{
    Node at = cursor;
    if (!at.toParent() || !at.toNext() || !at.isName("key") || at.getContent() != "Playlists" || !at.toNext() ||
        !at.isName("array") || !at.toChild())
        return false;
    cursor = at;
    return true;
}

// "Name" must be the first key. On success the cursor is left on the name's value, where
// moveToPlaylistItems takes up its scan.
bool getNextPlaylist(Node& cursor, String& name)
{
    if (!cursor.isName("dict"))
        return false;
    Node at = cursor;
    if (!at.toChild() || !at.isName("key") || at.getContent() != "Name")
        return false;
    itunesToValue(at);
    readValue(at, name);
    cursor = at;
    return true;
}

// The scan stops at "Playlist Items", so only a "Smart Info" that comes before it sets smart,
// which the caller must start as false. An empty array also returns false, as there is no item to
// read.
bool moveToPlaylistItems(Node& cursor, bool& smart)
{
    while (cursor.toNext())
    {
        if (!cursor.isName("key"))
            continue;
        const std::string key = cursor.getContent();
        if (key == "Smart Info")
            smart = true;
        else if (key == "Playlist Items")
            return cursor.toNext() && cursor.isName("array") && cursor.toChild();
    }
    return false;
}

// Reads through a copy, so the caller's toNext moves from item to item. A throw ends the reading
// of playlists in importXML, which keeps the ids gathered so far.
int readPlaylistItem(Node& cursor)
{
    if (!cursor.isName("dict"))
        throw tReadError("Nodename 'dict' expected");
    Node at = cursor;
    if (!at.toChild() || !at.isName("key"))
        throw tReadError("Nodename 'key' expected");
    if (at.getContent() != "Track ID")
        throw tReadError("Nodecontent 'Track ID' expected");
    itunesToValue(at);
    int id = 0;
    readValue(at, id);
    return id;
}

} // namespace ITUNES
