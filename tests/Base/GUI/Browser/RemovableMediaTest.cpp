// Audio CDs and a music player in the browser: a cue/bin disc image and a player folder made by
// the test, the nodes of the category tree that follow them as they come and go, the player's
// import thread, and the browser panel's lists behind the nodes.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "audiofiles/CDDAAudioStream.h"
#include "audiofiles/TrackTagHandlers.h"
#include "collection/AudioCDTrackQuery.h"
#include "collection/ContentEntryTrack.h"
#include "collection/RemovableDrives.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/VolumeManager.h"
#include "platform/cd/AudioDisc.h"
#include "platform/files/MountTable.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Base::GUI::Browser
{

namespace
{

namespace fs = std::filesystem;

class MediaApp : public browsertest::CollectionApp
{
public:
    MediaApp()
    {
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
    }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    Settings* getSettings() override { return &m_settings; }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    RemovableDrives* getRemovableDrives() override { return &m_drives; }

    SmartPtr<ContentList> m_collection;
    Settings m_settings;
    RemovableDrives m_drives{this};
};

// The panel's side of the player lists, for the tree alone.
class MediaTreeOwner : public BrowserTreeOwner
{
public:
    CollectionSubsets* getCollectionSubsets() override { return &subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return SmartPtr<ContentList>(); }
    bool saveContentList(const QV::GP::FileName&, bool) override { return true; }
    bool showContextMenu(const QV::GP::Point&, bool, QV::KGL::Form*) override { return false; }
    SmartPtr<ContentList> createIPodContentlist(unsigned iPod, const String& path) override
    {
        SmartPtr<ContentList>& list = lists[std::string(static_cast<const char*>(path))];
        if (!list)
        {
            SmartPtr<ContentCollection> none;
            list = ContentList::create(app, eContentListTypeList, app->m_collectionManager, none);
        }
        requests.push_back(iPod);
        return list;
    }
    void removeIPodPlaylist(unsigned iPod) override
    {
        removals.push_back(iPod);
        lists.clear();
    }

    MediaApp* app = nullptr;
    CollectionSubsets subsets;
    std::map<std::string, SmartPtr<ContentList>> lists;
    std::vector<unsigned> requests;
    std::vector<unsigned> removals;
};

class RemovableMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        Settings::initSettings();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }

    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        fs::create_directories(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        // A disc of two audio tracks, 750 and 375 sectors (10 s and 5 s), written by sox.
        const fs::path bin = m_dir / "disc.bin";
        m_bSox = testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed",
                                          "-L", "-t", "raw", bin.string(), "synth", "15", "sine", "440"})
                     .exitCode == 0;
        testsupport::writeFile(m_dir / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                   "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n");
        plat::cd::useImage((m_dir / "none.cue").string());
        plat::MountTable::setSourceText("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
        QV::GP::VolumeManager::init();
        RemovableDrives::setCDServices({&CDDAAudioStream::scanCD, &CDDAAudioStream::getTrackInfo,
                                        &CDDAAudioStream::removeCD, nullptr});
        AudioCDTrackQuery::set(&CDDAAudioStream::getTrackInfo);
        app.m_drives.scanDrives();
        owner.app = &app;
        auto* control = new QV::KGL::TreeControl();
        control->setID(BrowserStdTree::kTreeControlID);
        control->setPosition(QV::GP::Rect(0, 0, 200, 400));
        tree.addControl(control);
        tree.setOwner(&app, nullptr);
        tree.setTreeOwner(&owner);
        tree.onReloadForm();
    }
    void TearDown() override
    {
        tree.deInit();
        RemovableDrives::setCDServices({});
        AudioCDTrackQuery::set(nullptr);
        QV::GP::VolumeManager::deInit();
        plat::MountTable::setSourcePath("");
        plat::cd::useImage("");
        setenv("HOME", m_oldHome.c_str(), 1);
    }

    // What the application does on a mount or unmount: rescan the volumes and the drive table,
    // then tell the tree.
    void change(QV::GP::eVolumeChange what, const std::string& name, uint32_t type)
    {
        QV::GP::VolumeManager::rescan();
        app.m_drives.scanDrives();
        tree.onVolumeChange(what, QV::GP::VolumeInfo{name, type, 0});
    }
    void insertDisc(bool in)
    {
        plat::cd::useImage((m_dir / (in ? "disc.cue" : "none.cue")).string());
        change(in ? QV::GP::eVOLUME_MOUNTED : QV::GP::eVOLUME_UNMOUNTED, "Audio CD", QV::GP::VolumeInfo::eAUDIO_CD);
    }
    // The player's music folder in the home folder (a volume of its own here), tracks made by sox.
    bool makePlayer(int tracks)
    {
        const fs::path music = m_dir / "home" / "iPod_Control" / "Music" / "F00";
        fs::create_directories(music);
        for (int i = 0; i < tracks; ++i)
            if (testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                         (music / ("t" + std::to_string(i) + ".wav")).string(), "synth", "0.2",
                                         "sine", "660"})
                    .exitCode != 0)
                return false;
        return true;
    }
    // Updates until the import thread's result is in.
    bool waitForImport()
    {
        for (int i = 0; i < 1000 && tree.isIPodImportRunning(); ++i)
        {
            tree.onUpdate(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !tree.isIPodImportRunning();
    }
    std::vector<std::string> topNames() const
    {
        std::vector<std::string> names;
        for (const auto* node : tree.getTreeControl()->getRootNode()->m_children)
            names.push_back(node->m_strName);
        return names;
    }

    testsupport::TempDir m_dir;
    std::string m_oldHome;
    bool m_bSox = false;
    MediaApp app;
    MediaTreeOwner owner;
    BrowserStdTree tree;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(RemovableMediaTest, AnAudioCDNodeFollowsTheDiscAfterThePlaylistsNode)
{
    if (!m_bSox)
        GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(tree.getAudioCDNode(0), nullptr);
    insertDisc(true);
    BrowserStdTree::Node* cd = tree.getAudioCDNode(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(topNames(), (Names{"Current Playlist", "Search Results", "Track Collection", "Explorer",
                                 "Playlists / Mixes", "Audio CD", "Audio Recordings", "Mix Recordings", "History",
                                 "Trackstore"}));
    EXPECT_EQ(tree.getPathFromNode(cd), String(L"$AUDIOCD0"));
    EXPECT_EQ(cd->m_iIconIndex, 8);
    // A second report of the same disc makes the same node again.
    insertDisc(true);
    const Names again = topNames();
    EXPECT_EQ(std::count(again.begin(), again.end(), "Audio CD"), 1);

    insertDisc(false);
    EXPECT_EQ(tree.getAudioCDNode(0), nullptr);
    EXPECT_EQ(tree.getNodeFromPath(String(L"$AUDIOCD0")), nullptr);
    EXPECT_TRUE(waitForImport());
}

TEST_F(RemovableMediaTest, APlayerWithoutPlaylistsShowsItsLibraryAndGoesWhenUnplugged)
{
    if (!m_bSox || !makePlayer(3))
        GTEST_SKIP() << "sox is not installed";
    // Mounting starts the import thread; two changes in a row start one.
    change(QV::GP::eVOLUME_MOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    EXPECT_TRUE(tree.isIPodImportRunning());
    change(QV::GP::eVOLUME_MOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    ASSERT_TRUE(waitForImport());
    BrowserStdTree::Node* pod = tree.getIPodNode();
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(topNames().back(), "iPod");
    EXPECT_EQ(tree.getPathFromNode(pod), String(L"$IPOD0"));
    ASSERT_EQ(pod->m_children.size(), 1u);
    EXPECT_EQ(pod->m_children[0]->m_strName, "Library");
    const std::string path = std::string("$IPOD0\x07") + "Library";
    EXPECT_EQ(tree.getPathFromNode(pod->m_children[0]), String(path.c_str()));
    ASSERT_EQ(owner.lists.count(path), 1u);
    EXPECT_EQ(owner.lists[path]->getTrackCount(), 3);

    // Unplugged: the next import finds no player, and the node and the lists go.
    fs::remove_all(m_dir / "home" / "iPod_Control");
    change(QV::GP::eVOLUME_UNMOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    ASSERT_TRUE(waitForImport());
    EXPECT_EQ(tree.getIPodNode(), nullptr);
    EXPECT_EQ(tree.getNodeFromPath(String(path.c_str())), nullptr);
    EXPECT_EQ(owner.removals, (std::vector<unsigned>{0}));
}

// A player without a database: its tracks are listed by what their files' tags say, as the files
// on a player usually carry nothing else; a file without a tag is listed by its name.
TEST_F(RemovableMediaTest, APlayerWithoutADatabaseListsItsTracksByTheirTags)
{
    for (const char* tool : {"sox", "lame", "flac"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    const fs::path music = m_dir / "home" / "iPod_Control" / "Music";
    fs::create_directories(music / "F00");
    fs::create_directories(music / "F01");
    const fs::path wav = m_dir / "tone.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth",
                                       "1", "sine", "440"})
                  .exitCode,
              0);
    ASSERT_EQ(testsupport::runCommand({"lame", "--quiet", "--tt", "Night Drive", "--ta", "Mira Vale", "--tl",
                                       "Coastline", wav.string(), (music / "F00" / "ABCD.mp3").string()})
                  .exitCode,
              0);
    ASSERT_EQ(testsupport::runCommand({"flac", "-s", "-f", "-T", "TITLE=Low Tide", "-T", "ARTIST=Oren Hale", "-o",
                                       (music / "F01" / "EFGH.flac").string(), wav.string()})
                  .exitCode,
              0);
    fs::copy_file(wav, music / "F01" / "IJKL.wav");

    TrackTagHandlers::install();
    change(QV::GP::eVOLUME_MOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    const bool imported = waitForImport();
    TrackTagHandlers::deInstall();
    ASSERT_TRUE(imported);
    const std::string path = std::string("$IPOD0\x07") + "Library";
    ASSERT_EQ(owner.lists.count(path), 1u);
    SmartPtr<ContentList> library = owner.lists[path];
    ASSERT_EQ(library->getTrackCount(), 3);
    const struct
    {
        const char* title;
        const char* artist;
        const char* album;
    } expected[] = {{"Night Drive", "Mira Vale", "Coastline"}, {"Low Tide", "Oren Hale", ""}, {"IJKL", "", ""}};
    int index = library->getFirstTrack();
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.title);
        ASSERT_GE(index, 0);
        const auto* track = static_cast<const ContentEntryTrack*>(library->getEntry(index).get());
        EXPECT_EQ(std::string(static_cast<const char*>(track->getTitle())), e.title);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getArtist())), e.artist);
        EXPECT_EQ(std::string(static_cast<const char*>(track->getAlbum())), e.album);
        index = library->getNextTrack(index);
    }
}

TEST_F(RemovableMediaTest, AnUnpluggedPlayersShownListIsEmptiedAndItsTracksMarkedUnreadable)
{
    if (!m_bSox || !makePlayer(3))
        GTEST_SKIP() << "sox is not installed";
    // The browser panel keeps the player's lists and shows the one selected in the tree.
    BrowserForm panel{&app};
    panel.create(BrowserFormBase::kPanelForm);
    tree.setTreeOwner(&panel);
    tree.addCallbackSink(&panel);
    change(QV::GP::eVOLUME_MOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    ASSERT_TRUE(waitForImport());
    const String path(L"$IPOD0\x07Library");
    tree.selectTreeNode(path, false, false, true);
    SmartPtr<ContentList> shown = panel.getCurrContentList();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->getTrackCount(), 3);

    // Another volume comes while the player stays: it is read again, and the node shows its
    // tracks as before.
    change(QV::GP::eVOLUME_MOUNTED, "OTHER", QV::GP::VolumeInfo::eLOCAL_DISK);
    ASSERT_TRUE(waitForImport());
    shown = panel.getCurrContentList();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getTrackCount(), 3);
    SmartPtr<ContentEntry> track = shown->getEntry(shown->getFirstTrack());

    // Unplugged: the node goes, and the list still shown lists nothing of the player; its track
    // is unreadable wherever else it is held.
    fs::remove_all(m_dir / "home" / "iPod_Control");
    change(QV::GP::eVOLUME_UNMOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    ASSERT_TRUE(waitForImport());
    EXPECT_EQ(tree.getIPodNode(), nullptr);
    EXPECT_EQ(panel.getCurrContentList().get(), shown.get());
    EXPECT_EQ(shown->getEntryCount(), 0);
    EXPECT_FALSE(static_cast<ContentEntryTrack*>(track.get())->isReadable(false));
    EXPECT_TRUE(panel.getIPodPlaylists(0).empty());
    tree.removeCallbackSink(&panel);
    tree.setTreeOwner(&owner);
    panel.deInit();
}

TEST_F(RemovableMediaTest, TheImportAtCollectionLoadRunsAtOnceAndClosingStopsARunningOne)
{
    if (!m_bSox || !makePlayer(2))
        GTEST_SKIP() << "sox is not installed";
    app.m_drives.scanDrives();
    tree.onCollectionLoaded();
    EXPECT_FALSE(tree.isIPodImportRunning());
    ASSERT_NE(tree.getIPodNode(), nullptr);

    // Closing the browser during an import waits for it to stop and takes no result.
    change(QV::GP::eVOLUME_MOUNTED, "USBSTICK", QV::GP::VolumeInfo::eLOCAL_DISK);
    tree.deInit();
    EXPECT_FALSE(tree.isIPodImportRunning());
}

TEST_F(RemovableMediaTest, ThePanelListsTheDiscsTracksAndEmptiesThemOnEject)
{
    if (!m_bSox)
        GTEST_SKIP() << "sox is not installed";
    BrowserForm panel{&app};
    panel.create(BrowserFormBase::kPanelForm);
    plat::cd::useImage((m_dir / "disc.cue").string());
    QV::GP::VolumeManager::rescan();
    app.m_drives.scanDrives();
    const QV::GP::VolumeInfo disc{"Audio CD", QV::GP::VolumeInfo::eAUDIO_CD, 0};
    panel.onVolumeChange(QV::GP::eVOLUME_MOUNTED, disc);
    const SmartPtr<ContentList>& list = panel.getAudioCDList(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getTrackCount(), 2);
    std::vector<int> seconds;
    SmartPtr<ContentEntry> first = list->getEntry(0);
    for (int i = list->getFirstTrack(); i >= 0; i = list->getNextTrack(i))
        seconds.push_back(static_cast<ContentEntryTrack*>(list->getEntry(i).get())->getPlayTime());
    // (sectors - 1) x 588 frames at 44,100 Hz, cut to whole seconds.
    EXPECT_EQ(seconds, (std::vector<int>{9, 4}));
    EXPECT_TRUE(panel.getAudioCDList(1)->getTrackCount() == 0);
    QV::GP::FileName track = static_cast<ContentEntryTrack*>(first.get())->getFileName();
    EXPECT_EQ(panel.getAudioCDIndexFromVolume(track), 0);
    EXPECT_TRUE(static_cast<ContentEntryTrack*>(first.get())->isReadable(false));

    // A second report of the same volume does not load it again.
    list->clear();
    panel.onVolumeChange(QV::GP::eVOLUME_MOUNTED, disc);
    EXPECT_EQ(list->getTrackCount(), 0);
    panel.onVolumeChange(QV::GP::eVOLUME_UNMOUNTED, disc);
    panel.onVolumeChange(QV::GP::eVOLUME_MOUNTED, disc);
    EXPECT_EQ(list->getTrackCount(), 2);
    first = list->getEntry(list->getFirstTrack());

    // Ejected: the list is emptied and the track it held is marked unreadable.
    plat::cd::useImage((m_dir / "none.cue").string());
    QV::GP::VolumeManager::rescan();
    app.m_drives.scanDrives();
    panel.onVolumeChange(QV::GP::eVOLUME_UNMOUNTED, disc);
    EXPECT_EQ(list->getTrackCount(), 0);
    EXPECT_EQ(panel.getAudioCDIndexFromVolume(track), -1);
    EXPECT_FALSE(static_cast<ContentEntryTrack*>(first.get())->isReadable(false));

    // Two player nodes of one path share a list; dropping the player drops them all.
    SmartPtr<ContentList> a = panel.createIPodContentlist(0, String(L"$IPOD0\x07Gym"));
    EXPECT_EQ(panel.createIPodContentlist(0, String(L"$IPOD0\x07Gym")), a);
    EXPECT_FALSE(panel.createIPodContentlist(2, String(L"$IPOD0")));
    panel.removeIPodPlaylist(0);
    EXPECT_TRUE(panel.getIPodPlaylists(0).empty());
    panel.deInit();
}

} // namespace Base::GUI::Browser
