#include "collection/ReadJournal.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentEntryTrackAnalyzer.h"
#include "collection/Scheduler.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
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

// A process that ended with notes left (killed from outside, or ended by its own watchdog) blames
// none of their files at the next start: they are suspects, blamed only when the next process ends
// on them again. A file read through, or a normal quit, clears the suspicion. A file name of any
// characters comes back whole.
TEST_F(ReadJournalTest, AFileIsBlamedOnlyWhenTwoEndsInARowHappenWhileItIsRead)
{
    const std::string folder = m_dir.path().string();
    EXPECT_TRUE(ReadJournal::open(folder).empty());
    const std::string odd = ":music:line\nfeed\\back\ttab.ogg";
    {
        const ReadJournal::Note first(":music:a.ogg");
        {
            const ReadJournal::Note second(odd);
            EXPECT_NE(journal().find("N\t:music:line\\nfeed\\\\back\\ttab.ogg\n"), std::string::npos) << journal();
        }
        EXPECT_EQ(journal(), "N\t:music:a.ogg\n");
        const ReadJournal::Note third(odd);
        const ReadJournal::Note fourth(":music:b.ogg");
        // The process is killed here: the next one opens the journal with the notes still in it,
        // and blames nothing.
        EXPECT_TRUE(ReadJournal::open(folder).empty());
        EXPECT_EQ(journal(), "S\t:music:a.ogg\nS\t:music:b.ogg\nS\t" + std::string(":music:line\\nfeed\\\\back\\ttab.ogg") + "\n");
    }
    // Notes of the earlier process struck out after the new start change nothing.
    {
        // b.ogg is read through: it did not end the process before.
        const ReadJournal::Note readThrough(":music:b.ogg");
    }
    const ReadJournal::Note again(odd);
    const ReadJournal::Note alsoAgain(":music:b.ogg");
    // Killed again: the odd file was read at both ends and is blamed, b.ogg was read through in
    // between and a.ogg was not read at the second end.
    EXPECT_EQ(ReadJournal::open(folder), (std::vector<std::string>{odd}));
    EXPECT_EQ(journal(), "S\t:music:b.ogg\n");
    // A normal quit leaves nothing to suspect.
    ReadJournal::close();
    EXPECT_EQ(journal(), "");
    EXPECT_TRUE(ReadJournal::open(folder).empty());
}

// A journal of the kind before the suspects (one note a line, no kind) is read as notes.
TEST_F(ReadJournalTest, AJournalOfNotesAloneIsReadAsNotes)
{
    const std::string folder = m_dir.path().string();
    testsupport::writeFile(m_dir.path() / ReadJournal::kFileName, ":music:a.ogg\n");
    EXPECT_TRUE(ReadJournal::open(folder).empty());
    EXPECT_EQ(journal(), "S\t:music:a.ogg\n");
}

// A process that faults inside a reader writes the file down in its fault handler, and the next
// start blames it at once; the disposition before the handler's still ends the process.
TEST_F(ReadJournalTest, AFaultInsideAReaderBlamesItsFileAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string folder = m_dir.path().string();
    EXPECT_EXIT(
        {
            ReadJournal::open(folder);
            const ReadJournal::Note outer(":music:outer.ogg");
            const ReadJournal::Note faulting(":music:faulting.ogg");
            raise(SIGSEGV);
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
    EXPECT_EQ(testsupport::readFile(m_dir.path() / ReadJournal::kFaultFileName), ":music:faulting.ogg\n");
    // Only the faulting reader's file is blamed; the one around it is a suspect.
    EXPECT_EQ(ReadJournal::open(folder), (std::vector<std::string>{":music:faulting.ogg"}));
    EXPECT_EQ(journal(), "S\t:music:outer.ogg\n");
    EXPECT_EQ(testsupport::readFile(m_dir.path() / ReadJournal::kFaultFileName), "");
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
    EXPECT_EQ(analyzer.m_seen[0], "N\t" + name("song.ogg").getFull() + "\n");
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
