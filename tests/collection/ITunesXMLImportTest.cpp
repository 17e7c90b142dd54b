// The music library file read into tracks and playlists: a library written by Python's plistlib,
// the location decoding, every read error from a file that provokes it, and a document type that
// names a server which must never be asked.
#include "FileTypesTest.h"

#include "collection/ITunesFileImport.h"
#include "collection/ITunesXMLReader.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{

namespace fs = std::filesystem;

// The short document type for libraries spelled out by hand. The first case of the error table
// shows why they need one: without a document type before the root the import stops at "XML root
// not found" and never reaches the check a case is after.
const std::string kItxDoctype = "<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\">";

// Goes through the String's const char* conversion into a std::string, so that EXPECT_EQ compares
// the characters and not two pointers.
std::string itxText(const String& text)
{
    return static_cast<const char*>(text);
}

// Looks for the text anywhere within a single logged line, so a test names only the telling part
// of a message. Text spread over two lines is not found.
bool itxLogged(const LogLines& log, const std::string& text)
{
    return std::any_of(log.m_lines.begin(), log.m_lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A property list with the document type and header the library writes, around the given tracks
// and (when not empty) playlists.
std::string itxLibrary(const std::string& tracks, const std::string& playlists = "")
{
    // The tracks and playlists are pasted in as they stand, with no escaping or checking. Callers
    // rely on this to put broken shapes among sound ones, and have to bring the keys that go
    // before each track themselves.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://127.0.0.1:9/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\"><dict>\n"
                       "<key>Major Version</key><integer>1</integer><key>Minor Version</key><integer>1</integer>\n"
                       "<key>Application Version</key><string>4.6</string>\n"
                       "<key>Tracks</key><dict>\n" +
                       tracks + "</dict>\n";
    // Empty text leaves out the Playlists key altogether; it does not write an empty array.
    if (!playlists.empty())
        text += "<key>Playlists</key><array>\n" + playlists + "</array>\n";
    return text + "</dict></plist>\n";
}

// The id is written twice, as the key in the Tracks dictionary and as the Track ID inside the
// track. The name is not escaped, which lets the entity test pass "&x;" as a live reference, and
// the extra fields follow the name.
std::string itxTrack(int id, const std::string& name, const std::string& more = "")
{
    return "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" + std::to_string(id) +
           "</integer><key>Name</key><string>" + name + "</string>" + more + "</dict>\n";
}

// With items off, the Playlist Items key is missing; with items on and no ids, the key is there
// with an empty array. Both are ways for a playlist to list nothing, and the reading test uses
// both. The name comes first because the reader expects a playlist to begin with it.
std::string itxPlaylist(const std::string& name, const std::vector<int>& ids, bool items = true)
{
    std::string text = "<dict><key>Name</key><string>" + name + "</string>";
    if (items)
    {
        text += "<key>Playlist Items</key><array>";
        for (int id : ids)
            text += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
        text += "</array>";
    }
    return text + "</dict>\n";
}

class ITunesXMLImportTest : public FileTypesTest
{
protected:
    // Every call writes to the same path, so a document has to be imported before the next one is
    // written. The importer takes a FileName built from an HFS path, hence the conversion from the
    // POSIX one.
    QV::GP::FileName itxWrite(const std::string& text)
    {
        const fs::path path = m_dir / "iTunes Music Library.xml";
        testsupport::writeFile(path, text);
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string()));
    }

    // The test framework builds a new fixture for each test, so no library file carries over from
    // one test to another.
    testsupport::TempDir m_dir;
    SettingsApp m_app;
};

// Python writes the library, so the reader faces a property list that these helpers did not shape.
// The same file is then imported under three time zones, and every field is checked in each.
TEST_F(ITunesXMLImportTest, ALibraryWrittenByPlistlibGivesItsTracksFieldsAndPlaylists)
{
    if (!testsupport::haveTool("python3"))
        GTEST_SKIP() << "python3 is missing";
    // The space and the non-ASCII letter force percent escapes into the locations. The folder is
    // never created: the paths are compared as text only.
    const fs::path music = m_dir / "Mü sic";
    // The script takes the output file and the music folder as arguments. Keeping the keys
    // unsorted matters: sorted, "Master" would come before "Name" in the first playlist, and the
    // reader stops at a playlist that does not begin with its name. The third track has no Track
    // ID, and the second playlist lists id 7, which no track has.
    const std::string script = R"(
import plistlib, sys, datetime
music = sys.argv[2]
def url(p):
    from urllib.parse import quote
    return 'file://localhost' + quote(p)
lib = {
  'Major Version': 1, 'Minor Version': 1, 'Application Version': '4.6',
  'Music Folder': url(music) + '/', 'Library Persistent ID': 'A1B2',
  'Tracks': {
    '101': {'Track ID': 101, 'Name': 'Café del Mar', 'Artist': 'Ünïcode', 'Album': 'Ibiza', 'Genre': 'Chill',
            'Kind': 'MPEG audio file', 'Size': 4000000, 'Total Time': 1499, 'Track Number': 3, 'BPM': 97,
            'Date Modified': datetime.datetime(2005, 1, 1), 'Date Added': datetime.datetime(2004, 5, 12, 23, 30),
            'Bit Rate': 192, 'Sample Rate': 44100, 'Play Date UTC': datetime.datetime(2006, 7, 1, 0, 15),
            'Comments': 'sunset', 'Location': url(music + '/Café del Mar.mp3'), 'Rating': 60},
    '102': {'Track ID': 102, 'Name': 'Second', 'Total Time': 1500, 'Rating': 100,
            'Location': 'file://localhost' + music.replace(' ', '%20') + '/a%2Fb%2fc/'},
    '103': {'Name': 'No id', 'Location': 'file:///no/host.mp3'},
  },
  'Playlists': [
    {'Name': 'Library', 'Master': True, 'Playlist Items': [{'Track ID': 101}, {'Track ID': 102}]},
    {'Name': 'Smart', 'Smart Info': b'\x00\x01', 'Playlist Items': [{'Track ID': 102}, {'Track ID': 7}]},
    {'Name': 'Empty'},
  ],
}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(lib, f, sort_keys=False)
)";
    const fs::path file = m_dir / "library.xml";
    const auto made = testsupport::runCommand({"python3", "-c", script, file.string(), music.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    // The dates are the library's calendar days whatever the zone this machine runs in.
    const char* oldZone = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the text getenv pointed to. Afterwards
    // the old pointer serves only to tell whether the variable was set at all.
    const std::string keptZone = oldZone ? oldZone : "";
    // The zones lie on both sides of UTC so that either date would slip if it were turned into
    // local time: 2004-05-12 23:30 UTC is already 13 May in Kiritimati, and 2006-07-01 00:15 UTC
    // is still 30 June in Los Angeles.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"})
    {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed variable before the import runs.
        tzset();
        ITunesFileImport import;
        ASSERT_TRUE(import.importXML(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(file.string())), &m_app,
                                     true));
        const auto& tracks = import.getTracks();
        ASSERT_EQ(tracks.size(), 3u);
        // The track without a Track ID is filed under 0, not under its dictionary key 103.
        ASSERT_TRUE(tracks.count(101) && tracks.count(102) && tracks.count(0));

        const SmartPtr<ContentEntryTrack>& cafe = tracks.at(101);
        EXPECT_EQ(itxText(cafe->getTitle()), "Café del Mar");
        EXPECT_EQ(itxText(cafe->getArtist()), "Ünïcode");
        EXPECT_EQ(itxText(cafe->getAlbum()), "Ibiza");
        EXPECT_EQ(itxText(cafe->getGenre()), "Chill");
        EXPECT_EQ(itxText(cafe->getComment()), "sunset");
        // Milliseconds become seconds rounded to the nearest: 1499 gives 1 here, and 1500 gives 2
        // for the second track.
        EXPECT_EQ(cafe->getPlayTime(), 1);
        EXPECT_EQ(cafe->getTrackNum(), 3);
        // The library counts in thousands of bits per second, the track in bits: 192 becomes
        // 192000.
        EXPECT_EQ(cafe->getBitRate(), 192000);
        // A rating out of 100 is scaled to 255: 60 * 255 / 100 = 153, and 100 gives 255 below.
        EXPECT_EQ(cafe->getRanking(), 153);
        // The library does give a BPM of 97 for this track, but the import does not carry that
        // field over.
        EXPECT_FALSE(cafe->hasBPM());
        EXPECT_EQ(cafe->getImportDatePacked(), ContentEntryTrack::packDate(12, 5, 2004));
        EXPECT_EQ(cafe->getLastPlayedDatePacked(), ContentEntryTrack::packDate(1, 7, 2006));
        EXPECT_EQ(cafe->getFileName().getSystemPath(false), (music / "Café del Mar.mp3").string());

        const SmartPtr<ContentEntryTrack>& second = tracks.at(102);
        EXPECT_EQ(second->getPlayTime(), 2);
        EXPECT_EQ(second->getRanking(), 255);
        // Escaped slashes of either case decode to separators; the closing slash is dropped.
        EXPECT_EQ(second->getFileName().getSystemPath(false), (music / "a/b/c").string());
        // A file address without a host names no file on this machine.
        EXPECT_FALSE(tracks.at(0)->hasFileName());

        const auto& playlists = import.getPlaylists();
        // "Empty" counts here, beside playlists that do list tracks. Where no playlist lists any,
        // as in the noItems import further down, the result is expected to be empty.
        ASSERT_EQ(playlists.size(), 3u);
        EXPECT_EQ(itxText(playlists[0].m_name), "Library");
        EXPECT_EQ(playlists[0].m_trackIDs, (std::vector<int32_t>{101, 102}));
        EXPECT_FALSE(playlists[0].m_bSmart);
        EXPECT_TRUE(playlists[1].m_bSmart);
        // The ids are kept as the file lists them, so 7 stays although no such track was read.
        // Whoever uses the list has to cope with ids that getTracks() does not hold.
        EXPECT_EQ(playlists[1].m_trackIDs, (std::vector<int32_t>{102, 7}));
        EXPECT_TRUE(playlists[2].m_trackIDs.empty());
    }
    setenv("TZ", keptZone.c_str(), 1);
    // An unset TZ is not the same as an empty one, so a variable that was missing at the start is
    // removed again.
    if (!oldZone)
        unsetenv("TZ");
    tzset();
}

TEST_F(ITunesXMLImportTest, LocationsDecodeWithinTheTextOnly)
{
    // An empty posix means the location yields no path, as with a missing host, another scheme,
    // the scheme in capitals or the bare root. A percent sign is decoded only when two hex digits
    // follow; otherwise it stays as it is, so "a%4" and a lone "%" at the end come through
    // unchanged and nothing past the text is read. Decoding works by bytes: %C3%A9 gives the two
    // UTF-8 bytes of one letter.
    const struct
    {
        const char* location;
        const char* posix;
    } cases[] = {
        {"file://localhost/Music/a%20b.mp3", "/Music/a b.mp3"},
        {"file://localhost/x%2Fy%2fz.mp3", "/x/y/z.mp3"},
        {"file://localhost/caf%C3%A9.mp3", "/café.mp3"},
        {"file://localhost/dir/", "/dir"},
        {"file://localhost/a/%", "/a/%"},
        {"file://localhost/a%4", "/a%4"},
        {"file://localhost/a%zz%2", "/a%zz%2"},
        {"file://localhost/100%", "/100%"},
        {"file://localhost/a%00b.mp3", ""}, // a zero byte would name another file
        {"file:///Music/a.mp3", ""},
        {"http://localhost/a.mp3", ""},
        {"file://localhost/", ""},
        {"FILE://localhost/a.mp3", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(ITUNES::decodeFileLocation(c.location), c.posix);
    }
    // Created after the table has run, so that the message has to come from the call below and not
    // from the same location in the table.
    LogLines log;
    ITUNES::decodeFileLocation("file://localhost/a%00b.mp3");
    EXPECT_TRUE(itxLogged(log, "zero byte"));
}

// The table falls into two groups. A fault in the frame of the document, or a library without
// tracks, fails the import and leaves no tracks. A fault inside one track or playlist is logged,
// yet the import succeeds with the tracks that could be read.
TEST_F(ITunesXMLImportTest, EachReadErrorComesFromTheShapeThatProvokesIt)
{
    // The sound track placed beside the broken ones. The expected counts show that a bad track is
    // left out whole and reading goes on: with track 2 broken between 1 and 3, two tracks remain.
    const std::string track = itxTrack(1, "One");
    const struct
    {
        const char* what;
        std::string text;
        const char* logged;
        bool result;
        size_t tracks;
    } cases[] = {
        {"no document type before the root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>" + track + "</dict></dict></plist>",
         "XML root not found", false, 0},
        {"another root", "<!DOCTYPE x SYSTEM \"x.dtd\"><array/>", "XML doc is not a playlist", false, 0},
        {"version 1.1", kItxDoctype + "<plist version=\"1.1\"><dict/></plist>", "XML playlist has unknown version",
         false, 0},
        {"no version", kItxDoctype + "<plist><dict/></plist>", "XML playlist has unknown version", false, 0},
        {"major version 2",
         kItxDoctype + "<plist version=\"1.0\"><dict><key>Major Version</key><integer>2</integer></dict></plist>",
         "XML playlist has unknown version", false, 0},
        {"no dictionary", kItxDoctype + "<plist version=\"1.0\"><array/></plist>", "XML playlist has wrong format",
         false, 0},
        {"empty dictionary", kItxDoctype + "<plist version=\"1.0\"><dict/></plist>", "XML playlist has wrong format",
         false, 0},
        {"tracks in an array",
         kItxDoctype + "<plist version=\"1.0\"><dict><key>Tracks</key><array/></dict></plist>",
         "XML playlist has wrong format", false, 0},
        {"version as text",
         kItxDoctype + "<plist version=\"1.0\"><dict><key>Minor Version</key><string>1</string></dict></plist>",
         "Nodename 'integer' expected", false, 0},
        {"empty tracks", itxLibrary(""), "IDS_EMPTY_ITUNES_LIB", false, 0},
        {"no tracks key",
         kItxDoctype + "<plist version=\"1.0\"><dict><key>Other</key><integer>1</integer></dict></plist>",
         "IDS_EMPTY_ITUNES_LIB", false, 0},
        {"a name as a number",
         itxLibrary(track + "<key>2</key><dict><key>Track ID</key><integer>2</integer><key>Name</key><integer>5</integer></dict>" +
                    itxTrack(3, "Three")),
         "Nodename 'string' expected", true, 2},
        {"a date as text", itxLibrary(track + itxTrack(2, "Two", "<key>Date Added</key><string>today</string>")),
         "Nodename 'date' expected", true, 1},
        {"a time as text", itxLibrary(track + itxTrack(2, "Two", "<key>Total Time</key><string>1</string>")),
         "Nodename 'integer' expected", true, 1},
        {"a track that is no dictionary", itxLibrary("<key>9</key><string>x</string>" + track),
         "Nodename 'dict' expected", true, 1},
        {"a track without its key", itxLibrary("<string>x</string>" + track), "Nodename 'key' expected", true, 1},
        {"an item without a track id",
         itxLibrary(track, itxPlaylist("A", {1}) + "<dict><key>Name</key><string>B</string><key>Playlist Items</key>"
                                                   "<array><dict><key>Persistent ID</key><integer>1</integer></dict>"
                                                   "</array></dict>"),
         "Nodecontent 'Track ID' expected", true, 1},
        {"an item that is no dictionary",
         itxLibrary(track, "<dict><key>Name</key><string>B</string><key>Playlist Items</key><array><integer>1</integer>"
                           "</array></dict>"),
         "Nodename 'dict' expected", true, 1},
        {"a playlist name as a number",
         itxLibrary(track, "<dict><key>Name</key><integer>1</integer></dict>"), "Nodename 'string' expected", true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new log and a new importer for each case, so neither a message nor a track from an
        // earlier case can satisfy a later one.
        LogLines log;
        ITunesFileImport import;
        EXPECT_EQ(import.importXML(itxWrite(c.text), &m_app, true), c.result);
        EXPECT_EQ(import.getTracks().size(), c.tracks);
        EXPECT_TRUE(itxLogged(log, c.logged));
    }

    // No file was ever written under this name, so the failure comes from opening it and not from
    // its contents.
    LogLines log;
    ITunesFileImport import;
    EXPECT_FALSE(import.importXML(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "none.xml").string())),
                                  &m_app, true));
    EXPECT_TRUE(itxLogged(log, "IDS_COULD_NOT_OPEN_ITUNES_LIB"));
}

TEST_F(ITunesXMLImportTest, PlaylistReadingStopsAtTheFirstShapeItDoesNotKnow)
{
    // Id 1 is given twice, with different names, to show which of the two tracks survives.
    const std::string tracks = itxTrack(1, "One") + itxTrack(2, "Two") + itxTrack(1, "Uno");

    // A playlist that does not begin with its name ends the reading silently; a failing item
    // keeps its playlist with the ids read before it.
    ITunesFileImport import;
    ASSERT_TRUE(import.importXML(
        itxWrite(itxLibrary(tracks, itxPlaylist("A", {2, 1}) +
                                        "<dict><key>Name</key><string>B</string><key>Playlist Items</key><array>"
                                        "<dict><key>Track ID</key><integer>2</integer></dict><string/></array></dict>" +
                                        itxPlaylist("C", {1}))),
        &m_app, true));
    // A second track under an id replaces the first.
    ASSERT_EQ(import.getTracks().size(), 2u);
    EXPECT_EQ(itxText(import.getTracks().at(1)->getTitle()), "Uno");
    // These are A and B. The empty string element after B's first item ends the reading of
    // playlists, so C is never reached.
    ASSERT_EQ(import.getPlaylists().size(), 2u);
    EXPECT_EQ(import.getPlaylists()[1].m_trackIDs, (std::vector<int32_t>{2}));

    ITunesFileImport stopped;
    ASSERT_TRUE(stopped.importXML(itxWrite(itxLibrary(tracks, itxPlaylist("A", {2}) +
                                                                 "<dict><key>Title</key><string>B</string></dict>" +
                                                                 itxPlaylist("C", {1}))),
                                  &m_app, true));
    // "Title" stands where "Name" is expected, so B is not kept at all and C after it is not read.
    // A, read before, stays, and the import still succeeds.
    ASSERT_EQ(stopped.getPlaylists().size(), 1u);
    EXPECT_EQ(itxText(stopped.getPlaylists()[0].m_name), "A");

    // Playlists that list no track are dropped; so is every playlist when reading them is off.
    ITunesFileImport noItems;
    // A has no Playlist Items key and B has an empty one; neither way leaves a playlist behind.
    ASSERT_TRUE(noItems.importXML(
        itxWrite(itxLibrary(tracks, itxPlaylist("A", {}, false) + itxPlaylist("B", {}))), &m_app, true));
    EXPECT_TRUE(noItems.getPlaylists().empty());
    ITunesFileImport off;
    // The last argument switches playlist reading off. A does list a track, so only the switch can
    // account for the empty result.
    ASSERT_TRUE(off.importXML(itxWrite(itxLibrary(tracks, itxPlaylist("A", {1}))), &m_app, false));
    EXPECT_TRUE(off.getPlaylists().empty());
}

// The document type names a server on this machine: the reader must never ask it, neither for
// the document type nor for an entity declared to come from it.
TEST_F(ITunesXMLImportTest, TheDocumentTypeAndExternalEntitiesAreNeverFetched)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to the loopback address with the port left at 0, so that the system picks a free one;
    // getsockname below tells which it was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here on the system completes connections by itself and queues them. That is why the
    // test needs no server thread: a connection made during an import would still be waiting when
    // accept is called at the end.
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ::fcntl(server, F_SETFL, O_NONBLOCK);

    const std::string body = "<plist version=\"1.0\"><dict><key>Tracks</key><dict>" + itxTrack(1, "One") +
                             "</dict></dict></plist>";
    ITunesFileImport import;
    // The import has to succeed with its one track although the document type was never loaded, so
    // nothing in the reading may depend on it.
    EXPECT_TRUE(import.importXML(
        itxWrite("<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"" + url +
                 "/PropertyList-1.0.dtd\">\n" + body),
        &m_app, true));
    EXPECT_EQ(import.getTracks().size(), 1u);

    LogLines log;
    ITunesFileImport entity;
    // Here the entity is declared inside the document and used as the track's name, so reading the
    // name would need the server. The import is expected to fail as a whole, with the same message
    // as for a file that cannot be opened.
    EXPECT_FALSE(entity.importXML(itxWrite("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"" + url +
                                           "/x\">]>\n<plist version=\"1.0\"><dict><key>Tracks</key><dict>" +
                                           itxTrack(1, "&x;") + "</dict></dict></plist>"),
                                  &m_app, true));
    EXPECT_TRUE(itxLogged(log, "IDS_COULD_NOT_OPEN_ITUNES_LIB"));

    // One call covers both imports, since a connection from either would be in the queue. The
    // socket does not block, so with an empty queue accept returns -1 at once instead of hanging
    // the test.
    const int peer = ::accept(server, nullptr, nullptr);
    EXPECT_LT(peer, 0) << "the reader connected to the server the document named";
    if (peer >= 0)
        ::close(peer);
    ::close(server);
}

} // namespace
