// The data folders: defaults filled in and made without a question, chosen folders that have gone
// offered for creation, the music list cleaned of duplicates, and no endless question when no
// collection folder can be had.
#include "app/DataFolders.h"
#include "platform/filedialog/FileDialog.h"
#include "platform/msgbox/MessageBox.h"
#include "tests/app/LifeTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

class DataFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::msgbox::clearHeadlessKeys();
        plat::FileDialog::useQueue(true);
        plat::FileDialog::clearQueue();
        const char* home = std::getenv("HOME");
        m_oldHome = home ? home : "";
        fs::create_directories(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        fs::create_directories(m_dir / "home" / "Disqora3");
        m_app.lifeUseSettings(m_dir / "home" / "Disqora3");
    }
    void TearDown() override
    {
        plat::FileDialog::clearQueue();
        plat::msgbox::clearHeadlessKeys();
        setenv("HOME", m_oldHome.c_str(), 1);
    }

    std::string folder(const fs::path& path) const { return LifeTestApp::lifeFolder(path).getFull(); }

    testsupport::TempDir m_dir;
    std::string m_oldHome;
    LifeTestApp m_app;
};

TEST_F(DataFoldersTest, ASettingsFileWithoutFolderKeysGetsTheDefaultsWithoutAQuestion)
{
    const fs::path data = m_dir / "home" / "Disqora3";
    // A question would be answered No: every default folder is made without one.
    for (int i = 0; i < 8; ++i)
        plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    plat::FileDialog::queueCancel();
    ASSERT_TRUE(m_app.checkDirectories(true));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Collection"), folder(data));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Playlists"), folder(data / "Playlists"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Mixes"), folder(data / "Playlists" / "Mixes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Recordings"), folder(data / "Recordings"));
    for (const char* sub : {"Playlists", "Playlists/Mixes", "Recordings"})
        EXPECT_TRUE(fs::is_directory(data / sub)) << sub;
    // Before the first run's scan the music folder is the user's; the store downloads into it.
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), folder(m_dir / "home" / "Music") + ";");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.ITunesMusic"), folder(m_dir / "home" / "Music" / "iTunes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Trackstore"), folder(m_dir / "home" / "Music" / "Trackstore"));
    EXPECT_TRUE(fs::is_directory(m_dir / "home" / "Music" / "Trackstore"));
    EXPECT_FALSE(fs::exists(m_dir / "home" / "Music" / "iTunes"));
    EXPECT_EQ(m_app.getPlaylistDir().getFull(), folder(data / "Playlists"));
    plat::msgbox::clearHeadlessKeys();
    plat::FileDialog::clearQueue();

    // The first run's music question is not asked: the music folder is set.
    EXPECT_TRUE(m_app.doInitialScan());
    EXPECT_FALSE(m_app.m_bScanInitial);

    // After the first run an emptied music list stays empty.
    m_app.m_settings.setEntry(String("Browser.Dir.Music"), Value(std::vector<String>{}), false);
    ASSERT_TRUE(m_app.checkDirectories(true));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), "");
}

TEST_F(DataFoldersTest, TheMusicFolderIsTheOneTheUserDirsFileNames)
{
    fs::create_directories(m_dir / "config");
    std::ofstream(m_dir / "config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ASSERT_TRUE(m_app.checkDirectories(false));
    config ? setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), folder(m_dir / "home" / "Musik") + ";");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Trackstore"), folder(m_dir / "home" / "Musik" / "Trackstore"));
    EXPECT_TRUE(fs::is_directory(m_dir / "home" / "Musik" / "Trackstore"));
}

TEST_F(DataFoldersTest, StoredFoldersAreKeptRepairedOrReplaced)
{
    const fs::path data = m_dir / "home" / "Disqora3";
    fs::create_directories(m_dir / "lists");
    // A collection key naming a missing folder gives way to the data folder; a playlists key
    // without its trailing separator gets one; a declined folder is written unverified.
    m_app.lifeSetText("Browser.Dir.Collection", folder(m_dir / "gone"));
    std::string lists = folder(m_dir / "lists");
    lists.pop_back();
    m_app.lifeSetText("Browser.Dir.Playlists", lists);
    m_app.lifeSetText("Browser.Dir.ITunesMusic", folder(m_dir / "nowhere"));
    // A recordings folder the user chose that has gone is asked for.
    m_app.lifeSetText("Browser.Dir.Recordings", folder(m_dir / "takes"));
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape); // Recordings: do not create
    plat::FileDialog::queueCancel();                          // ... and choose none
    ASSERT_TRUE(m_app.checkDirectories(true));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Collection"), folder(data));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Playlists"), folder(m_dir / "lists"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Mixes"), folder(m_dir / "lists" / "Mixes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Recordings"), folder(m_dir / "takes"));
    EXPECT_FALSE(fs::exists(m_dir / "takes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.ITunesMusic"), folder(m_dir / "nowhere"));
}

TEST_F(DataFoldersTest, NoCollectionFolderEndsTheStartUpInsteadOfAskingForever)
{
    fs::remove_all(m_dir / "home" / "Disqora3");
    // The user cancels the choose-folder question.
    plat::FileDialog::queueCancel();
    EXPECT_FALSE(m_app.checkDirectories(true));
    // Without any dialog at all the answer is the same.
    EXPECT_FALSE(m_app.checkDirectories(true));
    // A chosen folder that exists is taken.
    fs::create_directories(m_dir / "chosen");
    plat::FileDialog::Answer answer;
    answer.path = (m_dir / "chosen").string();
    plat::FileDialog::queueAnswer(answer);
    EXPECT_TRUE(m_app.checkDirectories(false));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Collection"), folder(m_dir / "chosen"));
}

TEST_F(DataFoldersTest, VerifyCreatesMissingLevelsOnlyAfterYes)
{
    QV::GP::FileName empty;
    EXPECT_FALSE(verifyDirectory(empty));

    QV::GP::FileName deep = LifeTestApp::lifeFolder(m_dir / "a" / "b" / "c");
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    EXPECT_FALSE(verifyDirectory(deep));
    EXPECT_FALSE(fs::exists(m_dir / "a"));
    EXPECT_TRUE(verifyDirectory(deep));
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b" / "c"));

    // Below a plain file nothing can be made.
    std::ofstream(m_dir / "file") << "x";
    QV::GP::FileName blocked = LifeTestApp::lifeFolder(m_dir / "file" / "sub");
    EXPECT_FALSE(verifyDirectory(blocked));
}

TEST_F(DataFoldersTest, MusicFoldersLoseCaseInsensitiveDuplicatesKeepingTheLaterOne)
{
    Value list(std::vector<String>{String("A:Music:"), String("B:"), String("a:music:"), String(""), String("")});
    m_app.m_settings.setEntry(String("Browser.Dir.Music"), list, false);
    m_app.checkForInvalidMusicFolders();
    Value result;
    m_app.m_settings.getEntry(String("Browser.Dir.Music"), result);
    std::vector<String> music;
    result.getStringArray(music);
    ASSERT_EQ(music.size(), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(music[0])), "B:");
    EXPECT_EQ(std::string(static_cast<const char*>(music[1])), "a:music:");
    EXPECT_EQ(std::string(static_cast<const char*>(music[2])), "");
    EXPECT_TRUE(m_app.m_settings.isEntryModified(String("Browser.Dir.Music")));
}

TEST_F(DataFoldersTest, AnEmptyMusicEntryBecomesTheMusicFolderOrTheVolumeRoot)
{
    Value list(std::vector<String>{String("")});
    m_app.m_settings.setEntry(String("Browser.Dir.Music"), list, false);
    ASSERT_TRUE(m_app.checkDirectories(false));
    // A list is stored as its entries, each followed by ';'.
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), folder(m_dir / "home" / "Music") + ";");

    m_app.m_settings.setEntry(String("Browser.Dir.Music"), list, false);
    // A music folder that cannot be made (its home lies below a plain file): the volume root.
    // The store's folder cannot be made either: do not create, and its single question: none.
    std::ofstream(m_dir / "blocked") << "not a folder";
    setenv("HOME", (m_dir / "blocked" / "home").c_str(), 1);
    m_app.lifeSetText("Browser.Dir.Trackstore", "");
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    plat::FileDialog::queueCancel();
    ASSERT_TRUE(m_app.checkDirectories(false));
    const QV::GP::FileName data = LifeTestApp::lifeFolder(m_dir / "home" / "Disqora3");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), data.getVolume() + ":;");
}

} // namespace

TEST_F(DataFoldersTest, AFileDialogIsTitledByItsCallerOrByTheApplication)
{
    // The desktop's dialog would otherwise name the program that draws it.
    QV::GP::FileName file = LifeTestApp::lifeFolder(m_dir.path());
    plat::FileDialog::queueCancel();
    EXPECT_FALSE(m_app.doFileDialog(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, file, nullptr, "Relocate Files"));
    EXPECT_EQ(plat::FileDialog::lastQueuedRequest().title, "Relocate Files");
    plat::FileDialog::queueCancel();
    EXPECT_FALSE(m_app.doFileDialog(QV::UIA::FileDialog::eFA_OPEN, file, nullptr));
    EXPECT_EQ(plat::FileDialog::lastQueuedRequest().title, static_cast<const char*>(m_app.getApplicationTitle()));
}
