// The passes a list runs over its entries, on real files in a temporary tree.
#include "FileTypesTest.h"
#include "tests/collection/TrackIDFixture.h"
#include "tests/support/TestSupport.h"

#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/TrackTagHandler.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

using QV::GP::FileName;
using testsupport::TempDir;

namespace
{

// Knows the audio identifier of each file by its POSIX path.
class IdentifyingAnalyzer : public ContentEntryTrackAnalyzer
{
public:
    // A file without an entry in the map counts as one that cannot be analysed: the result is
    // false and the identifier stays untouched. The other outputs are never set, so tests can rely
    // on the identifier alone.
    bool analyseFile(const FileName& file, QV::GP::ResizableArray<char>&, TrackID& id, float&, float&, int&,
                     float&, float&, int&, const std::atomic<bool>*) override
    {
        auto found = m_ids.find(file.getSystemPath(true));
        if (found == m_ids.end())
            return false;
        id = found->second;
        return true;
    }
    bool determineTime(const FileName&, float&, int&) override { return false; }
    void addCallbackSink(ContentEntryTrackAnalyzerSink*) override {}
    void removeCallbackSink(ContentEntryTrackAnalyzerSink*) override {}

    std::map<std::string, TrackID> m_ids;
};

// Counts the tag calls per file and fails those of the files named in s_failing.
std::map<std::string, int> s_reads;
std::map<std::string, int> s_writes;
// These three are static because the handlers are made through a plain function pointer and have
// no link to the fixture. They outlive each test, so SetUp has to clear them.
std::set<std::string> s_failing;

class CountingTagHandler : public TrackTagHandler
{
public:
    int readTag(SmartPtr<ContentEntryTrack> track, bool, bool) override { return count(s_reads, track); }
    int writeTag(SmartPtr<ContentEntryTrack> track, bool, bool, bool) override
    {
        return count(s_writes, track);
    }
    static std::unique_ptr<TrackTagHandler> make() { return std::make_unique<CountingTagHandler>(); }

private:
    // Files are told apart by their name without folder and extension, so "music/a.mp3" counts as
    // "a" and two files of the same name would share a counter. The call is counted before the
    // result is chosen, so failed calls show up too.
    static int count(std::map<std::string, int>& calls, const SmartPtr<ContentEntryTrack>& track)
    {
        const std::string name = track->getFileName().getNameBody();
        ++calls[name];
        return s_failing.count(name) ? eTagResultFailed : eTagResultDone;
    }
};

// Puts the counting handler in place of each tag format's own and the analyzer in place of the
// real one, so that the passes run over real files without needing real audio in them.
class ContentListPassesTest : public FileTypesTest
{
protected:
    ContentListPassesTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    void SetUp() override
    {
        // Covers each format, so it does not matter which one a file's handler is chosen for.
        for (int format = 0; format < eTrackTagFormatCount; ++format)
            TrackTagHandler::setFactory(static_cast<ETrackTagFormat>(format), &CountingTagHandler::make);
        s_reads.clear();
        s_writes.clear();
        s_failing.clear();
        ContentEntryTrack::setAnalyzer(&m_analyzer);
    }
    void TearDown() override
    {
        for (int format = 0; format < eTrackTagFormatCount; ++format)
            TrackTagHandler::setFactory(static_cast<ETrackTagFormat>(format), nullptr);
        // The pointer is shared by all tracks while the analyzer belongs to this fixture, so it
        // has to be taken back before the fixture goes.
        ContentEntryTrack::setAnalyzer(nullptr);
    }

    // File names are kept as colon-separated paths, so the POSIX path in the temporary folder is
    // converted before it is given to a track or compared with one.
    std::string colon(const std::string& relative) const
    {
        return FileName::POSIX2HFSPath((m_dir.path() / relative).string());
    }
    void writeFile(const std::string& relative, const std::string& bytes = "audio")
    {
        std::filesystem::create_directories((m_dir.path() / relative).parent_path());
        testsupport::writeFile(m_dir.path() / relative, bytes);
    }
    // The file need not exist; the relocation tests use this for tracks whose old location is
    // gone.
    SmartPtr<ContentEntry> makeTrack(const std::string& relative)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(FileName(colon(relative)));
        return entry;
    }
    static ContentEntryTrack* asTrack(const SmartPtr<ContentEntry>& entry)
    {
        return static_cast<ContentEntryTrack*>(entry.get());
    }
    // No collection is passed in, yet the list has one to offer afterwards, in which its tracks
    // are registered.
    SmartPtr<ContentList> makeList()
    {
        SmartPtr<ContentCollection> none;
        return ContentList::create(&m_app, eContentListTypeList, m_manager, none);
    }

    TempDir m_dir;
    // Declared before the manager, which is built with its address. Members are destroyed in
    // reverse order, so the application object also outlives the manager.
    SettingsApp m_app;
    IdentifyingAnalyzer m_analyzer;
    SmartPtr<ContentCollectionManager> m_manager;
};

} // namespace

TEST_F(ContentListPassesTest, TagPassesVisitEachTrackOnceAndGoOnAfterAFailure)
{
    writeFile("music/a.mp3");
    writeFile("music/b.mp3");
    writeFile("music/c.mp3");
    SmartPtr<ContentList> list = makeList();
    SmartPtr<ContentEntry> a = makeTrack("music/a.mp3");
    list->add(a, -1, false, false, true);
    list->add(makeTrack("music/b.mp3"), -1, false, false, true);
    // The same entry joins a second time, so the list has four items but only three tracks. The
    // passes have to reach a once, not twice.
    list->add(a, -1, false, false, true);
    list->add(makeTrack("music/c.mp3"), -1, false, false, true);

    EXPECT_TRUE(list->readFileTag(false, false));
    EXPECT_EQ(s_reads, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));

    // The first track fails, so a pass that stopped there would leave b and c uncounted. The
    // overall result is false although the others went through.
    s_failing = {"a"};
    EXPECT_FALSE(list->writeFileTag(false, false));
    EXPECT_EQ(s_writes, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));

    // Only the entries with a selected item; with nothing selected nothing is written.
    s_writes.clear();
    EXPECT_TRUE(list->writeFileTag(true, false));
    EXPECT_TRUE(s_writes.empty());
    // Item 2 is the second appearance of a and item 3 is c, so a is written although its first
    // item is not selected. It still fails, which makes the result false.
    list->setSelection(2, true);
    list->setSelection(3, true);
    EXPECT_FALSE(list->writeFileTag(true, false));
    EXPECT_EQ(s_writes, (std::map<std::string, int>{{"a", 1}, {"c", 1}}));
}

TEST_F(ContentListPassesTest, RelocationFindsMovedFilesNextToTheListByTheirAudio)
{
    // The list file lives in lists/; the tracks moved there from old/.
    writeFile("lists/House/a.mp3", "audio a");
    writeFile("lists/b.mp3", "other audio under b's name");
    writeFile("lists/in place.mp3");
    m_analyzer.m_ids[(m_dir.path() / "lists/House/a.mp3").string()] = seededTrackID(1);
    // The file found under b's name carries identifier 99, while the track expects 2. For a, both
    // sides have 1.
    m_analyzer.m_ids[(m_dir.path() / "lists/b.mp3").string()] = seededTrackID(99);

    SmartPtr<ContentEntry> a = makeTrack("old/House/a.mp3");
    // Leads from the list's own folder to the file: lists/ plus House/ gives lists/House/a.mp3.
    // The track b has no such path and is looked for directly beside the list.
    asTrack(a)->setRelativePath(String(L":House:"));
    asTrack(a)->setID(seededTrackID(1));
    SmartPtr<ContentEntry> b = makeTrack("old/b.mp3");
    asTrack(b)->setID(seededTrackID(2));
    // The analyzer knows nothing of this file. It must still come out as readable, because it is
    // where the track says it is.
    SmartPtr<ContentEntry> inPlace = makeTrack("lists/in place.mp3");

    SmartPtr<ContentList> list = makeList();
    for (const SmartPtr<ContentEntry>& track : {a, b, inPlace, a})
        list->add(track, -1, false, false, true);
    // The search starts from the list's folder, so the name has to be set before the check.
    list->setFileName(FileName(colon("lists/set.qrb")));

    // The result is true although b stays unreadable; how each track fared is told by its own
    // flag.
    EXPECT_TRUE(list->isReadable(true));
    EXPECT_EQ(asTrack(a)->getFileName().getFull(), colon("lists/House/a.mp3"));
    EXPECT_TRUE(asTrack(a)->hasFlag(ContentEntryTrack::eFlagReadable));
    // Same name, other audio: left where it was, not readable.
    EXPECT_EQ(asTrack(b)->getFileName().getFull(), colon("old/b.mp3"));
    EXPECT_FALSE(asTrack(b)->hasFlag(ContentEntryTrack::eFlagReadable));
    EXPECT_TRUE(asTrack(inPlace)->hasFlag(ContentEntryTrack::eFlagReadable));

    ASSERT_EQ(list->getEntryCount(), 4);
    EXPECT_EQ(list->getEntry(0), a);
    EXPECT_EQ(list->getEntry(3), a);
    // The moved track is registered under its new location.
    EXPECT_EQ(list->getContentCollection()->contains(a->getPrimaryKey()), a);

    // Without the relocation flag nothing is looked at.
    std::filesystem::rename(m_dir.path() / "lists/House/a.mp3", m_dir.path() / "lists/a.mp3");
    // The file has been moved once more, so a is no longer where its name points. The call still
    // returns true and the name is left as it was.
    EXPECT_TRUE(list->isReadable(false));
    EXPECT_EQ(asTrack(a)->getFileName().getFull(), colon("lists/House/a.mp3"));
}

TEST_F(ContentListPassesTest, ARelocationOntoAnotherItemsFileKeepsBothItems)
{
    writeFile("lists/a.mp3");
    // Neither track has an identifier set and the analyzer knows none, so here the name of the
    // file is enough for the relocation.
    SmartPtr<ContentEntry> moved = makeTrack("old/a.mp3");
    SmartPtr<ContentEntry> there = makeTrack("lists/a.mp3");
    SmartPtr<ContentList> list = makeList();
    list->add(moved, -1, false, false, true);
    list->add(there, -1, false, false, true);
    list->setFileName(FileName(colon("lists/set.qrb")));

    list->checkAndRelocateTrackEntries(list->getFileName());
    // The two became one registered track; the list keeps both items, now the same entry.
    ASSERT_EQ(list->getEntryCount(), 2);
    // Both positions must be kept, since dropping one would change the order and length of the
    // list.
    EXPECT_EQ(list->getEntry(0), list->getEntry(1));
    EXPECT_EQ(asTrack(list->getEntry(0))->getFileName().getFull(), colon("lists/a.mp3"));
}

TEST_F(ContentListPassesTest, AnUnknownSizeIsMeasuredWhenTheTrackJoinsAList)
{
    writeFile("music/a.mp3", std::string(4096, 'x'));
    SmartPtr<ContentEntry> a = makeTrack("music/a.mp3");
    ASSERT_TRUE(asTrack(a)->checkFile(nullptr));
    // A negative size means unknown. Checking the file does not fill it in, so the value seen
    // further down must come from adding the track.
    ASSERT_LT(asTrack(a)->getKnownFileSize(), 0);

    SmartPtr<ContentList> list = makeList();
    list->add(a, -1, false, false, true);
    list->add(a, -1, false, false, true);
    m_manager->propagateCallbacks();
    EXPECT_EQ(asTrack(a)->getKnownFileSize(), 4);
    // The file has 4096 bytes, which makes 4 KB. The total counts items and not distinct tracks,
    // so the two items give 8.
    EXPECT_EQ(list->getTotalSizeKB(), 8);
}

TEST_F(ContentListPassesTest, HashListsAppendTheTracksOfAKey)
{
    SmartPtr<ContentCollection> collection = m_manager->createContentCollection(true);
    // Two spellings of one artist, a different artist and an empty name, spread over four tracks.
    const char* artists[] = {"Moby", "MOBY", "Underworld", ""};
    std::vector<SmartPtr<ContentEntry>> tracks;
    for (int i = 0; i < 4; ++i)
    {
        tracks.push_back(makeTrack("music/" + std::to_string(i) + ".mp3"));
        asTrack(tracks.back())->setArtist(String(artists[i]));
        collection->add(tracks.back(), false, false);
    }
    collection->lockHashSets();
    // Builds the map of artists that getHashList looks into; the returned value itself is not
    // needed.
    collection->getArtists();
    collection->unlockHashSets();

    SmartPtr<ContentList> list = makeList();
    // The lower-case key finds both "Moby" and "MOBY", so the map treats spellings that differ
    // only in case as one artist.
    EXPECT_TRUE(collection->getHashList(ContentCollection::eHashArtists, String(L"moby"), list));
    ASSERT_EQ(list->getEntryCount(), 2);
    EXPECT_EQ(String(asTrack(list->getEntry(0))->getArtist()).isEqual(String(L"moby"), false), true);
    EXPECT_EQ(String(asTrack(list->getEntry(1))->getArtist()).isEqual(String(L"moby"), false), true);

    // An unknown key gives false and leaves the list with what it already holds.
    EXPECT_FALSE(collection->getHashList(ContentCollection::eHashArtists, String(L"Orbital"), list));
    EXPECT_EQ(list->getEntryCount(), 2);

    // The maps are used as they stand: a changed artist counts only after the next rebuild.
    asTrack(tracks[2])->setArtist(String(L"Orbital"));
    m_manager->propagateCallbacks();
    EXPECT_FALSE(collection->getHashList(ContentCollection::eHashArtists, String(L"Orbital"), list));
    // Asking for the artists again rebuilds the map, after which the new name is found.
    collection->getArtists();
    EXPECT_TRUE(collection->getHashList(ContentCollection::eHashArtists, String(L"Orbital"), list));
    // The match is added behind the two tracks from the first call, so it stands at index 2.
    EXPECT_EQ(list->getEntry(2), tracks[2]);
    m_manager->removeContentCollection(collection);
}
