// The consistency check over a folder of sox-made tracks of which some were deleted or moved:
// the result lists, the report's five totals, the blanks it trims and those it keeps, a cancel
// part way, and the removal of missing tracks that asks first, names how many and keeps the
// tracks of a volume that is not mounted.
#include "Base/GUI/Dialogs/CollectionReport.h"
#include "Base/GUI/Dialogs/ConsistencyCheck.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/VolumeManager.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/Dialogs/ProgressRecorder.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

using namespace Base::GUI::Dialogs;

namespace
{

// Runs the check on real files below a temporary folder. SetUp makes one short tone and three
// empty lists; addTrack copies the tone for each track, and a test then deletes or moves files
// before it runs the check, which sorts the collection into missing and analyze.
class ConsistencyCheckTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The volumes the program knows once it runs.
        QV::GP::VolumeManager::init();
        // Comes after the volume manager's init on purpose: googletest calls TearDown after a skip
        // in SetUp too, and TearDown shuts the manager down.
        if (!testsupport::haveTool("sox"))
            GTEST_SKIP() << "needs sox";
        tone = m_dir.path() / "tone.wav";
        // A mono 16-bit sine of 440 Hz lasting 0.2 seconds; -n tells sox that there is no input
        // file.
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.string(), "synth",
                                           "0.2", "sine", "440"})
                      .exitCode,
                  0);
        SmartPtr<ContentCollection> none;
        collection = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
        missing = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
        analyze = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    }
    void TearDown() override { QV::GP::VolumeManager::deInit(); }
    // Adds a track with a real file behind it. The returned pointer is the object the collection
    // holds, so a test sees what the check changes in it.
    SmartPtr<ContentEntryTrack> addTrack(const std::string& name, bool withID = false)
    {
        const std::filesystem::path file = m_dir.path() / "music" / name;
        // The name may contain a folder, as in old/moved.wav, so the parent is created before the
        // copy.
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(tone, file, std::filesystem::copy_options::overwrite_existing);
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(browsertest::colonName(file));
        track->setTitle(String(name.c_str()));
        if (withID)
        {
            TrackID id;
            // Writes the whole name into the ID from index 2 on, so b.wav fills 2 to 6 and tracks
            // with different names get different IDs.
            for (size_t i = 0; i < name.size(); ++i)
                id.set(int(i) + 2, name[i]);
            track->setID(id);
        }
        collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        return track;
    }

    browsertest::CollectionApp app;
    std::filesystem::path tone;
    SmartPtr<ContentList> collection, missing, analyze;
};

} // namespace

TEST_F(ConsistencyCheckTest, SortsDeletedAndMovedTracksAndCountsTheFiveTotals)
{
    addTrack("a.wav");
    addTrack("b.wav", true);
    addTrack("c.wav", true);
    // Both lost tracks are added with their files first and lose them afterwards, one by deletion
    // and one by a move. The track itself keeps the old path.
    SmartPtr<ContentEntryTrack> deleted = addTrack("gone.wav");
    SmartPtr<ContentEntryTrack> moved = addTrack("old/moved.wav", true);
    std::filesystem::remove(m_dir.path() / "music" / "gone.wav");
    // A rename doesn't create folders, so the target has to exist first.
    std::filesystem::create_directories(m_dir.path() / "elsewhere");
    std::filesystem::rename(m_dir.path() / "music" / "old" / "moved.wav", m_dir.path() / "elsewhere" / "moved.wav");

    ProgressRecorder progress;
    ConsistencyCheck check(collection, missing, analyze);
    // True although two files are gone: missing tracks are a result of the check and not a
    // failure.
    ASSERT_TRUE(check.run(progress));
    ASSERT_EQ(missing->getEntryCount(), 2);
    // The missing list keeps the order of the collection.
    EXPECT_EQ(missing->getEntry(0).get(), deleted.get());
    EXPECT_EQ(missing->getEntry(1).get(), moved.get());
    const CollectionReport::Summary s = CollectionReport::summarize(collection, missing, analyze);
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.missing, 2);
    // Only a.wav is present without an ID. b.wav and c.wav have an ID but no stripe, which makes 2
    // and, with a.wav, 3 to analyze. The two missing tracks don't enter these three numbers.
    EXPECT_EQ(s.notAnalyzed, 1);
    EXPECT_EQ(s.missingStripe, 2);
    EXPECT_EQ(s.toAnalyze, 3);
    ASSERT_FALSE(progress.labels.empty());
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix.
    EXPECT_EQ(progress.labels[0].rfind("Checking consistency ... ", 0), 0u);

    // An empty list: true at once, every total 0.
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> empty = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    SmartPtr<ContentList> m2 = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    SmartPtr<ContentList> a2 = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    EXPECT_TRUE(ConsistencyCheck(empty, m2, a2).run(progress));
    const CollectionReport::Summary zero = CollectionReport::summarize(empty, m2, a2);
    EXPECT_EQ(zero.total + zero.missing + zero.notAnalyzed + zero.missingStripe + zero.toAnalyze, 0);
}

TEST_F(ConsistencyCheckTest, TrimsBlanksAroundArtistReleaseLabelAndGenreOnly)
{
    SmartPtr<ContentEntryTrack> track = addTrack("a.wav");
    // The title is the control: it has blanks at both ends like the artist, and they must survive.
    track->setTitle(String("  Title  "));
    track->setArtist(String("  Nova  "));
    track->setAlbum(String(" Night "));
    // The tab in front stays while the blank behind goes, so the trimming takes spaces and not
    // every kind of white space.
    track->setLabel(String("\tLabel "));
    // Nothing but blanks trims down to an empty string.
    track->setGenre(String("   "));
    ProgressRecorder progress;
    ASSERT_TRUE(ConsistencyCheck(collection, missing, analyze).run(progress));
    EXPECT_STREQ(static_cast<const char*>(track->getTitle()), "  Title  ");
    EXPECT_STREQ(static_cast<const char*>(track->getArtist()), "Nova");
    EXPECT_STREQ(static_cast<const char*>(track->getAlbum()), "Night");
    EXPECT_STREQ(static_cast<const char*>(track->getLabel()), "\tLabel");
    EXPECT_STREQ(static_cast<const char*>(track->getGenre()), "");
}

TEST_F(ConsistencyCheckTest, ACancelKeepsWhatWasSortedAndFails)
{
    for (int i = 0; i < 4; ++i)
        addTrack("t" + std::to_string(i) + ".wav");
    ProgressRecorder progress;
    // The recorder cancels after the first label, so the check stops with three of the four tracks
    // still to go.
    progress.cancelAfterLabels = 1;
    EXPECT_FALSE(ConsistencyCheck(collection, missing, analyze).run(progress));
    // The track sorted before the cancel stays on the list; the false result doesn't roll it back.
    EXPECT_EQ(analyze->getEntryCount(), 1);
}

TEST_F(ConsistencyCheckTest, RemovingMissingTracksAsksWithTheCountAndKeepsUnmountedVolumes)
{
    addTrack("a.wav");
    SmartPtr<ContentEntryTrack> gone1 = addTrack("gone1.wav");
    SmartPtr<ContentEntryTrack> gone2 = addTrack("gone2.wav");
    std::filesystem::remove(m_dir.path() / "music" / "gone1.wav");
    std::filesystem::remove(m_dir.path() / "music" / "gone2.wav");
    SmartPtr<ContentEntryTrack> away(new ContentEntryTrack(&app));
    // A volume that isn't mounted: the file may well exist there, so the track counts as missing
    // but must not be removed.
    away->setFileName(QV::GP::FileName("No Such Disk:Music:away.wav"));
    collection->add(SmartPtr<ContentEntry>(away.get()), -1, false, false, true);
    ProgressRecorder progress;
    ASSERT_TRUE(ConsistencyCheck(collection, missing, analyze).run(progress));
    ASSERT_EQ(missing->getEntryCount(), 3);

    std::vector<std::string> asked;
    // Notes each text and declines. The flag tells a question from a plain notice.
    auto no = [&](const std::string& text, bool question) { asked.push_back(text); return false; };
    // Declined, so nothing goes: the collection keeps its four tracks.
    EXPECT_EQ(CollectionReport::removeMissing(collection, missing, no), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Remove 2 missing tracks from the collection? 1 missing track lies on a volume that is not "
                        "mounted and is kept in the collection.");
    EXPECT_EQ(collection->getEntryCount(), 4);

    // Agrees to questions only; a notice gets false, so a removal can't hang on the answer to a
    // mere notice.
    auto yes = [&](const std::string& text, bool question) { asked.push_back(text); return question; };
    // Removes gone1 and gone2 from both lists: the collection goes from 4 to 2, a.wav and the one
    // on the absent volume, and the missing list from 3 to 1.
    EXPECT_EQ(CollectionReport::removeMissing(collection, missing, yes), 2);
    EXPECT_EQ(collection->getEntryCount(), 2);
    ASSERT_EQ(missing->getEntryCount(), 1);
    EXPECT_EQ(missing->getEntry(0).get(), away.get());
    // Only the unmounted one is left: nothing to remove, and the user is told why.
    EXPECT_EQ(CollectionReport::removeMissing(collection, missing, yes), 0);
    // The texts of all three calls pile up in the vector, so the newest one is at the back.
    EXPECT_EQ(asked.back(), "1 missing track lies on a volume that is not mounted and is kept in the collection.");

    // An empty missing list asks nothing.
    asked.clear();
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> nothing = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    EXPECT_EQ(CollectionReport::removeMissing(collection, nothing, yes), 0);
    EXPECT_TRUE(asked.empty());
}
