/*
 * Exercises how a track deals with its file: finding it again after a move, reading and writing
 * tags, analysing the audio, and keeping its length, size, readable flag and verified mark up to
 * date. The files are real ones in a temporary folder, while the analyser, stripe store, tag
 * handlers and CD query are doubles that note what they are asked. These doubles are installed
 * through static setters, so the fixture puts them in place before each test and takes them out
 * afterwards. A test typically writes a file, makes a track with that colon path, calls one
 * operation and compares the track's state with what the doubles recorded.
 */
#include "FileTypesTest.h"
#include "tests/collection/TrackIDFixture.h"
#include "tests/support/TestSupport.h"

#include "collection/AudioCDTrackQuery.h"
#include "collection/ContentEntrySink.h"
#include "collection/ContentEntryTrack.h"
#include "collection/StripeManager.h"
#include "collection/TrackTagHandler.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using QV::GP::FileName;
using testsupport::TempDir;

namespace
{

// Knows the audio identifier of each file by its POSIX path.
class FakeAnalyzer : public ContentEntryTrackAnalyzer
{
public:
    // Every call is counted, failed ones too. An unknown path or m_bFail returns before any output
    // is written, so a caller can be checked for leaving its track alone. The tempo is written
    // only when the quality passed in is below 1.0, which lets a test show that a tempo of full
    // quality survives.
    bool analyseFile(const FileName& file, QV::GP::ResizableArray<char>& stripe, TrackID& id, float& bpm,
                     float& bpmQuality, int& playTime, float& perceivedDB, float& peakDB, int& bitRate,
                     const std::atomic<bool>* abort) override
    {
        ++m_nAnalysed;
        auto found = m_ids.find(file.getSystemPath(true));
        if (found == m_ids.end() || m_bFail)
            return false;
        stripe.lossyResize(16);
        id = found->second;
        if (bpmQuality < 1.0f)
        {
            bpm = 126.0f;
            bpmQuality = 2.5f; // the track limits it
        }
        playTime = 300;
        perceivedDB = -7.5f;
        peakDB = -0.3f;
        bitRate = 320;
        return true;
    }
    bool determineTime(const FileName& file, float& playTime, int& bitRate) override
    {
        // Looks only at the known paths; m_bFail has no effect here. The length has a fraction so
        // that truncation (299) can be told from rounding (300).
        if (m_ids.count(file.getSystemPath(true)) == 0)
            return false;
        playTime = 299.9f;
        bitRate = 256;
        return true;
    }
    void addCallbackSink(ContentEntryTrackAnalyzerSink* sink) override { m_sinks.insert(sink); }
    void removeCallbackSink(ContentEntryTrackAnalyzerSink* sink) override { m_sinks.erase(sink); }

    std::map<std::string, TrackID> m_ids;
    // Holds the sinks registered at the moment; empty after an analysis means the track has
    // removed itself again.
    std::set<ContentEntryTrackAnalyzerSink*> m_sinks;
    int m_nAnalysed = 0;
    bool m_bFail = false;
};

// Remembers only which identifiers have a stripe, by their string form. The stripe bytes are
// dropped, so tests can ask whether one was stored but not what was in it.
class FakeStripes : public StripeManager
{
public:
    bool existsStripeFile(const TrackID& id) override { return m_stored.count(id.getString()) > 0; }
    bool createStripeData(const TrackID& id, const QV::GP::ResizableArray<char>&) override
    {
        m_stored.insert(id.getString());
        return true;
    }
    std::set<String> m_stored;
};

// What the tag handler double was asked, and what it answers.
struct TagCalls
{
    // Returned by reads and writes alike.
    int answer = eTagResultDone;
    String title; // stored by a read
    // One inner list per call, holding extendedOnly and restoreStripe in that order.
    std::vector<std::vector<bool>> reads;
    // One inner list per call, holding writeExtended, includeStripe and extendedOnly in that
    // order.
    std::vector<std::vector<bool>> writes;
};
// Shared by all handler doubles because the factory takes no arguments and builds a new handler
// each time, so a test has no handler object of its own to look into.
TagCalls s_tags;

class FakeTagHandler : public TrackTagHandler
{
public:
    int readTag(SmartPtr<ContentEntryTrack> track, bool extendedOnly, bool restoreStripe) override
    {
        s_tags.reads.push_back({extendedOnly, restoreStripe});
        // With no title prepared the track is left untitled, which is what lets the default title
        // show.
        if (!s_tags.title.isEmpty())
            track->setTitle(s_tags.title);
        return s_tags.answer;
    }
    int writeTag(SmartPtr<ContentEntryTrack>, bool writeExtended, bool includeStripe,
                 bool extendedOnly) override
    {
        s_tags.writes.push_back({writeExtended, includeStripe, extendedOnly});
        return s_tags.answer;
    }
    static std::unique_ptr<TrackTagHandler> make() { return std::make_unique<FakeTagHandler>(); }
};

// Volume and zero-based track index of each query, in call order.
std::vector<std::pair<std::string, int>> s_cdQueries;
// Acts as a CD with 12 tracks, indexes 0 to 11. The length depends on the index, so index 9 gives
// 209 and a wrong index would show up in the play time. Beyond the last track the length is left
// untouched.
bool fakeCD(const char* volume, int index, int* playTime)
{
    s_cdQueries.emplace_back(volume, index);
    if (index >= 12)
        return false;
    *playTime = 200 + index;
    return true;
}

// Records the properties told about one track.
class PropertySink : public ContentEntrySink
{
public:
    // Registration is static and the handlers do not look at the entry, so changes to other
    // entries would be recorded as well. Create the sink only after the preparations whose
    // messages should not count.
    PropertySink() { ContentEntry::addCallbackSink(this); }
    ~PropertySink() override { ContentEntry::removeCallbackSink(this); }
    void onEntryChanged(SmartPtr<ContentEntry>, EContentListDirtyState, EContentEntryProperties property,
                        const Value&) override
    {
        m_properties.push_back(property);
    }
    void onProgress(SmartPtr<ContentEntry> entry, EContentEntryTask, float percent) override
    {
        m_progress.push_back(percent);
    }
    std::vector<EContentEntryProperties> m_properties;
    std::vector<float> m_progress;
};

class ContentEntryTrackFileTest : public FileTypesTest
{
protected:
    void SetUp() override
    {
        for (int format = 0; format < eTrackTagFormatCount; ++format)
            TrackTagHandler::setFactory(static_cast<ETrackTagFormat>(format), &FakeTagHandler::make);
        // These records are file-wide and outlive a test, so they are emptied here.
        s_tags = TagCalls();
        s_cdQueries.clear();
        StripeManager::setInstance(&m_stripes);
        ContentEntryTrack::setAnalyzer(&m_analyzer);
        AudioCDTrackQuery::set(&fakeCD);
    }
    // The static setters hold pointers to members of this fixture. They must be cleared here,
    // before the fixture is destroyed, or they would dangle into the next test.
    void TearDown() override
    {
        for (int format = 0; format < eTrackTagFormatCount; ++format)
            TrackTagHandler::setFactory(static_cast<ETrackTagFormat>(format), nullptr);
        StripeManager::setInstance(nullptr);
        ContentEntryTrack::setAnalyzer(nullptr);
        AudioCDTrackQuery::set(nullptr);
    }

    // The colon path of a file or folder below the temporary folder.
    std::string colon(const std::string& relative) const
    {
        return FileName::POSIX2HFSPath((m_dir.path() / relative).string());
    }
    void writeFile(const std::string& relative, const std::string& bytes = "audio")
    {
        // Creates missing parent folders first, so tests can name nested paths directly.
        std::filesystem::create_directories((m_dir.path() / relative).parent_path());
        testsupport::writeFile(m_dir.path() / relative, bytes);
    }
    // Gives the track only a name; the file need not exist, which the tests for missing and moved
    // files depend on.
    SmartPtr<ContentEntryTrack> makeTrack(const std::string& relative)
    {
        SmartPtr<ContentEntryTrack> track(
            static_cast<ContentEntryTrack*>(ContentEntry::create(&m_app, eContentEntryTypeTrack).get()));
        track->setFileName(FileName(colon(relative)));
        return track;
    }
    int verifyingJobs(ContentEntryTrack* track)
    {
        int n = 0;
        // The comparison yields 0 or 1, so each verifying job for this very track adds one.
        for (const RecordingScheduler::Job& job : m_app.m_scheduler.getJobs())
            n += job.entry.get() == track && job.type == eJobTypeVerifying;
        return n;
    }

    TempDir m_dir;
    SettingsApp m_app;
    FakeAnalyzer m_analyzer;
    FakeStripes m_stripes;
};

TEST_F(ContentEntryTrackFileTest, AFileWhereItShouldBeIsReadableAndStays)
{
    writeFile("music/a.mp3");
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    // Counted after the name was set, so that only jobs added by the check itself would make a
    // difference.
    const int jobs = verifyingJobs(track.get());

    EXPECT_TRUE(track->checkFile(nullptr));
    EXPECT_TRUE(track->hasFlag(ContentEntryTrack::eFlagReadable));
    EXPECT_TRUE(track->hasFlag(ContentEntryTrack::eFlagStripeKnown));
    EXPECT_EQ(track->getFileName().getFull(), colon("music/a.mp3"));
    EXPECT_EQ(verifyingJobs(track.get()), jobs);
}

// For the relative folder Music:House the file is looked for below the search folder in
// Music/House, then House, then directly in it. Each case puts it at one of these places.
TEST_F(ContentEntryTrackFileTest, AMovedFileIsFoundBelowTheSearchFolderDroppingLeadingFolders)
{
    struct Case
    {
        const char* movedTo;
    } cases[] = {{"new/Music/House/a.mp3"}, {"new/House/a.mp3"}, {"new/a.mp3"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.movedTo);
        // Removes the file of the previous case, which would otherwise still be there at a place
        // with more folders matching.
        std::filesystem::remove_all(m_dir.path() / "new");
        writeFile(c.movedTo);
        SmartPtr<ContentEntryTrack> track = makeTrack("old/Music/House/a.mp3");
        track->setRelativePath(String(L":Music:House:"));
        const FileName searchFolder(colon("new") + ":");

        EXPECT_TRUE(track->checkFile(&searchFolder));
        EXPECT_EQ(track->getFileName().getFull(), colon(c.movedTo));
        EXPECT_TRUE(track->hasFlag(ContentEntryTrack::eFlagReadable));
        // The size is -1 while unknown, so zero or more shows that it was taken along with the new
        // place.
        EXPECT_GE(track->getKnownFileSize(), 0);
        // The primary key holds the path in lower case and has to follow the move.
        String key(colon(c.movedTo).c_str());
        key.toLower();
        EXPECT_EQ(track->getPrimaryKey().m_path, key);
    }
}

TEST_F(ContentEntryTrackFileTest, RelocationChecksTheAudioIdentifierFirst)
{
    writeFile("new/Music/a.mp3", "other audio");
    writeFile("new/a.mp3", "the audio");
    // The place tried first gets a different identifier from the track's own, so accepting a file
    // by name alone would pick the wrong one.
    m_analyzer.m_ids[(m_dir.path() / "new/Music/a.mp3").string()] = seededTrackID(9);
    m_analyzer.m_ids[(m_dir.path() / "new/a.mp3").string()] = seededTrackID(1);
    SmartPtr<ContentEntryTrack> track = makeTrack("old/Music/a.mp3");
    track->setRelativePath(String(L":Music:"));
    track->setID(seededTrackID(1));
    const FileName searchFolder(colon("new") + ":");

    // The same name with other audio is passed over; the file with the track's audio is taken.
    EXPECT_TRUE(track->checkFile(&searchFolder));
    EXPECT_EQ(track->getFileName().getFull(), colon("new/a.mp3"));

    // Now only the file with other audio is left. The check fails, clears the readable flag and
    // keeps the last known name.
    std::filesystem::remove(m_dir.path() / "new/a.mp3");
    EXPECT_FALSE(track->checkFile(&searchFolder));
    EXPECT_EQ(track->getFileName().getFull(), colon("new/a.mp3"));
    EXPECT_FALSE(track->hasFlag(ContentEntryTrack::eFlagReadable));
}

TEST_F(ContentEntryTrackFileTest, MusicFoldersAreSearchedWithTheRelativeFolder)
{
    writeFile("library/Sets/a.mp3");
    // The first folder does not exist, so the search has to go on to the second entry of the list.
    m_app.m_settings.setEntry(
        String(L"Browser.Dir.Music"),
        Value(std::vector<String>{String("Nowhere:x:"), String((colon("library") + ":").c_str())}), false);
    SmartPtr<ContentEntryTrack> track = makeTrack("gone/a.mp3");

    EXPECT_FALSE(track->checkFile(nullptr)); // without a relative folder only the volumes are tried
    track->setRelativePath(String(L":Sets:"));
    EXPECT_TRUE(track->checkFile(nullptr));
    EXPECT_EQ(track->getFileName().getFull(), colon("library/Sets/a.mp3"));
}

TEST_F(ContentEntryTrackFileTest, AudioCDTracksAreAskedByTheirNumber)
{
    SmartPtr<ContentEntryTrack> track(
        static_cast<ContentEntryTrack*>(ContentEntry::create(&m_app, eContentEntryTypeTrack).get()));
    track->setFileName(FileName("Audio CD:Track10.cda"));
    EXPECT_TRUE(track->checkFile(nullptr));
    ASSERT_EQ(s_cdQueries.size(), 1u);
    // Track numbers in names start at 1 and the query's index at 0: Track10 is asked as 9 and gets
    // the length 200 + 9.
    EXPECT_EQ(s_cdQueries[0].second, 9);
    EXPECT_EQ(track->getPlayTime(), 209);

    // A volume passed in is the one asked, and on success the track's name moves to it.
    const FileName otherCD("Other CD");
    EXPECT_TRUE(track->checkAudioTrack(&otherCD));
    EXPECT_EQ(s_cdQueries.back().first, "Other CD");
    EXPECT_EQ(track->getFileName().getVolume(), "Other CD");

    track->setFileName(FileName("Audio CD:Track13.cda")); // the CD has 12 tracks
    EXPECT_FALSE(track->isReadable(true));
    // Verified means that the check took place, not that it succeeded.
    EXPECT_TRUE(track->isVerified());

    s_cdQueries.clear();
    track->setFileName(FileName("Audio CD:Track1.cda"));
    // A number of one digit is turned down before the CD is asked, so no query is recorded.
    EXPECT_FALSE(track->checkAudioTrack(nullptr));
    EXPECT_TRUE(s_cdQueries.empty());
}

// The double stores no title here, so the title falls back to the file name without extension,
// such as "Intro Mix". A format without tag support gets the same title and loses its mark too,
// though no handler is called.
TEST_F(ContentEntryTrackFileTest, ReadingTagsDefaultsTheTitleAndClearsTheMark)
{
    writeFile("music/Intro Mix.mp3");
    writeFile("music/b.aif");
    writeFile("music/c.ogg");
    struct Case
    {
        const char* file;
        int answer;
        int expected;
        size_t readerCalls;
    } cases[] = {
        {"music/Intro Mix.mp3", eTagResultDone, eTagResultDone, 1},
        {"music/b.aif", eTagResultDone, eTagResultDone, 1}, // its ID3 chunk
        {"music/c.ogg", eTagResultDone, eTagResultNotSupported, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        s_tags = TagCalls();
        s_tags.answer = c.answer;
        SmartPtr<ContentEntryTrack> track = makeTrack(c.file);
        track->setPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead, true);

        EXPECT_EQ(track->readFileTag(false), c.expected);
        EXPECT_EQ(s_tags.reads.size(), c.readerCalls);
        EXPECT_EQ(track->getTitle(), String(FileName(colon(c.file)).getNameBody().c_str()));
        EXPECT_FALSE(track->hasPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead));
    }
}

TEST_F(ContentEntryTrackFileTest, AFailedTagReadCanBeRetried)
{
    SmartPtr<ContentEntryTrack> track = makeTrack("music/late.mp3");
    track->setPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead, true);

    // A missing file keeps the mark and gets no default title, so a later read still has its work
    // to do.
    EXPECT_EQ(track->readFileTag(false), eTagResultFailed); // not there yet
    EXPECT_TRUE(track->hasPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead));
    EXPECT_FALSE(track->hasTitle());

    writeFile("music/late.mp3");
    s_tags.title = String(L"From the tag");
    EXPECT_EQ(track->readFileTag(true), eTagResultDone);
    // Exactly one read: the failed attempt never reached the handler.
    ASSERT_EQ(s_tags.reads.size(), 1u);
    EXPECT_EQ(s_tags.reads[0], (std::vector<bool>{true, true}));
    EXPECT_EQ(track->getTitle(), String(L"From the tag"));
    EXPECT_FALSE(track->hasPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead));
}

// Mode 0 writes the plain tag only, mode 1 adds the extended data and mode 2 the stripe as well. A
// request for extended data alone in mode 0 has nothing to write and still counts as done.
TEST_F(ContentEntryTrackFileTest, WritingTagsFollowsTheTagMode)
{
    writeFile("music/a.mp3");
    writeFile("music/b.ogg");
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    struct Case
    {
        int mode;
        bool extendedOnly;
        std::vector<std::vector<bool>> writes;
    } cases[] = {
        {0, true, {}},
        {0, false, {{false, false, false}}},
        {1, true, {{true, false, true}}},
        {2, false, {{true, true, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        s_tags = TagCalls();
        m_app.m_settings.setEntry(String(L"Browser.ID3Mode"), Value(c.mode), false);
        EXPECT_EQ(track->writeFileTag(c.extendedOnly), eTagResultDone);
        EXPECT_EQ(s_tags.writes, c.writes);
    }

    EXPECT_EQ(makeTrack("music/b.ogg")->writeFileTag(false), eTagResultNotSupported);
    EXPECT_EQ(makeTrack("music/missing.mp3")->writeFileTag(false), eTagResultFailed);
    // Without a handler for the format, the same file that was just written is reported as not
    // supported.
    TrackTagHandler::setFactory(eTrackTagFormatID3, nullptr);
    EXPECT_EQ(track->writeFileTag(false), eTagResultNotSupported);
}

TEST_F(ContentEntryTrackFileTest, AnalysisStoresItsResultsAndTheStripe)
{
    writeFile("music/a.mp3");
    m_analyzer.m_ids[(m_dir.path() / "music/a.mp3").string()] = seededTrackID(3);
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    PropertySink sink;

    EXPECT_TRUE(track->analyze(false, nullptr));
    EXPECT_EQ(track->getID(), seededTrackID(3));
    EXPECT_EQ(track->getBPM(), 126.0f);
    // The analyser reported 2.5; the track caps it at 1.0.
    EXPECT_EQ(track->getBPMQuality(), 1.0f);
    EXPECT_TRUE(track->getForceBPM());
    EXPECT_EQ(track->getPlayTime(), 300);
    EXPECT_EQ(track->getBitRate(), 320);
    EXPECT_TRUE(track->hasStripe(false));
    EXPECT_TRUE(track->isAnalyzed());
    EXPECT_TRUE(m_analyzer.m_sinks.empty());
    // The peak level comes first, the perceived one second.
    EXPECT_EQ(track->getAnalyzeString(), String(L"Stripe, Gain (-0.3 dB, -7.5 dB)"));

    // Analysed already: not again unless forced.
    const int analysed = m_analyzer.m_nAnalysed;
    EXPECT_TRUE(track->analyze(false, nullptr));
    EXPECT_EQ(m_analyzer.m_nAnalysed, analysed);

    // A tempo of full quality is kept; a failed analysis changes nothing.
    track->setBPM(90.0f);
    EXPECT_TRUE(track->analyze(true, nullptr));
    EXPECT_EQ(track->getBPM(), 90.0f);
    // The failing call comes back before the length 300 is written, so the 12 set next must still
    // be there.
    m_analyzer.m_bFail = true;
    track->setPlayTime(12);
    EXPECT_FALSE(track->analyze(true, nullptr));
    EXPECT_EQ(track->getPlayTime(), 12);

    // With no analyser installed, analysis and timing both fail instead of crashing.
    ContentEntryTrack::setAnalyzer(nullptr);
    EXPECT_FALSE(track->analyze(true, nullptr));
    EXPECT_FALSE(track->determineTime());
}

TEST_F(ContentEntryTrackFileTest, TheAnalysisTextShowsTheLevels)
{
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    EXPECT_EQ(track->getAnalyzeString(), String(L"No"));
    track->setID(seededTrackID(5));
    track->setPerceivedDB(2.0f);
    track->hasStripe(true);
    // A level not set is shown as dashes, and a positive one carries its sign.
    EXPECT_EQ(track->getAnalyzeString(), String(L"Gain (---, +2.0 dB)"));
    // The stripe is stored after the first lookup, so the track is asked again below before its
    // text is compared.
    m_stripes.m_stored.insert(seededTrackID(5).getString());
    track->setPeakDB(-0.3f);
    // A level of 0.0 counts as not set and is shown as dashes too.
    track->setPerceivedDB(0.0f);
    track->hasStripe(true);
    EXPECT_EQ(track->getAnalyzeString(), String(L"Stripe, Gain (-0.3 dB, ---)"));
}

TEST_F(ContentEntryTrackFileTest, TimingTruncatesAndAMissingFileIsNotReadable)
{
    writeFile("music/a.mp3");
    m_analyzer.m_ids[(m_dir.path() / "music/a.mp3").string()] = seededTrackID(3);
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    track->setReadable(true);
    EXPECT_TRUE(track->determineTime());
    EXPECT_EQ(track->getPlayTime(), 299);
    EXPECT_EQ(track->getBitRate(), 256);

    SmartPtr<ContentEntryTrack> missing = makeTrack("music/missing.mp3");
    // Set by hand first, so that the failed timing can be seen to clear it.
    missing->setReadable(true);
    EXPECT_FALSE(missing->determineTime());
    EXPECT_FALSE(missing->hasFlag(ContentEntryTrack::eFlagReadable));
}

TEST_F(ContentEntryTrackFileTest, TheSizeIsMeasuredOnceAndAnnounced)
{
    writeFile("music/a.mp3", std::string(5000, 'x'));
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    EXPECT_EQ(track->getFileSize(true), -1); // not readable yet: nothing measured
    EXPECT_TRUE(track->isReadable(true));

    // Created after the readability check, so that only messages from measuring the size are
    // counted.
    PropertySink sink;
    // The call that triggers the measuring still returns the old -1; the size arrives with the
    // property message and is returned from the next call on, without a second message.
    EXPECT_EQ(track->getFileSize(true), -1);
    ASSERT_EQ(sink.m_properties.size(), 1u);
    EXPECT_EQ(sink.m_properties[0], eContentEntryPropertyFileSize);
    QV::GP::FileAttributes attributes;
    ASSERT_TRUE(QV::GP::FileManager::getFileAttributes(track->getFileName(), attributes));
    EXPECT_EQ(track->getFileSize(true), attributes.m_nSize);
    EXPECT_EQ(sink.m_properties.size(), 1u);
}

// A check sets the mark whether or not it finds the file, and verify() takes it away again, so the
// mark tells only whether the readable state is current.
TEST_F(ContentEntryTrackFileTest, VerifyClearsTheVerifiedMarkUntilTheNextCheck)
{
    writeFile("music/a.mp3");
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    EXPECT_FALSE(track->isVerified());
    EXPECT_TRUE(track->isReadable(true));
    EXPECT_TRUE(track->isVerified());
    EXPECT_TRUE(track->verify());
    EXPECT_FALSE(track->isVerified());
    std::filesystem::remove(m_dir.path() / "music/a.mp3");
    EXPECT_FALSE(track->isReadable(true));
    EXPECT_TRUE(track->isVerified());
}

TEST_F(ContentEntryTrackFileTest, AnalyserProgressReachesTheEntrySinks)
{
    SmartPtr<ContentEntryTrack> track = makeTrack("music/a.mp3");
    PropertySink sink;
    // The analyser's percentage passes unchanged: the scheduler shows it on a range of 100.
    track->onAnalyzerProgress(&m_analyzer, 37.5f);
    EXPECT_EQ(sink.m_progress, std::vector<float>{37.5f});
}

} // namespace
