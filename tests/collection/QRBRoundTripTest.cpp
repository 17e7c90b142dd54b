// Tracks with every field set, stored by the list manager as a collection, a playlist and a
// history, and read back by a second application that has never seen them.
#include "ListFileTestSupport.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListHistory.h"

#include <filesystem>
#include <memory>

using QV::GP::FileName;

namespace
{

// Builds tracks with text, dates, numbers, cues and loops, stores them through the list manager,
// reads the files in a second application and compares both sides. makeTrack creates a file on
// disk and the track that points to it, and expectSameTracks walks the written and the read list
// row by row. The written lists stay alive meanwhile, so the comparison can also show that the
// second application made objects of its own. One test covers a collection and a playlist that
// share tracks, the other a history with extra data on each row.
class QRBRoundTripTest : public ListFileTestBase
{
protected:
    // A real file below the temporary folder with a track that has every field set; the name
    // varies with i so that the tracks differ.
    SmartPtr<ContentEntryTrack> makeTrack(const std::string& relative, int i)
    {
        const std::filesystem::path path = m_dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        testsupport::writeFile(path, "audio");
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        // The second SmartPtr is made from a raw pointer, which relies on the reference count
        // living in the object; that is why the track outlives entry.
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(FileName(FileName::POSIX2HFSPath(path.string())));
        TrackID id;
        // Gives each track its own ID: the bytes start 1, 8, 15 for i = 0 and 2, 9, 16 for i = 1,
        // so two tracks differ at each position.
        for (int k = 0; k < TrackID::sc_nSize; ++k)
            id.set(k, static_cast<char>(k * 7 + 1 + i));
        track->setID(id);
        track->setTitle(String(L"Nacht \u00fcber T\u014dky\u014d \U0001F3A7 #") +
                        String(std::to_string(i).c_str()));
        track->setArtist(L"\u0141ukasz & <Friends> \"AC/DC\" a:b");
        track->setAlbum(L"Album \u00e9t\u00e9");
        track->setTrackNumOf(12);
        track->setTrackNum(3 + i);
        track->setBitRate(320);
        track->setGenre(L"Deep House");
        track->setLabel(L"Label");
        track->setComment(L"Comment\u2026");
        track->setKeyLyrics(L"Lyrics");
        track->setRating(L"****");
        track->setRemixer(L"Remixer");
        track->setProducer(L"Producer");
        track->setMix(L"Extended Mix");
        track->setCatalogNo(L"CAT-001");
        track->setKey("F#m");
        track->setPlayCount(7);
        track->setImportDate(14, 3, 2007);
        track->setLastPlayedDate(1, 12, 2026);
        track->setReleaseDate(31, 1, 1999);
        // Differs on purpose from the five bytes written to disk above, so a size taken from the
        // file instead of the list would show up in expectSameTracks.
        track->setFileSize(8123);
        track->setLastPlayedTime(77000);
        track->setTrackstoreID(L"ts-42");
        track->setSubGenre(L"Dub");
        track->setArtwork(L"cover.jpg");
        track->setVinylTrack(L"A2");
        track->setISRCCode(L"GBAYE0000001");
        track->setBPM(124.5f);
        track->setBPMQuality(0.75f);
        track->setPeakDB(-0.25f);
        track->setPerceivedDB(-12.5f);
        // Slots 0, 3 and 7 leave gaps, so a reader that packs cues together instead of keeping
        // their slot numbers is caught. expectSameTracks names the same slots and must change with
        // them.
        track->setCuePoint(0, {1000.0, L"Intro", 0});
        track->setCuePoint(3, {64000.25, L"Drop \u2193 / 1:2", 3});
        // Position zero and an empty label must still count as a cue that is set.
        track->setCuePoint(7, {0.0, L"", 1});
        track->setLoopPoint(2, {2000.0, 4000.0, 4});
        // Edge values for a loop: a start of zero, a fractional end and a negative repeat count.
        track->setLoopPoint(9, {0.0, 500.5, -1});
        return track;
    }

    // Checks that the stored file is well-formed XML. Without xmllint on the machine the check is
    // skipped and the test goes on.
    void expectLintClean(const std::string& relative)
    {
        if (!testsupport::haveTool("xmllint"))
            return;
        const auto lint = testsupport::runCommand({"xmllint", "--noout", (m_dir / relative).string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }

    // The same list file read by an application of its own, so that nothing is shared with the
    // objects that were written.
    SmartPtr<ContentList> loadFresh(ListFileApp& app, const std::string& relative, int flags)
    {
        // The caller's flags are added to eLoadFromFile, so passing 0 still reads the file.
        return app.m_listManager->getContentList(name(relative), eLoadFromFile | flags, 0);
    }

    // The returned pointer owns nothing: the local SmartPtr ends here, so the list has to stay
    // alive while the track is used. A missing entry gives null, which the caller checks.
    static ContentEntryTrack* trackAt(const SmartPtr<ContentList>& list, int i)
    {
        SmartPtr<ContentEntry> entry = list->getEntry(i);
        EXPECT_TRUE(entry && entry->getEntryType() == eContentEntryTypeTrack);
        return static_cast<ContentEntryTrack*>(entry.get());
    }

    // An ASSERT in here leaves only this helper, not the test that called it, so later checks in
    // the test still run.
    static void expectSameTracks(const SmartPtr<ContentList>& written, const SmartPtr<ContentList>& read)
    {
        ASSERT_EQ(read->getEntryCount(), written->getEntryCount());
        for (int i = 0; i < written->getEntryCount(); ++i)
        {
            ContentEntryTrack* a = trackAt(written, i);
            ContentEntryTrack* b = trackAt(read, i);
            ASSERT_TRUE(a && b);
            // Different addresses show that the track was built from the file and is not the
            // written object handed back.
            EXPECT_NE(a, b);
            EXPECT_TRUE(b->isEqual(SmartPtr<ContentEntryTrack>(a))) << "row " << i;
            // Name, size and key are compared on their own, so the result does not depend on
            // whether isEqual covers them.
            EXPECT_EQ(b->getFileName().getFull(), a->getFileName().getFull());
            EXPECT_EQ(b->getKnownFileSize(), a->getKnownFileSize());
            EXPECT_STREQ(b->getKey(), a->getKey());
            for (int slot : {0, 3, 7})
            {
                ContentEntryTrack::CuePoint x, y;
                ASSERT_TRUE(a->getCuePoint(slot, x));
                ASSERT_TRUE(b->getCuePoint(slot, y)) << "cue " << slot;
                EXPECT_EQ(y.m_label, x.m_label);
                // Exact comparison works because the positions, such as 64000.25, have an exact
                // binary form and lose nothing if the file keeps two decimals.
                EXPECT_EQ(y.m_position, x.m_position);
            }
            // Slot 1 was never set; a cue here would mean that the one from slot 3 had moved.
            EXPECT_FALSE(b->hasCuePoint(1));
            EXPECT_TRUE(b->hasLoopPoint(2));
            EXPECT_TRUE(b->hasLoopPoint(9));
        }
    }
};

} // namespace

TEST_F(QRBRoundTripTest, CollectionAndPlaylistOfFullTracksComeBackEqualInAFreshApplication)
{
    // The setting takes a list of folders, here with one. It has to be in place before the lists
    // are stored, because the relative path checked below depends on it.
    Value music(std::vector<String>{String(name("Music/").getFull().c_str())});
    ASSERT_TRUE(m_app.m_settings.setEntry(String(L"Browser.Dir.Music"), music, true));

    SmartPtr<ContentList> collection =
        manager().createContentList(eContentListTypeSet, name("collection.qrb"));
    // The file name on disk contains a colon, which is the separator in colon names, so it must
    // survive the conversion when storing and again when loading.
    SmartPtr<ContentList> playlist =
        manager().createContentList(eContentListTypeList, name("sets/AC:DC night.qrb"));
    // The paths cover accented Latin letters, a folder with a colon in its name, and names wholly
    // outside Latin script.
    const char* files[] = {"Music/Deep House/\u00c5ngstr\u00f6m \u2013 Nacht.mp3", "Music/A:B/AC-DC.flac",
                           "Music/\u6771\u4eac/\u66f2.wav"};
    for (int i = 0; i < 3; ++i)
    {
        SmartPtr<ContentEntryTrack> track = makeTrack(files[i], i);
        ASSERT_GE(collection->add(track, -1, false, false, true), 0);
    }
    // The playlist repeats a track and plays them in another order.
    for (int i : {2, 0, 2})
        ASSERT_GE(playlist->add(collection->getEntry(i), -1, false, false, true), 0);
    // Lists are stored by name rather than by pointer, so these names must match the ones given to
    // createContentList.
    ASSERT_TRUE(manager().storeContentList(name("collection.qrb"), false));
    ASSERT_TRUE(manager().storeContentList(name("sets/AC:DC night.qrb"), false));
    expectLintClean("collection.qrb");
    expectLintClean("sets/AC:DC night.qrb");

    ListFileApp fresh;
    fresh.m_settings.setEntry(String(L"Browser.Dir.Music"), music, true);
    SmartPtr<ContentList> collectionBack = loadFresh(fresh, "collection.qrb", 0);
    ASSERT_TRUE(collectionBack);
    EXPECT_EQ(collectionBack->getContentListType(), eContentListTypeSet);
    expectSameTracks(collection, collectionBack);
    // The relative path is taken against the music folder the file names.
    EXPECT_EQ(trackAt(collectionBack, 0)->getRelativePath(), String(L":Deep House:"));

    SmartPtr<ContentList> playlistBack = loadFresh(fresh, "sets/AC:DC night.qrb", eLoadAsList);
    ASSERT_TRUE(playlistBack);
    EXPECT_EQ(playlistBack->getContentListType(), eContentListTypeList);
    expectSameTracks(playlist, playlistBack);
    // Runs while the loaded lists are still held here; they are released before fresh is
    // destroyed, and its destructor resets the manager again.
    fresh.m_listManager->reset();
}

TEST_F(QRBRoundTripTest, HistoryRowsKeepTheirTracksAndExtData)
{
    SmartPtr<ContentList> list =
        manager().createContentList(eContentListTypeProtocol, name("History/2026-12-14.qrb"));
    auto* history = dynamic_cast<ContentListHistory*>(list.get());
    ASSERT_TRUE(history);
    SmartPtr<ContentEntryTrack> a = makeTrack("Music/a/one.mp3", 0);
    SmartPtr<ContentEntryTrack> b = makeTrack("Music/b/two.mp3", 1);
    // What one row should carry. The data belongs to the row and not to the track: track a appears
    // twice below with different values.
    struct Row
    {
        SmartPtr<ContentEntryTrack> track;
        float start;
        int date;
        float duration;
        int deck;
    };
    const Row rows[] = {
        {a, 3600.5f * 22, ContentEntryTrack::packDate(14, 12, 2026), 301.25f, 0},
        {b, 80000.0f, ContentEntryTrack::packDate(14, 12, 2026), 0.0f, 3},
        {a, 0.0f, 0, 12.0f, -1},
    };
    for (const Row& row : rows)
    {
        const int index = history->add(row.track, -1, false, false, true);
        ASSERT_GE(index, 0);
        // The index returned by add ties the data to the row just made; looking it up by track
        // would be ambiguous for a.
        ASSERT_TRUE(history->setExtendedData(index, row.start, row.date, row.duration, row.deck));
    }
    ASSERT_TRUE(manager().storeContentList(name("History/2026-12-14.qrb"), false));
    expectLintClean("History/2026-12-14.qrb");

    ListFileApp fresh;
    SmartPtr<ContentList> back = loadFresh(fresh, "History/2026-12-14.qrb", 0);
    ASSERT_TRUE(back);
    auto* historyBack = dynamic_cast<ContentListHistory*>(back.get());
    ASSERT_TRUE(historyBack);
    expectSameTracks(list, back);
    // expectSameTracks would also accept two equal copies, so this checks that both rows lead to
    // one object.
    EXPECT_EQ(back->getEntry(0).get(), back->getEntry(2).get()) << "one track, two rows";
    for (int i = 0; i < 3; ++i)
    {
        // Start values that no row uses, so an output left unset fails the comparison; deck starts
        // at -9 because -1 is a real value in the third row.
        float start = -1.0f, duration = -1.0f;
        int date = -1, deck = -9;
        ASSERT_TRUE(historyBack->getExtendedData(i, start, date, duration, deck));
        EXPECT_EQ(start, rows[i].start) << i;
        EXPECT_EQ(date, rows[i].date) << i;
        EXPECT_EQ(duration, rows[i].duration) << i;
        EXPECT_EQ(deck, rows[i].deck) << i;
    }
    fresh.m_listManager->reset();
}
