// The music player's database built byte by byte: tracks, playlists and locations joined to the
// player's volume, crafted lengths that must end the read cleanly, every truncation of a good
// file, and the scan of the music folder when there is no database.
#include "FileTypesTest.h"

#include "collection/IPodDatabase.h"
#include "collection/ITunesFileImport.h"
#include "collection/RemovableDrives.h"
#include "gp/src/VolumeManager.h"
#include "platform/files/MountTable.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// The database writer: every record is its 12 common bytes, the rest of its header and its
// children; the length field holds the total length, or the given count in list records.
std::string ipdU32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i) & 0xff);
    return bytes;
}

std::string ipdRecord(const char* type, const std::string& header, const std::string& children,
                      int64_t count = -1)
{
    const uint32_t headerLength = uint32_t(12 + header.size());
    const uint32_t total = uint32_t(headerLength + children.size());
    return std::string(type, 4) + ipdU32(headerLength) + ipdU32(count >= 0 ? uint32_t(count) : total) + header +
           children;
}

std::string ipdText(uint32_t type, const std::u16string& text)
{
    std::string utf16;
    for (char16_t c : text)
        utf16 += std::string{char(c & 0xff), char(c >> 8)};
    const std::string header = ipdU32(type) + ipdU32(0) + ipdU32(0);
    return ipdRecord("mhod", header, ipdU32(1) + ipdU32(uint32_t(utf16.size())) + ipdU32(0) + ipdU32(0) + utf16);
}

std::string ipdTrack(int32_t id, uint32_t milliseconds, uint32_t number, uint32_t kbits, const std::string& texts)
{
    std::string header = ipdU32(0) + ipdU32(uint32_t(id));
    for (int i = 0; i < 5; ++i)
        header += ipdU32(0);
    header += ipdU32(milliseconds) + ipdU32(number) + ipdU32(0) + ipdU32(0) + ipdU32(kbits);
    return ipdRecord("mhit", header, texts);
}

std::string ipdEntry(int32_t id)
{
    return ipdRecord("mhip", ipdU32(0) + ipdU32(0) + ipdU32(0) + ipdU32(uint32_t(id)), "");
}

std::string ipdSet(const std::string& list)
{
    return ipdRecord("mhsd", ipdU32(1), list);
}

std::string ipdDatabase(const std::string& sets)
{
    return ipdRecord("mhbd", ipdU32(1) + ipdU32(0x19), sets);
}

std::string ipdTracks(const std::vector<std::string>& tracks, int count)
{
    std::string children;
    for (const std::string& t : tracks)
        children += t;
    return ipdSet(ipdRecord("mhlt", std::string(8, '\0'), children, count));
}

std::string ipdPlaylists(const std::vector<std::string>& playlists)
{
    std::string children;
    for (const std::string& p : playlists)
        children += p;
    return ipdSet(ipdRecord("mhlp", std::string(8, '\0'), children, int64_t(playlists.size())));
}

const std::u16string kIpdLocation = u":iPod_Control:Music:F01:ABCD.mp3";

// Two tracks (one without a location), a playlist that names a track the database lacks, and a
// third data set that must never be read.
std::string ipdGoodDatabase()
{
    const std::string first = ipdTrack(10, 1499, 4, 192,
                                       ipdText(1, u"First title") + ipdText(1, u"Tëst title") + ipdText(3, u"Album") +
                                           ipdText(4, u"Artist") + ipdText(5, u"House") + ipdText(2, kIpdLocation) +
                                           ipdText(6, u"ignored"));
    const std::string second = ipdTrack(11, 1500, 0, 320, ipdText(1, u"No file"));
    const std::string party = ipdRecord("mhyp", std::string(16, '\0'),
                                        ipdText(1, u"Party") + ipdEntry(10) + ipdEntry(99) + ipdEntry(11));
    const std::string never = ipdRecord("mhyp", std::string(16, '\0'), ipdText(1, u"Never") + ipdEntry(10));
    return ipdDatabase(ipdTracks({first, second}, 2) + ipdPlaylists({party}) + ipdPlaylists({never}));
}

class IPodImportTest : public FileTypesTest
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        fs::create_directories(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        m_pod = m_dir / "DJ Pod";
        fs::create_directories(m_pod / "iPod_Control" / "Music");
        fs::create_directories(m_pod / "iPod_Control" / "iTunes");
        // The player as a mounted volume of its own, named after its mount point.
        std::string mountPoint = m_pod.string();
        std::string escaped;
        for (char c : mountPoint)
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        plat::MountTable::setSourceText("1 0 0:1 / / rw - ext4 /dev/vda rw\n2 1 0:2 / " + escaped +
                                        " rw - vfat /dev/sdb1 rw\n");
        QV::GP::VolumeManager::init();
        QV::GP::VolumeManager::rescan();
        m_drives.scanDrives();
    }
    void TearDown() override
    {
        QV::GP::VolumeManager::deInit();
        plat::MountTable::setSourcePath("");
        setenv("HOME", m_oldHome.c_str(), 1);
    }
    void ipdWriteDatabase(const std::string& bytes) const
    {
        testsupport::writeFile(m_pod / "iPod_Control" / "iTunes" / "iTunesDB", bytes);
    }
    QV::GP::FileName ipdDatabaseFile() const
    {
        return QV::GP::FileName(
            QV::GP::FileName::POSIX2HFSPath((m_pod / "iPod_Control" / "iTunes" / "iTunesDB").string()));
    }
    static bool ipdLogged(const LogLines& log, const std::string& text)
    {
        return std::any_of(log.m_lines.begin(), log.m_lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    testsupport::TempDir m_dir;
    fs::path m_pod;
    std::string m_oldHome;
    SettingsApp m_app;
    RemovableDrives m_drives{&m_app};
};

TEST_F(IPodImportTest, TheDatabaseGivesTracksPlaylistsAndLocationsOnThePlayer)
{
    ASSERT_EQ(m_drives.getIPodDrives(), 1u);
    ASSERT_EQ(std::string(m_drives.getVolumeIPod(0)), "DJ Pod");
    ipdWriteDatabase(ipdGoodDatabase());

    ITunesFileImport import;
    ASSERT_TRUE(import.importIPod(&m_app, m_drives, 0, nullptr));
    const auto& tracks = import.getTracks();
    ASSERT_EQ(tracks.size(), 2u);
    const SmartPtr<ContentEntryTrack>& first = tracks.at(10);
    EXPECT_EQ(std::string(static_cast<const char*>(first->getTitle())), "Tëst title");
    EXPECT_EQ(std::string(static_cast<const char*>(first->getAlbum())), "Album");
    EXPECT_EQ(std::string(static_cast<const char*>(first->getArtist())), "Artist");
    EXPECT_EQ(std::string(static_cast<const char*>(first->getGenre())), "House");
    EXPECT_EQ(first->getPlayTime(), 1);
    EXPECT_EQ(first->getTrackNum(), 4);
    EXPECT_EQ(first->getBitRate(), 192000);
    EXPECT_EQ(first->getFileName().getFull(), "DJ Pod:iPod_Control:Music:F01:ABCD.mp3");
    EXPECT_EQ(first->getFileName().getSystemPath(false), (m_pod / "iPod_Control/Music/F01/ABCD.mp3").string());
    EXPECT_EQ(tracks.at(11)->getPlayTime(), 2);
    EXPECT_FALSE(tracks.at(11)->hasFileName());

    // The walk stops once it has tracks and playlists: the third data set is never read.
    ASSERT_EQ(import.getPlaylists().size(), 1u);
    EXPECT_EQ(std::string(static_cast<const char*>(import.getPlaylists()[0].m_name)), "Party");
    EXPECT_EQ(import.getPlaylists()[0].m_trackIDs, (std::vector<int32_t>{10, 99, 11}));
    EXPECT_FALSE(import.getPlaylists()[0].m_bSmart);
}

TEST_F(IPodImportTest, TheTrackListReadsAsManyTracksAsItsCountSays)
{
    std::vector<std::string> five;
    for (int id = 1; id <= 5; ++id)
        five.push_back(ipdTrack(id, 1000, 0, 128, ipdText(2, u":iPod_Control:Music:F00:T.mp3")));
    ipdWriteDatabase(ipdDatabase(ipdTracks(five, 3)));
    ITunesFileImport import;
    ASSERT_TRUE(import.readIPodDatabase(&m_app, m_drives, 0));
    EXPECT_EQ(import.getTracks().size(), 3u);
    EXPECT_TRUE(import.getPlaylists().empty());
}

TEST_F(IPodImportTest, LocationsStayOnThePlayersVolume)
{
    const struct
    {
        const char* volume;
        const char* location;
        const char* full;
    } cases[] = {
        {"DJ Pod", ":iPod_Control:Music:F01:ABCD.mp3", "DJ Pod:iPod_Control:Music:F01:ABCD.mp3"},
        {"Root:home:dj:", ":iPod_Control:Music:a.mp3", "Root:home:dj:iPod_Control:Music:a.mp3"},
        {"DJ Pod", ":iPod_Control:Music:a/b.mp3", "DJ Pod:iPod_Control:Music:a/b.mp3"},
        {"DJ Pod", ":iPod_Control:..:..:etc:passwd", ""},
        {"DJ Pod", ":..", ""},
        {"DJ Pod", ":iPod_Control:.:x.mp3", ""},
        {"DJ Pod", ":iPod_Control::x.mp3", ""},
        {"DJ Pod", "iPod_Control:Music:x.mp3", ""},
        {"DJ Pod", ":", ""},
        {"", ":iPod_Control:x.mp3", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(ITUNES::convertIPodLocation(c.volume, String(c.location)).getFull(), c.full);
    }

    LogLines log;
    ipdWriteDatabase(ipdDatabase(ipdTracks({ipdTrack(1, 0, 0, 0, ipdText(2, u":iPod_Control:..:..:x.mp3"))}, 1)));
    ITunesFileImport import;
    ASSERT_TRUE(import.readIPodDatabase(&m_app, m_drives, 0));
    EXPECT_FALSE(import.getTracks().at(1)->hasFileName());
    EXPECT_TRUE(ipdLogged(log, "does not name a file on the player"));
}

TEST_F(IPodImportTest, CraftedLengthsEndTheReadWithItsError)
{
    const std::string track = ipdTrack(1, 1000, 1, 128, ipdText(1, u"Kept"));
    // A text longer than its record: the length field of the one text record.
    std::string longText = ipdTrack(2, 0, 0, 0, ipdText(1, u"abcd"));
    const std::size_t lengthAt = 60 + 28;
    longText.replace(lengthAt, 4, ipdU32(0x7ffffff0));
    // A track whose total length does not move the walk forward.
    std::string zeroTotal = ipdTrack(3, 0, 0, 0, "");
    zeroTotal.replace(8, 4, ipdU32(0));
    // A header length of zero: the child would be the record itself.
    std::string zeroHeader = ipdTrack(4, 0, 0, 0, "");
    zeroHeader.replace(4, 4, ipdU32(0));
    // A header length that points beyond the file.
    std::string farHeader = ipdTrack(5, 0, 0, 0, "");
    farHeader.replace(4, 4, ipdU32(0xfffffff0));
    std::string zeroDatabase = ipdDatabase(ipdTracks({track}, 1));
    zeroDatabase.replace(8, 4, ipdU32(0));

    const struct
    {
        const char* what;
        std::string bytes;
        const char* logged;
        size_t tracks;
    } cases[] = {
        {"a text longer than its record", ipdDatabase(ipdTracks({track, longText}, 2)), "IPod database string expected",
         1},
        {"a zero total length", ipdDatabase(ipdTracks({track, zeroTotal, track}, 3)), "IPod database record expected",
         1},
        {"a zero header length", ipdDatabase(ipdTracks({track, zeroHeader}, 2)), "IPod database record expected", 1},
        {"a header beyond the file", ipdDatabase(ipdTracks({track, farHeader}, 2)), "IPod database record expected", 1},
        {"a database of zero length", zeroDatabase, "IPod database record expected", 0},
        {"a field beyond its record", ipdDatabase(ipdTracks({track, ipdRecord("mhit", ipdU32(0), "")}, 2)),
         "IPod database integer expected", 1},
        {"another format", "mhxx" + ipdU32(12) + ipdU32(12), "IDS_UNKNOWN_IPOD_FORMAT", 0},
        {"a file shorter than a record", "mhbd", "IPod database record expected", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ipdWriteDatabase(c.bytes);
        LogLines log;
        ITunesFileImport import;
        EXPECT_EQ(import.readIPodDatabase(&m_app, m_drives, 0), c.tracks > 0);
        EXPECT_EQ(import.getTracks().size(), c.tracks);
        EXPECT_TRUE(ipdLogged(log, c.logged));
    }
}

// Every prefix of a good database, and the good one with each length field overwritten by a
// hostile value, reads without a fault, a hang or a read outside the file.
TEST_F(IPodImportTest, EveryTruncationAndEveryBadLengthIsHarmless)
{
    const std::string good = ipdGoodDatabase();
    // A stride of 3 cuts every field at each of its byte positions across the file.
    for (std::size_t size = 0; size < good.size(); size += 3)
    {
        ITunesFileImport import;
        ipdWriteDatabase(good.substr(0, size));
        import.readIPodDatabase(&m_app, ipdDatabaseFile(), "DJ Pod");
        EXPECT_LE(import.getTracks().size(), 2u);
    }
    for (std::size_t at = 4; at + 4 <= good.size(); at += 4)
        for (const uint32_t value : {0u, 4u, 0xffffffffu})
        {
            std::string bad = good;
            bad.replace(at, 4, ipdU32(value));
            ipdWriteDatabase(bad);
            ITunesFileImport import;
            import.readIPodDatabase(&m_app, ipdDatabaseFile(), "DJ Pod");
            EXPECT_LE(import.getTracks().size(), 2u);
        }
}

TEST_F(IPodImportTest, WithoutADatabaseTheMusicFolderIsScanned)
{
    const fs::path music = m_pod / "iPod_Control" / "Music";
    fs::create_directories(music / "F00");
    fs::create_directories(music / "F01");
    for (const char* file : {"F00/a.mp3", "F00/b.wav", "F01/c.flac", "F01/.hidden.mp3", "F01/notes.txt"})
        testsupport::writeFile(music / file, "x");

    LogLines log;
    ITunesFileImport import;
    ASSERT_TRUE(import.importIPod(&m_app, m_drives, 0, nullptr));
    EXPECT_TRUE(ipdLogged(log, "IDS_COULD_NOT_OPEN_IPOD_LIB"));
    const auto& tracks = import.getTracks();
    ASSERT_EQ(tracks.size(), 3u);
    std::vector<std::string> names;
    std::vector<std::string> titles;
    for (int id = 1; id <= 3; ++id)
    {
        ASSERT_TRUE(tracks.count(id));
        names.push_back(tracks.at(id)->getFileName().getName());
        titles.push_back(static_cast<const char*>(tracks.at(id)->getTitle()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "b.wav", "c.flac"}));
    // Each file's tag was read: files without one are named after the file.
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(import.getPlaylists().empty());

    // An abort leaves the object as the database read left it, and the import fails.
    const std::atomic<bool> abort{true};
    ITunesFileImport aborted;
    EXPECT_FALSE(aborted.importIPod(&m_app, m_drives, 0, &abort));
    EXPECT_TRUE(aborted.getTracks().empty());
    EXPECT_FALSE(aborted.readIPodContent(&m_app, m_drives, 0, &abort));

    // A drive that is not there is reported, whichever way it is read.
    LogLines missing;
    ITunesFileImport none;
    EXPECT_FALSE(none.importIPod(&m_app, m_drives, 1, nullptr));
    EXPECT_TRUE(ipdLogged(missing, "IDS_COULD_NOT_FIND_IPOD"));
}

// The browser's import thread scans the player while the main thread asks it to stop: the scan
// reads the request between files, and an import that stopped keeps no track.
TEST_F(IPodImportTest, TheScanStopsWhenAnotherThreadAsksIt)
{
    const fs::path music = m_pod / "iPod_Control" / "Music" / "F00";
    fs::create_directories(music);
    for (int i = 0; i < 400; ++i)
        testsupport::writeFile(music / ("t" + std::to_string(i) + ".mp3"), "x");

    std::atomic<bool> abort{false};
    ITunesFileImport import;
    bool imported = true;
    std::thread scan([&] { imported = import.importIPod(&m_app, m_drives, 0, &abort); });
    abort = true;
    scan.join();
    if (!imported)
        EXPECT_TRUE(import.getTracks().empty());
    else
        EXPECT_EQ(import.getTracks().size(), 400u) << "a scan that was not stopped lists every file";
}

} // namespace
