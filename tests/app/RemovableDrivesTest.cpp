// The removable-drive table over the real volume list: a BIN/CUE image as the audio CD, listed
// as Track01.cda..., eject refused while a CD track is open, and a folder holding an iPod's
// music folder as the iPod.
#include "audiofiles/CDDAAudioStream.h"
#include "audiofiles/CDDAAudioStreamCdio.h"
#include "collection/RemovableDrives.h"
#include "gp/src/VolumeManager.h"
#include "platform/cd/AudioDisc.h"
#include "tests/app/LifeTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

// Tracks of 750, 1200 and 300 sectors.
fs::path drivesMakeDisc(const fs::path& dir)
{
    // At 75 sectors to the second these last 10, 16 and 4 seconds. The tracks start at sectors 0,
    // 750 and 1950, which the cue sheet writes as 00:00:00, 00:10:00 and 00:26:00.
    const int sectors[] = {750, 1200, 300};
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    int start = 0;
    for (int t = 0; t < 3; ++t)
    {
        char line[80];
        // INDEX takes minutes, seconds and frames: 4500 sectors make a minute, and the remainder
        // of 75 is the frame.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", t + 1, start / 4500,
                      start / 75 % 60, start % 75);
        cue += line;
        start += sectors[t];
    }
    // After the loop start holds the total, 2250 sectors, so the image is 2250 times 2352 bytes of
    // silence. The temporary stream closes at the end of the statement, so the file is complete
    // before its path is returned.
    std::ofstream(dir / "disc.bin", std::ios::binary) << std::string(size_t(start) * 2352, '\0');
    std::ofstream(dir / "disc.cue") << cue;
    return dir / "disc.cue";
}

class RemovableDrivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        // Copied, since the pointer from getenv may not survive setenv, and a null one must not
        // reach the string. A HOME that was not set comes back in TearDown as an empty one.
        m_oldHome = home ? home : "";
        fs::create_directories(m_dir / "home" / "iPod_Control" / "Music");
        // HOME and the disc image are both set before the volumes are scanned, so the scan meets
        // the temporary home with its iPod folder and the test's CD.
        setenv("HOME", (m_dir / "home").c_str(), 1);
        ASSERT_TRUE(CDDAAudioStreamCdio::staticInit());
        plat::cd::useImage(drivesMakeDisc(m_dir.path()).string());
        QV::GP::VolumeManager::init();
        QV::GP::VolumeManager::rescan();
        // RemovableDrives reaches the CD reader through these functions. They are set on the
        // class, not on one object, so TearDown clears them for the tests that follow.
        RemovableDrives::setCDServices({&CDDAAudioStream::scanCD, &CDDAAudioStream::getTrackInfo,
                                        &CDDAAudioStream::removeCD, &CDDAAudioStreamCdio::ejectCD});
        m_app.lifeStartCollection(m_dir.path());
    }
    void TearDown() override
    {
        // The collection stops first, while the volume list and the CD reader it may use are still
        // up.
        m_app.lifeStopCollection();
        RemovableDrives::setCDServices({});
        QV::GP::VolumeManager::deInit();
        CDDAAudioStreamCdio::staticDeInit();
        plat::cd::useImage("");
        CDDAAudioStreamCdio::removeCD();
        setenv("HOME", m_oldHome.c_str(), 1);
    }

    testsupport::TempDir m_dir;
    std::string m_oldHome;
    LifeTestApp m_app;
};

TEST_F(RemovableDrivesTest, TheImageIsTheCDDriveAndItsTracksAreListed)
{
    RemovableDrives drives(&m_app);
    drives.scanDrives();
    ASSERT_EQ(drives.getAudioCDDrives(), 1u);
    const std::string volume = drives.getVolumeAudioCD(0);
    EXPECT_EQ(volume, "Audio CD");
    EXPECT_EQ(drives.getAudioCDDrive("Audio CD"), 0);
    // The lookup by name is case-sensitive and answers -1 for a name it does not know.
    EXPECT_EQ(drives.getAudioCDDrive("audio cd"), -1);
    // An index past the last drive is answered with null or false, so callers need not check the
    // count first.
    EXPECT_EQ(drives.getVolumeAudioCD(1), nullptr);
    EXPECT_TRUE(drives.isAudioCDReady(0));
    EXPECT_FALSE(drives.isAudioCDReady(1));

    SmartPtr<ContentCollectionManager> manager = m_app.getContentCollectionManager();
    SmartPtr<ContentCollection> noCollection;
    SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeList, manager, noCollection);
    SmartPtr<ContentList> none;
    // A null list is refused even for a drive that exists, and a missing drive even with a good
    // list.
    EXPECT_FALSE(drives.loadAudioCD(0, none));
    EXPECT_FALSE(drives.loadAudioCD(1, list));
    ASSERT_TRUE(drives.loadAudioCD(0, list));
    ASSERT_EQ(list->getEntryCount(), 3);
    for (int t = 0; t < 3; ++t)
    {
        SCOPED_TRACE(t);
        SmartPtr<ContentEntry> entry = list->getEntry(t);
        ASSERT_TRUE(entry);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.cda", t + 1);
        EXPECT_EQ(track->getFileName().getName(), name);
        EXPECT_EQ(track->getFileName().getVolume(), "Audio CD");
        // The title is the file name itself, numbered from 1 although the list counts from 0.
        EXPECT_EQ(std::string(static_cast<const char*>(track->getTitle())), name);
        EXPECT_EQ(track->getTrackNum(), t + 1);
        EXPECT_EQ(track->getTrackNumOf(), 3);
        // The reader's time of the track, from its table of contents.
        int seconds = -1;
        // Takes the track's index from 0. The -1 set above would fail the next check if the call
        // left the time unwritten.
        ASSERT_TRUE(CDDAAudioStream::getTrackInfo(nullptr, t, &seconds));
        // The shortest track, 300 sectors, lasts 4 seconds, so the bound leaves room for a second
        // lost in rounding.
        EXPECT_GE(seconds, 3);
        EXPECT_EQ(track->getPlayTime(), seconds);
    }

    // A CD track loaded in a deck keeps the CD in; only drive 0 can be ejected at all.
    {
        CDDAAudioStreamCdio stream;
        ASSERT_TRUE(stream.open("Audio CD:Track01.cda"));
        // Refused because the stream above is open; it is closed again before the image is taken
        // away below.
        EXPECT_FALSE(drives.ejectAudioCD(0));
        stream.close();
    }
    EXPECT_FALSE(drives.ejectAudioCD(1));

    // The CD goes: the next scan drops the drive and empties the reader's table.
    plat::cd::useImage((m_dir / "none.cue").string());
    // The image now names a cue sheet that does not exist. The volume list is refreshed first, as
    // scanDrives works from it.
    QV::GP::VolumeManager::rescan();
    drives.scanDrives();
    EXPECT_EQ(drives.getAudioCDDrives(), 0u);
    int playTime = 0;
    EXPECT_FALSE(CDDAAudioStream::getTrackInfo(nullptr, 0, &playTime));
}

TEST_F(RemovableDrivesTest, AVolumeHoldingAnIPodMusicFolderIsTheIPod)
{
    RemovableDrives drives(&m_app);
    drives.scanDrives();
    ASSERT_EQ(drives.getIPodDrives(), 1u);
    const QV::GP::FileName home = LifeTestApp::lifeFolder(m_dir / "home");
    // The iPod goes by the full name of its folder, and the lookup below takes that same text back
    // to index 0.
    EXPECT_EQ(std::string(drives.getVolumeIPod(0)), home.getFull());
    EXPECT_EQ(drives.getIPodDrive(home.getFull().c_str()), 0);
    // The unsigned index picks the overload for a listed drive; the one at the end of the test
    // takes a volume name.
    EXPECT_EQ(drives.getIPodMusicDir(0u).getSystemPath(false), (m_dir / "home" / "iPod_Control" / "Music").string());
    const QV::GP::FileName database = drives.getIPodPlaylistFile(0);
    // The path is composed, not searched for: SetUp makes only the Music folder, so neither iTunes
    // nor the database exists here.
    EXPECT_EQ(database.getSystemPath(false), (m_dir / "home" / "iPod_Control" / "iTunes" / "iTunesDB").string());
    EXPECT_EQ(drives.getVolumeIPod(1), nullptr);
    EXPECT_TRUE(drives.getIPodPlaylistFile(1).getFull().empty());
    // The static form appends the folders to whatever name it gets, with no scan and no check that
    // such a volume exists.
    EXPECT_EQ(RemovableDrives::getIPodMusicDir("X").getFull(), "X:iPod_Control:Music:");
}

} // namespace
