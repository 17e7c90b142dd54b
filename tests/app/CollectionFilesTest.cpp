// The collection file: loaded at start, stored atomically through collectionNew.qrb with dated
// backups, an unreadable file kept aside, and nothing lost when a store fails.
#include "app/CollectionFiles.h"
#include "collection/ContentEntryTrack.h"
#include "platform/msgbox/MessageBox.h"
#include "tests/app/LifeTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

std::string collReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::tm collLocal(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

std::vector<std::string> collBackupNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& backup : CollectionFiles::findBackups(folder.string(), "collection", ".qrb"))
        names.push_back(fs::path(backup.path).filename().string());
    return names;
}

class CollectionBackupTest : public ::testing::Test
{
protected:
    QV::GP::FileName file() const { return LifeTestApp::lifeFolder(m_dir.path()).getFull() + "collection.qrb"; }
    testsupport::TempDir m_dir;
};

TEST_F(CollectionBackupTest, BackupsAreNamedAndOrderedByTheirDateAndNeverOverwriteEachOther)
{
    std::ofstream(m_dir / "collection.qrb") << "one";
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, false, collLocal(2007, 3, 5, 14, 7)));
    // The same minute again: a second file, not a replacement.
    std::ofstream(m_dir / "collection.qrb") << "two";
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, false, collLocal(2007, 3, 5, 14, 7)));
    // An earlier date written later still sorts first: file times do not count.
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, false, collLocal(2006, 12, 31, 23, 59)));
    EXPECT_EQ(collBackupNames(m_dir / "backup"),
              (std::vector<std::string>{"collection200612312359.qrb", "collection200703051407.qrb",
                                        "collection200703051407_1.qrb"}));
    EXPECT_EQ(collReadFile(m_dir / "backup" / "collection200703051407.qrb"), "one");
    EXPECT_EQ(collReadFile(m_dir / "backup" / "collection200703051407_1.qrb"), "two");
    // Other files in the folder are no backups.
    std::ofstream(m_dir / "backup" / "collection.txt") << "x";
    std::ofstream(m_dir / "backup" / "collectionNotADate.qrb") << "x";
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 3u);
}

TEST_F(CollectionBackupTest, OnlyTheOldestGoAndOnlyToKeepTheMaximum)
{
    fs::create_directories(m_dir / "backup");
    for (int i = 0; i < 12; ++i)
        std::ofstream(m_dir / "backup" / ("collection2001010100" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                                          ".qrb"))
            << i;
    std::ofstream(m_dir / "collection.qrb") << "new";
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, false, collLocal(2008, 1, 1, 0, 0)));
    const std::vector<std::string> names = collBackupNames(m_dir / "backup");
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names.front(), "collection200101010004.qrb");
    EXPECT_EQ(names.back(), "collection200801010000.qrb");

    // Below the maximum nothing is removed.
    fs::remove_all(m_dir / "backup");
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, false, collLocal(2008, 1, 1, 0, 0)));
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 1u);
}

TEST_F(CollectionBackupTest, UnchangedFilesAreNotCopiedAndFailuresRemoveNothing)
{
    std::ofstream(m_dir / "collection.qrb") << "same";
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, true, collLocal(2008, 1, 1, 0, 0)));
    ASSERT_TRUE(CollectionFiles::backupFile(file(), 9, true, collLocal(2008, 1, 1, 0, 1)));
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 1u);

    // A missing file: the copy fails and nothing in the folder changes.
    fs::remove(m_dir / "collection.qrb");
    EXPECT_FALSE(CollectionFiles::backupFile(file(), 1, false, collLocal(2008, 1, 1, 0, 2)));
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 1u);

    // compareFileContent: a copy with one byte more differs; two missing files are equal.
    std::ofstream(m_dir / "a") << "abc";
    std::ofstream(m_dir / "b") << "abcd";
    std::ofstream(m_dir / "c") << "abc";
    EXPECT_FALSE(CollectionFiles::compareFileContent((m_dir / "a").string(), (m_dir / "b").string()));
    EXPECT_TRUE(CollectionFiles::compareFileContent((m_dir / "a").string(), (m_dir / "c").string()));
    EXPECT_TRUE(CollectionFiles::compareFileContent((m_dir / "x").string(), (m_dir / "y").string()));
}

// The copies kept of other programs' versions are bounded like the backups and never mix with
// them; what a killed copy left under a hidden name is no backup and goes at the next start.
TEST_F(CollectionBackupTest, TaggedCopiesKeepTheirNewestAndStaleCopiesAreRemoved)
{
    fs::create_directories(m_dir / "backup");
    std::ofstream(m_dir / "backup" / "collection200801010000.qrb") << "backup";
    const std::string path = (m_dir / "collection.qrb").string();
    for (int i = 0; i < 5; ++i)
    {
        std::ofstream(m_dir / "theirs") << "version " << i;
        ASSERT_FALSE(CollectionFiles::keepDatedCopy(path, "elsewhere", collLocal(2009, 1, 1, 0, i), 3,
                                                    (m_dir / "theirs").string())
                         .empty());
    }
    std::vector<std::string> kept;
    for (const auto& copy : CollectionFiles::findBackups((m_dir / "backup").string(), "collection", ".qrb", "elsewhere"))
        kept.push_back(collReadFile(copy.path));
    EXPECT_EQ(kept, (std::vector<std::string>{"version 2", "version 3", "version 4"}));
    EXPECT_EQ(collBackupNames(m_dir / "backup"), std::vector<std::string>{"collection200801010000.qrb"});

    // A copy cut by a kill lies under a hidden temporary name: not counted, and removed.
    std::ofstream(m_dir / "backup" / ".collection200901010100.qrb.Ab12Cd") << "cut";
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 1u);
    EXPECT_EQ(CollectionFiles::removeStaleCopies((m_dir / "backup").string()), 1u);
    size_t hidden = 0;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir / "backup"))
        (entry.path().filename().string()[0] == '.' ? hidden : files) += 1;
    EXPECT_EQ(hidden, 0u);
    EXPECT_EQ(files, 4u) << "the backup and the three copies stay";

    // Digests: equal bytes give equal digests whatever the file's times; one byte more differs.
    std::ofstream(m_dir / "a") << std::string(3 << 20, 'x');
    fs::copy_file(m_dir / "a", m_dir / "b");
    EXPECT_EQ(CollectionFiles::Digest::of((m_dir / "a").string()), CollectionFiles::Digest::of((m_dir / "b").string()));
    std::ofstream(m_dir / "b", std::ios::app) << "y";
    EXPECT_NE(CollectionFiles::Digest::of((m_dir / "a").string()), CollectionFiles::Digest::of((m_dir / "b").string()));
    EXPECT_FALSE(CollectionFiles::Digest::of((m_dir / "missing").string()).read);
}

class CollectionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::msgbox::clearHeadlessKeys();
        m_app.lifeStartCollection(m_dir.path());
    }
    void TearDown() override
    {
        fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add);
        m_app.lifeStopCollection();
    }

    // The collection as a fresh program would load it.
    size_t loadedEntries()
    {
        LifeTestApp other;
        other.lifeStartCollection(m_dir.path());
        other.lifeLoadCollection();
        const size_t count = other.getCollectionList() ? size_t(other.getCollectionList()->getEntryCount()) : 0;
        other.lifeStopCollection();
        return count;
    }

    testsupport::TempDir m_dir;
    LifeTestApp m_app;
};

TEST_F(CollectionStoreTest, AFirstStartStoresTheCollectionAndLaterEditsAreBackedUp)
{
    m_app.lifeLoadCollection();
    ASSERT_TRUE(m_app.getCollectionList());
    EXPECT_TRUE(m_app.getScheduler()->isDispatchEnabled());
    // An untouched empty collection is still written, as a file that loads.
    ASSERT_TRUE(m_app.storeCollection());
    EXPECT_TRUE(fs::exists(m_dir / "collection.qrb"));
    EXPECT_FALSE(fs::exists(m_dir / "collectionNew.qrb"));
    EXPECT_TRUE(collBackupNames(m_dir / "backup").empty());

    m_app.lifeAddTrack("First", m_dir / "first.mp3");
    const std::string before = collReadFile(m_dir / "collection.qrb");
    ASSERT_TRUE(m_app.storeCollection());
    // The edited collection replaced the file; the previous state went into the backups.
    const std::vector<std::string> backups = collBackupNames(m_dir / "backup");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(collReadFile(m_dir / "backup" / backups.front()), before);
    EXPECT_NE(collReadFile(m_dir / "collection.qrb").find("First"), std::string::npos);
    EXPECT_EQ(loadedEntries(), 1u);

    // Only play counts changed (dirty level 1): written, no backup.
    m_app.getCollectionList()->setDirty(eContentListDirtyStateUsage);
    ASSERT_TRUE(m_app.storeCollection());
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 1u);
}

TEST_F(CollectionStoreTest, AFailedStoreIsReportedAndLeavesTheOldFileAndItsBackups)
{
    m_app.lifeLoadCollection();
    m_app.lifeAddTrack("Kept", m_dir / "kept.mp3");
    ASSERT_TRUE(m_app.storeCollection());
    const std::string stored = collReadFile(m_dir / "collection.qrb");

    // The temporary file cannot be put in place (a folder holds its name; this binds root too).
    m_app.lifeAddTrack("Lost", m_dir / "lost.mp3");
    fs::create_directory(m_dir / "collectionNew.qrb");
    EXPECT_FALSE(m_app.storeCollection());
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb"), stored);
    EXPECT_TRUE(collBackupNames(m_dir / "backup").empty());
    fs::remove(m_dir / "collectionNew.qrb");
    // Once the name is free again the next store succeeds with both tracks.
    ASSERT_TRUE(m_app.storeCollection());
    EXPECT_EQ(loadedEntries(), 2u);

    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    m_app.lifeAddTrack("Again", m_dir / "again.mp3");
    const std::string second = collReadFile(m_dir / "collection.qrb");
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(m_app.storeCollection());
    fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb"), second);
}

TEST_F(CollectionStoreTest, AnUnreadableCollectionIsKeptAsideAndNeverOverwritten)
{
    const std::string broken = "<?xml version=\"1.0\"?><QRB><HEAD VERSION=\"8\"><PLAYLIST";
    std::ofstream(m_dir / "collection.qrb") << broken;
    m_app.lifeLoadCollection();
    ASSERT_TRUE(m_app.getCollectionList());
    EXPECT_EQ(m_app.getCollectionList()->getEntryCount(), 0);
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb.bad"), broken);
    m_app.lifeAddTrack("New", m_dir / "new.mp3");
    ASSERT_TRUE(m_app.storeCollection());
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb.bad"), broken);
    EXPECT_EQ(loadedEntries(), 1u);
    // A second broken file does not replace the first one kept aside.
    std::ofstream(m_dir / "collection.qrb") << "garbage";
    m_app.lifeLoadCollection();
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb.bad"), broken);
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb.bad2"), "garbage");
}

// A folder where the collection file belongs is moved aside like a damaged file, and the newest
// backup loads in its place.
TEST_F(CollectionStoreTest, AFolderInTheCollectionsPlaceGivesWayToItsNewestBackup)
{
    m_app.lifeLoadCollection();
    m_app.lifeAddTrack("Kept", m_dir / "kept.mp3");
    ASSERT_TRUE(m_app.storeCollection());
    fs::create_directories(m_dir / "backup");
    fs::copy_file(m_dir / "collection.qrb", m_dir / "backup" / "collection202601010000.qrb");
    fs::remove(m_dir / "collection.qrb");
    fs::create_directories(m_dir / "collection.qrb" / "inside");
    m_app.lifeLoadCollection();
    ASSERT_TRUE(m_app.getCollectionList());
    EXPECT_EQ(m_app.getCollectionList()->getEntryCount(), 1);
    EXPECT_TRUE(fs::is_directory(m_dir / "collection.qrb.bad" / "inside"));
    EXPECT_EQ(loadedEntries(), 1u);
}

// File names the file system allows and XML or the colon paths could bend: each track keeps its
// own file through a store and a load.
TEST_F(CollectionStoreTest, OddFileNamesKeepTheirFilesThroughAStoreAndALoad)
{
    const std::vector<std::string> names = {"line\nbreak.wav", "tab\there.wav", "co:lon.wav", "all\t:\r\n.wav",
                                            "slash:and\\back.wav", " lead and trail .wav"};
    fs::create_directories(m_dir / "music" / "dir:with\ttab");
    m_app.lifeLoadCollection();
    for (const std::string& name : names)
        for (const fs::path& folder : {m_dir / "music", m_dir / "music" / "dir:with\ttab"})
        {
            std::ofstream(folder / name) << "x";
            m_app.lifeAddTrack(name, folder / name);
        }
    ASSERT_EQ(m_app.getCollectionList()->getEntryCount(), int(names.size() * 2));
    ASSERT_TRUE(m_app.storeCollection());

    LifeTestApp other;
    other.lifeStartCollection(m_dir.path());
    other.lifeLoadCollection();
    ASSERT_TRUE(other.getCollectionList());
    std::set<std::string> loaded;
    for (int i = 0; i < other.getCollectionList()->getEntryCount(); ++i)
        if (ContentEntryTrack* track = ContentEntryTrack::fromEntry(other.getCollectionList()->getEntry(i)))
            loaded.insert(track->getFileName().getSystemPath(false));
    other.lifeStopCollection();
    std::set<std::string> expected;
    for (const std::string& name : names)
        for (const fs::path& folder : {m_dir / "music", m_dir / "music" / "dir:with\ttab"})
            expected.insert((folder / name).string());
    EXPECT_EQ(loaded, expected);
}

TEST_F(CollectionStoreTest, ACancelledVersionQuestionKeepsTheFileAsItIs)
{
    m_app.lifeLoadCollection();
    m_app.lifeAddTrack("Old", m_dir / "old.mp3");
    ASSERT_TRUE(m_app.storeCollection());
    // The same file claiming a newer version.
    std::string text = collReadFile(m_dir / "collection.qrb");
    const size_t at = text.find("VERSION=\"8\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 11, "VERSION=\"9\"");
    std::ofstream(m_dir / "collection.qrb", std::ios::trunc) << text;

    plat::msgbox::queueHeadlessKey(plat::msgbox::Key::Escape);
    m_app.lifeLoadCollection();
    ASSERT_TRUE(m_app.getCollectionList());
    EXPECT_FALSE(m_app.getCollectionList()->isStorageEnabled());
    m_app.lifeAddTrack("New", m_dir / "new.mp3");
    EXPECT_TRUE(m_app.storeCollection());
    EXPECT_EQ(collReadFile(m_dir / "collection.qrb"), text);
    EXPECT_EQ(collBackupNames(m_dir / "backup").size(), 0u);
}

} // namespace
