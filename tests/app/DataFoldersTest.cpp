// The data folders: defaults filled in, missing folders offered for creation, the music list
// cleaned of duplicates, and no endless question when no collection folder can be had.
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

TEST_F(DataFoldersTest, ASettingsFileWithoutFolderKeysGetsTheDefaults)
{
    const fs::path data = m_dir / "home" / "Disqora3";
    // Headless questions answer with their default: Yes, create the folder.
    ASSERT_TRUE(m_app.checkDirectories(true));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Collection"), folder(data));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Playlists"), folder(data / "Playlists"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Mixes"), folder(data / "Playlists" / "Mixes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Recordings"), folder(data / "Recordings"));
    for (const char* sub : {"Playlists", "Playlists/Mixes", "Recordings"})
        EXPECT_TRUE(fs::is_directory(data / sub)) << sub;
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), "");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.ITunesMusic"), folder(m_dir / "home" / "Music" / "iTunes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Trackstore"), folder(m_dir / "home" / "Music" / "Trackstore"));
    EXPECT_EQ(m_app.getPlaylistDir().getFull(), folder(data / "Playlists"));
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
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape); // Recordings: do not create
    plat::FileDialog::queueCancel();                          // ... and choose none
    ASSERT_TRUE(m_app.checkDirectories(true));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Collection"), folder(data));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Playlists"), folder(m_dir / "lists"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Mixes"), folder(m_dir / "lists" / "Mixes"));
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Recordings"), folder(data / "Recordings"));
    EXPECT_FALSE(fs::exists(data / "Recordings"));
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

TEST_F(DataFoldersTest, AnEmptyMusicEntryBecomesTheHomeMusicFolderOrTheVolumeRoot)
{
    Value list(std::vector<String>{String("")});
    m_app.m_settings.setEntry(String("Browser.Dir.Music"), list, false);
    ASSERT_TRUE(m_app.checkDirectories(false));
    // A list is stored as its entries, each followed by ';'.
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), folder(m_dir / "home" / "Music") + ";");

    m_app.m_settings.setEntry(String("Browser.Dir.Music"), list, false);
    fs::remove_all(m_dir / "home" / "Music");
    // Music: do not create; trackstore: do not create; its single question: none.
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    plat::FileDialog::queueCancel();
    ASSERT_TRUE(m_app.checkDirectories(false));
    const QV::GP::FileName data = LifeTestApp::lifeFolder(m_dir / "home" / "Disqora3");
    EXPECT_EQ(m_app.lifeText("Browser.Dir.Music"), data.getVolume() + ":;");
}

} // namespace
