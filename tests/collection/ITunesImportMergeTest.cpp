// Imported tracks and playlists merged into a real collection: the match by path whatever its
// letter case, the twelve carried fields, the tag read for tracks the collection does not know,
// the merge and date switches, and the collection stored and read back.
#include "ListFileTestSupport.h"

#include "collection/ITunesFileImport.h"
#include "collection/TrackTagHandler.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{

namespace fs = std::filesystem;

// The tag of every file the merge reads: texts and the fields a library does not carry.
class MergeTagHandler : public TrackTagHandler
{
public:
    int readTag(SmartPtr<ContentEntryTrack> track, bool, bool) override
    {
        track->setTitle(String("Tag title"));
        track->setComment(String("Tag comment"));
        track->setLabel(String("Tag label"));
        track->setBPM(124.0f);
        track->setKey("Am");
        return eTagResultDone;
    }
    int writeTag(SmartPtr<ContentEntryTrack>, bool, bool, bool) override { return eTagResultDone; }
    static std::unique_ptr<TrackTagHandler> make() { return std::make_unique<MergeTagHandler>(); }
};

class MergeApp : public ListFileApp
{
public:
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    SmartPtr<ContentList> m_collection;
};

std::string mrgText(const String& text)
{
    return static_cast<const char*>(text);
}

int mrgToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ContentEntryTrack::packDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

class ITunesImportMergeTest : public FileTypesTest
{
protected:
    void SetUp() override
    {
        TrackTagHandler::setFactory(eTrackTagFormatID3, &MergeTagHandler::make);
        fs::create_directories(m_dir / "music/House");
        testsupport::writeFile(m_dir / "music/House/one.mp3", "x");
        testsupport::writeFile(m_dir / "music/two.mp3", "x");
        m_app.m_collection = manager().createContentList(eContentListTypeSet, name("collection.qrb"));

        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        m_known = SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
        m_known->setFileName(name("music/House/one.mp3"));
        m_known->setTitle(String("Old title"));
        m_known->setComment(String("my comment"));
        m_known->setGenre(String("Techno"));
        m_known->setBPM(128.0f);
        m_known->setKey("Fm");
        m_known->setRanking(200);
        m_known->setPlayTime(300);
        m_known->setImportDate(1, 2, 2003);
        ContentEntryTrack::CuePoint cue;
        cue.m_position = 1000.0;
        m_known->setCuePoint(0, cue);
        ASSERT_GE(m_app.m_collection->add(SmartPtr<ContentEntry>(m_known), -1, false, true, true), 0);
    }
    void TearDown() override { TrackTagHandler::setFactory(eTrackTagFormatID3, nullptr); }

    QV::GP::FileName name(const std::string& relative) const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir.path() / relative).string()));
    }
    ContentListManager& manager() { return *m_app.m_listManager; }

    // Track 1 names the collection's file in other letters and carries no comment and no genre,
    // and the rating given (none: cleared in the library); track 2 is a file the collection does
    // not know; track 3 has no file. Playlist "Set" lists 2, 1, 99 (no such track) and 2 again.
    void mrgImport(ITunesFileImport& import, const std::string& rating = "<key>Rating</key><integer>60</integer>")
    {
        const std::string base = "file://localhost" + m_dir.path().string();
        const std::string library =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict><key>Tracks</key><dict>"
            "<key>1</key><dict><key>Track ID</key><integer>1</integer><key>Name</key><string>New title</string>"
            "<key>Artist</key><string>New artist</string><key>Album</key><string>New album</string>"
            "<key>Total Time</key><integer>200400</integer><key>Track Number</key><integer>7</integer>"
            "<key>Date Added</key><date>2004-05-12T23:30:00Z</date><key>Bit Rate</key><integer>320</integer>"
            "<key>Play Date UTC</key><date>2006-07-01T00:15:00Z</date>"
            "<key>Location</key><string>" +
            base + "/music/HOUSE/One.MP3</string>" + rating + "</dict>"
                   "<key>2</key><dict><key>Track ID</key><integer>2</integer><key>Name</key><string>Imported two"
                   "</string><key>Location</key><string>" +
            base + "/music/two.mp3</string></dict>"
                   "<key>3</key><dict><key>Track ID</key><integer>3</integer><key>Name</key><string>Nowhere"
                   "</string></dict>"
                   "</dict><key>Playlists</key><array><dict><key>Name</key><string>Set</string>"
                   "<key>Playlist Items</key><array>"
                   "<dict><key>Track ID</key><integer>2</integer></dict><dict><key>Track ID</key><integer>1</integer>"
                   "</dict><dict><key>Track ID</key><integer>99</integer></dict>"
                   "<dict><key>Track ID</key><integer>2</integer></dict></array></dict></array></dict></plist>\n";
        testsupport::writeFile(m_dir / "library.xml", library);
        ASSERT_TRUE(import.importXML(name("library.xml"), &m_app, true));
    }

    testsupport::TempDir m_dir;
    MergeApp m_app;
    SmartPtr<ContentEntryTrack> m_known;
};

TEST_F(ITunesImportMergeTest, AMergedPlaylistUpdatesTheCollectionTrackAndSurvivesStoring)
{
    ITunesFileImport import;
    mrgImport(import);
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name("Set.qrb"));
    import.generatePlaylist(&m_app, list, 0, true, true, false);

    // 2, 1 and 2 again: the missing id is passed over, the known file is the collection's entry.
    ASSERT_EQ(list->getEntryCount(), 3);
    EXPECT_EQ(list->getEntry(1).get(), static_cast<ContentEntry*>(m_known.get()));
    EXPECT_EQ(list->getEntry(0).get(), list->getEntry(2).get());

    // The twelve fields come from the library as it has them, its empty comment and genre too;
    // what the library does not carry stays.
    EXPECT_EQ(mrgText(m_known->getTitle()), "New title");
    EXPECT_EQ(mrgText(m_known->getArtist()), "New artist");
    EXPECT_EQ(mrgText(m_known->getAlbum()), "New album");
    EXPECT_EQ(m_known->getPlayTime(), 200);
    EXPECT_EQ(m_known->getTrackNum(), 7);
    EXPECT_EQ(m_known->getImportDatePacked(), ContentEntryTrack::packDate(12, 5, 2004));
    EXPECT_EQ(m_known->getBitRate(), 320000);
    EXPECT_EQ(m_known->getLastPlayedDatePacked(), ContentEntryTrack::packDate(1, 7, 2006));
    EXPECT_EQ(m_known->getRanking(), 153);
    EXPECT_FALSE(m_known->hasComment());
    EXPECT_EQ(mrgText(m_known->getGenre()), "");
    EXPECT_EQ(m_known->getBPM(), 128.0f);
    EXPECT_STREQ(m_known->getKey(), "Fm");
    EXPECT_TRUE(m_known->hasCuePoint(0));
    EXPECT_EQ(m_known->getFileName().getSystemPath(false), (m_dir / "music/House/one.mp3").string());

    // The new track takes the rest from its file's tag; the library's values win, an empty
    // comment included.
    auto* fresh = static_cast<ContentEntryTrack*>(list->getEntry(0).get());
    EXPECT_EQ(mrgText(fresh->getTitle()), "Imported two");
    EXPECT_EQ(mrgText(fresh->getLabel()), "Tag label");
    EXPECT_EQ(fresh->getBPM(), 124.0f);
    EXPECT_STREQ(fresh->getKey(), "Am");
    EXPECT_FALSE(fresh->hasComment());

    ASSERT_TRUE(manager().storeContentList(name("collection.qrb"), false));
    ASSERT_TRUE(manager().storeContentList(name("Set.qrb"), false));
    if (testsupport::haveTool("xmllint"))
    {
        const auto lint = testsupport::runCommand({"xmllint", "--noout", (m_dir / "collection.qrb").string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }
    const std::string stored = testsupport::readFile(m_dir / "collection.qrb");
    EXPECT_NE(stored.find("New title"), std::string::npos);
    EXPECT_EQ(stored.find("my comment"), std::string::npos);

    // Read back into a fresh manager: the merged values and the user's own are both there.
    MergeApp reader;
    SmartPtr<ContentList> back = reader.m_listManager->getContentList(name("collection.qrb"), eLoadFromFile, 0);
    ASSERT_TRUE(back);
    ASSERT_GE(back->getFirstTrack(), 0);
    auto* track = static_cast<ContentEntryTrack*>(back->getEntry(back->getFirstTrack()).get());
    EXPECT_EQ(mrgText(track->getTitle()), "New title");
    EXPECT_FALSE(track->hasComment());
    EXPECT_EQ(track->getRanking(), 153);
    EXPECT_EQ(track->getBPM(), 128.0f);
    EXPECT_TRUE(track->hasCuePoint(0));
}

// A rating cleared in the library clears the collection track's rating on a merge: no rating key
// leaves the track unrated, a rating of 0 rates it 0; with the merge off the track keeps its own.
TEST_F(ITunesImportMergeTest, ARatingClearedInTheLibraryIsClearedInTheCollection)
{
    const struct
    {
        const char* rating;
        bool merge;
        int ranking;
    } cases[] = {
        {"", true, -1},
        {"<key>Rating</key><integer>0</integer>", true, 0},
        {"", false, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rating \"" << c.rating << "\", merge " << c.merge);
        m_known->setRanking(200);
        m_known->setComment(String("my comment"));
        ITunesFileImport import;
        mrgImport(import, c.rating);
        SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name("All.qrb"));
        import.generateTracklist(&m_app, list, c.merge, true, false);
        EXPECT_EQ(m_known->getRanking(), c.ranking);
        EXPECT_EQ(m_known->hasComment(), !c.merge);
        manager().removeContentList(name("All.qrb"), false);
    }
}

TEST_F(ITunesImportMergeTest, TheMergeAndDateSwitchesDecideWhatChanges)
{
    const struct
    {
        bool merge;
        bool keepDates;
        const char* title;
        int importDate; // -1: today
    } cases[] = {
        {false, true, "Old title", ContentEntryTrack::packDate(1, 2, 2003)},
        {false, false, "Old title", ContentEntryTrack::packDate(1, 2, 2003)},
        {true, false, "New title", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "merge " << c.merge << ", keep dates " << c.keepDates);
        m_known->setTitle(String("Old title"));
        m_known->setImportDate(1, 2, 2003);
        ITunesFileImport import;
        mrgImport(import);
        SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name("All.qrb"));
        import.generateTracklist(&m_app, list, c.merge, c.keepDates, true);

        // Every track with a file, in id order; the one without a file is left out.
        ASSERT_EQ(list->getEntryCount(), 2);
        EXPECT_EQ(mrgText(m_known->getTitle()), c.title);
        EXPECT_EQ(m_known->getImportDatePacked(), c.importDate < 0 ? mrgToday() : c.importDate);
        auto* fresh = static_cast<ContentEntryTrack*>(list->getEntry(1).get());
        EXPECT_EQ(fresh->getImportDatePacked(), c.keepDates ? 0 : mrgToday());
        manager().removeContentList(name("All.qrb"), false);
    }
}

} // namespace
