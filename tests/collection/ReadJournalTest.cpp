#include "collection/ReadJournal.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentEntryTrackAnalyzer.h"
#include "collection/Scheduler.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class ReadJournalTest : public TempFolderTest
{
protected:
    void TearDown() override
    {
        ReadJournal::close();
        TempFolderTest::TearDown();
    }
    std::string journal() const { return testsupport::readFile(m_dir.path() / ReadJournal::kFileName); }
};

// Notes the journal file while it determines a play time.
class NotingAnalyzer : public ContentEntryTrackAnalyzer
{
public:
    explicit NotingAnalyzer(std::string journal) : m_journal(std::move(journal)) {}
    bool analyseFile(const QV::GP::FileName&, QV::GP::ResizableArray<char>&, TrackID&, float&, float&, int&, float&,
                     float&, int&, const std::atomic<bool>*) override
    {
        return false;
    }
    bool determineTime(const QV::GP::FileName&, float& playTime, int& bitRate) override
    {
        m_seen.push_back(testsupport::readFile(m_journal));
        playTime = 60.0f;
        bitRate = 128;
        return true;
    }
    void addCallbackSink(ContentEntryTrackAnalyzerSink*) override {}
    void removeCallbackSink(ContentEntryTrackAnalyzerSink*) override {}

    std::string m_journal;
    std::vector<std::string> m_seen;
};

} // namespace

// The notes of a process that ended without striking them out are what the next start is told; a
// file name of any characters comes back whole.
TEST_F(ReadJournalTest, NotesLeftByAProcessThatDiedAreToldAtTheNextStart)
{
    const std::string folder = m_dir.path().string();
    EXPECT_TRUE(ReadJournal::open(folder).empty());
    const std::string odd = ":music:line\nfeed\\back.ogg";
    {
        const ReadJournal::Note first(":music:a.ogg");
        {
            const ReadJournal::Note second(odd);
            EXPECT_NE(journal().find("line\\nfeed\\\\back.ogg\n"), std::string::npos) << journal();
        }
        EXPECT_EQ(journal(), ":music:a.ogg\n");
        const ReadJournal::Note third(odd);
        // The process dies here: the next one opens the journal with the notes still in it.
        EXPECT_EQ(ReadJournal::open(folder), (std::vector<std::string>{":music:a.ogg", odd}));
        EXPECT_EQ(journal(), "");
    }
    // Notes of the earlier process struck out after the new start change nothing.
    EXPECT_EQ(journal(), "");
    ReadJournal::close();
    EXPECT_TRUE(ReadJournal::open(folder).empty());
}

// The background work notes a file while it reads it, and passes over a file marked unreadable.
TEST_F(ReadJournalTest, TheBackgroundWorkNotesWhatItReadsAndPassesOverMarkedFiles)
{
    ReadJournal::open(m_dir.path().string());
    NotingAnalyzer analyzer((m_dir.path() / ReadJournal::kFileName).string());
    ContentEntryTrack::setAnalyzer(&analyzer);
    AppBaseDouble app;
    SmartPtr<Scheduler> scheduler = new Scheduler(&app);
    SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
    testsupport::writeFile(m_dir.path() / "song.ogg", "not read");
    track->setFileName(name("song.ogg"));

    EXPECT_TRUE(scheduler->executeJob(Scheduler::Job(SmartPtr<ContentEntry>(track.get()), eJobTypeDeterminingTime, 10), nullptr));
    ASSERT_EQ(analyzer.m_seen.size(), 1u);
    EXPECT_EQ(analyzer.m_seen[0], name("song.ogg").getFull() + "\n");
    EXPECT_EQ(journal(), "");
    EXPECT_EQ(track->getPlayTime(), 60);

    track->setPersistentFlag(ContentEntryTrack::ePersistFlagAudioUnreadable, true);
    track->setPlayTime(0);
    EXPECT_TRUE(scheduler->executeJob(Scheduler::Job(SmartPtr<ContentEntry>(track.get()), eJobTypeDeterminingTime, 10), nullptr));
    EXPECT_EQ(analyzer.m_seen.size(), 1u);
    EXPECT_EQ(track->getPlayTime(), 0);
    // The existence check does not clear the mark.
    EXPECT_FALSE(track->isReadable(true));
    ContentEntryTrack::setAnalyzer(nullptr);
}
