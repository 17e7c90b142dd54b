// Exporting a list into a folder with real FLAC files: the copies equal their sources byte for
// byte, or carry the collection's data in their tags; the playlist lists the copies and is well
// formed XML. Each copy is its own: files of one name get two copies, a source already in the
// folder is listed in place and survives a cancel, files that were there before follow the
// answers, an ignored failed copy is listed but the export is not done, and a cancel leaves
// nothing of the export behind.
#include "Base/GUI/Dialogs/ListExportJob.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "tests/Base/GUI/Dialogs/ProgressRecorder.h"
#include "tests/Base/GUI/Dialogs/TagFilesTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

using namespace Base::GUI::Dialogs;
using QV::GP::Message;
namespace fs = std::filesystem;

namespace
{

// A list file's name as the browser gives it, whether or not the file exists.
QV::GP::FileName listFile(const fs::path& file)
{
    // Tests also name files that are not on disk, such as Set.qrb beside the sources and
    // gone.flac, so the name is built from the path text alone.
    QV::GP::FileName name;
    name.setFullAsFile(QV::GP::FileName::POSIX2HFSPath(file.string()));
    return name;
}

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string, which no encoded source equals.
std::string bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A test makes sources with makeFile, puts them into the list with add, queues its answers and
// calls exportTo. It then compares the folder (filesIn), the playlist (listed) and the contents
// (bytes, tagTitle). The questions that the job asked stay in the fixture for checking.
class ListExportJobTest : public TagFilesTest
{
protected:
    void SetUp() override
    {
        TagFilesTest::SetUp();
        // A skip in the base class returns only from the base's SetUp, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        out = m_dir.path() / "out";
        fs::create_directories(out);
        list = newList();
    }

    // The list's file name decides what the exported playlist is called: "Set.qrb" here gives
    // out/Set.qrb. No file of that name has to exist beside the sources.
    SmartPtr<ContentList> newList()
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> made = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
        made->setFileName(listFile(m_dir.path() / "Set.qrb"));
        return made;
    }
    // A FLAC file of its own tone with a title tag.
    fs::path makeFile(const std::string& relative, int hertz, const std::string& title = "File Title")
    {
        const fs::path file = m_dir.path() / relative;
        fs::create_directories(file.parent_path());
        // The intermediate file is named after its frequency and stays out of both the source and
        // the target folders. Sources with different frequencies differ in their bytes, which lets
        // a test tell which one a copy came from.
        const fs::path wav = m_dir.path() / ("tone" + std::to_string(hertz) + ".wav");
        // Failures are reported with EXPECT because ASSERT returns without a value, and this
        // method has to return a path.
        EXPECT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.string(), "synth",
                                           "0.05", "sine", std::to_string(hertz)})
                      .exitCode,
                  0);
        EXPECT_EQ(testsupport::runCommand({"flac", "-s", "-f", "--tag=TITLE=" + title, "-o", file.string(), wav.string()})
                      .exitCode,
                  0);
        return file;
    }
    // The default title differs from the one makeFile writes into the file, so a copy's tag shows
    // whether it came from the file or from the collection. The file itself need not exist.
    SmartPtr<ContentEntryTrack> add(const fs::path& file, const std::string& title = "Collection Title")
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(listFile(file));
        track->setTitle(String(title.c_str()));
        // A second smart pointer is made from the raw one, which relies on the reference count
        // living in the object itself.
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        return track;
    }
    // The job's questions go to a callback instead of a message box. It records text and type,
    // then takes the next queued answer. The records grow across several exports in one test until
    // the test clears them.
    bool exportTo(const fs::path& folder, bool writeTags, ProgressRecorder& progress)
    {
        ListExportJob job(&app, browsertest::colonName(folder), list, writeTags,
                          [this](const std::string& text, Message::eType type)
                          {
                              questions.push_back(text);
                              types.push_back(type);
                              // A question that the test did not plan for is answered with Cancel,
                              // so the export ends at once and the expectations fail instead of
                              // the test waiting.
                              if (answers.empty())
                                  return Message::eBtnCancel;
                              const Message::eButton answer = answers.front();
                              answers.pop_front();
                              return answer;
                          });
        return job.run(progress);
    }
    // The recorder made here never reports a cancel, because its limit stays at -1.
    bool exportTo(const fs::path& folder, bool writeTags = false)
    {
        ProgressRecorder progress;
        return exportTo(folder, writeTags, progress);
    }
    // The files the written playlist lists, as POSIX paths.
    std::vector<std::string> listed(const fs::path& playlist)
    {
        // Entries that are not tracks are passed over, and a playlist that does not load gives an
        // empty result.
        std::vector<std::string> files;
        SmartPtr<ContentList> read = app.m_listManager->getContentList(browsertest::colonName(playlist), 0x31, 0);
        for (int i = 0; read && i < read->getEntryCount(); ++i)
            if (read->getEntry(i)->getEntryType() == eContentEntryTypeTrack)
                files.push_back(static_cast<ContentEntryTrack*>(read->getEntry(i).get())->getFileName().getSystemPath(false));
        // Takes the list out of the manager again, so that a later export to the same path is read
        // afresh. The cases that export to out/Set.qrb in a loop depend on this.
        if (read)
            app.m_listManager->removeContentList(read);
        return files;
    }
    // The folder must exist, or the iterator throws. The order is by bytes, so capitals come
    // before small letters: "Tracks.m3u.qrb" stands before "a.flac".
    static std::vector<std::string> filesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // ffprobe ends its line with a line break, which stays in the result; expected values
    // therefore read "File Title\n".
    static std::string tagTitle(const fs::path& file)
    {
        return testsupport::runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                                        "default=nw=1:nk=1", file.string()})
            .output;
    }

    // Declared before the list, so the list made with it is released first.
    TagFilesApp app;
    fs::path out;
    SmartPtr<ContentList> list;
    // Taken from the front, one for each question, in the order the job asks.
    std::deque<Message::eButton> answers;
    std::vector<std::string> questions;
    std::vector<Message::eType> types;
};

} // namespace

TEST_F(ListExportJobTest, PlaylistNamesEndInQrbOnce)
{
    struct Case
    {
        const char* name;
        const char* file;
    } cases[] = {{"Party", "Party.qrb"}, {"Party.QRB", "Party.QRB"}, {"Party.txt", "Party.txt.qrb"},
                 {"Tracks.m3u", "Tracks.m3u.qrb"}, {"Set.qrb", "Set.qrb"}};
    // The ending is recognised without regard to case and then left as typed, so "Party.QRB"
    // stays. Another extension counts as part of the name and gets ".qrb" after it.
    for (const Case& c : cases)
        EXPECT_EQ(ListExportJob::playlistName(c.name), c.file) << c.name;
}

TEST_F(ListExportJobTest, CopiesEqualTheirSourcesAndThePlaylistListsTheCopies)
{
    // The sources lie in two different folders but the copies land side by side: the folder
    // structure is not carried over.
    const fs::path a = makeFile("music/House/a.flac", 440), b = makeFile("music/Disco/b.flac", 550);
    add(a);
    add(b);
    // Replaces the name given by newList, to show that a list from another format keeps its old
    // extension inside the new name.
    list->setFileName(listFile(m_dir.path() / "Tracks.m3u"));
    ProgressRecorder progress;
    ASSERT_TRUE(exportTo(out, false, progress));
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Tracks.m3u.qrb", "a.flac", "b.flac"}));
    EXPECT_EQ(testsupport::runCommand({"cmp", a.string(), (out / "a.flac").string()}).exitCode, 0);
    EXPECT_EQ(testsupport::runCommand({"cmp", b.string(), (out / "b.flac").string()}).exitCode, 0);
    EXPECT_EQ(tagTitle(out / "a.flac"), "File Title\n") << "tags off: the copy keeps the file's own tags";
    if (testsupport::haveTool("xmllint"))
        EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", (out / "Tracks.m3u.qrb").string()}).exitCode, 0);
    EXPECT_EQ(listed(out / "Tracks.m3u.qrb"),
              (std::vector<std::string>{(out / "a.flac").string(), (out / "b.flac").string()}));
    EXPECT_TRUE(questions.empty());
    // Two copies and the playlist give at least three labels. The check is fatal because the lines
    // below index into them.
    ASSERT_GE(progress.labels.size(), 3u);
    EXPECT_EQ(progress.labels[0], "Copying ... a.flac   [1 / 2]");
    EXPECT_EQ(progress.labels.back(), "Writing Playlist...");
    // The source tracks still name their own files.
    EXPECT_EQ(static_cast<ContentEntryTrack*>(list->getEntry(0).get())->getFileName().getSystemPath(false), a.string());
}

TEST_F(ListExportJobTest, WithTagsOnTheCopiesCarryTheCollectionsDataAndTheSourcesKeepTheirs)
{
    if (!testsupport::haveTool("ffprobe"))
        GTEST_SKIP() << "needs ffprobe";
    const fs::path a = makeFile("music/a.flac", 440);
    add(a, "Sunrise Edit");
    // The title must change in the copy only, so the tags may be written only once the copy is a
    // file of its own.
    ASSERT_TRUE(exportTo(out, true));
    EXPECT_EQ(tagTitle(out / "a.flac"), "Sunrise Edit\n");
    EXPECT_EQ(tagTitle(a), "File Title\n");
}

TEST_F(ListExportJobTest, TwoFilesOfOneNameGetTwoCopiesAndATrackListedTwiceSharesOne)
{
    // Three different contents share one name, the third in capitals. Adding the first file again
    // brings a second track with the same path.
    const fs::path first = makeFile("one/intro.flac", 440), second = makeFile("two/intro.flac", 660),
                   third = makeFile("three/INTRO.flac", 880);
    add(first);
    add(second);
    add(first);
    add(third);
    ASSERT_TRUE(exportTo(out));
    EXPECT_TRUE(questions.empty()) << "a copy of this export is never offered for replacing";
    // The names are compared without regard to case, so "INTRO" is the third of its name and gets
    // (3), but it keeps its own capitals.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"INTRO (3).flac", "Set.qrb", "intro (2).flac", "intro.flac"}));
    EXPECT_EQ(bytes(out / "intro.flac"), bytes(first));
    EXPECT_EQ(bytes(out / "intro (2).flac"), bytes(second));
    EXPECT_EQ(bytes(out / "INTRO (3).flac"), bytes(third));
    // Four tracks but three copies: the first and the third row name the same file, in the order
    // of the list.
    EXPECT_EQ(listed(out / "Set.qrb"),
              (std::vector<std::string>{(out / "intro.flac").string(), (out / "intro (2).flac").string(),
                                        (out / "intro.flac").string(), (out / "INTRO (3).flac").string()}));
}

TEST_F(ListExportJobTest, ASourceInTheTargetFolderIsNeitherCopiedOntoItselfNorDeletedByACancel)
{
    // This source already lies in the target folder, so its target path would be the source
    // itself.
    const fs::path inPlace = makeFile("out/here.flac", 440), other = makeFile("music/there.flac", 550),
                   last = makeFile("music/last.flac", 660);
    const std::string original = bytes(inPlace);
    add(inPlace, "Collection Title");
    add(other);
    add(last);
    ProgressRecorder cancelled;
    // The cancel falls due when the second label appears, while the list has three tracks, so the
    // export is stopped before it is complete.
    cancelled.cancelAfterLabels = 2;
    // Tags are switched on for both exports. If the job treated the file in place like a copy, it
    // would write "Collection Title" into it and the bytes would no longer match the original.
    EXPECT_FALSE(exportTo(out, true, cancelled));
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"here.flac"}));
    EXPECT_EQ(bytes(inPlace), original);
    EXPECT_EQ(cancelled.labels.back(), "Cleaning up.");

    ASSERT_TRUE(exportTo(out, true));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(bytes(inPlace), original) << "the user's own file is listed in place, never written";
    EXPECT_EQ(listed(out / "Set.qrb"), (std::vector<std::string>{inPlace.string(), (out / "there.flac").string(),
                                                                 (out / "last.flac").string()}));
}

TEST_F(ListExportJobTest, FilesThatWereThereFollowTheAnswers)
{
    const fs::path a = makeFile("music/a.flac", 440), b = makeFile("music/b.flac", 550);
    add(a);
    add(b);
    // Not FLAC data, so comparing bytes is enough to tell a kept file from a replaced one.
    const std::string old = "old file";
    // The answers go in pairs: whether to replace this file, then whether that holds for the rest.
    // No and Yes settle both files with two questions. Yes, No, No, No decides each file by itself
    // and takes four. In the last case a.flac was answered with Yes before the cancel and must
    // still hold its old content.
    struct Case
    {
        const char* what;
        std::vector<Message::eButton> answers;
        size_t questions;
        bool aReplaced, bReplaced, exported;
    } cases[] = {
        {"keep all", {Message::eBtnNo, Message::eBtnYes}, 2, false, false, true},
        {"replace all", {Message::eBtnYes, Message::eBtnYes}, 2, true, true, true},
        {"replace one, keep one",
         {Message::eBtnYes, Message::eBtnNo, Message::eBtnNo, Message::eBtnNo},
         4,
         true,
         false,
         true},
        {"cancel at the first", {Message::eBtnCancel}, 1, false, false, false},
        {"cancel at the second", {Message::eBtnYes, Message::eBtnCancel}, 2, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh folder with both old files, since an earlier case may have
        // replaced them or left a playlist.
        fs::remove_all(out);
        fs::create_directories(out);
        testsupport::writeFile(out / "a.flac", old);
        testsupport::writeFile(out / "b.flac", old);
        // assign also drops answers that an earlier case left unused.
        answers.assign(c.answers.begin(), c.answers.end());
        questions.clear();
        EXPECT_EQ(exportTo(out), c.exported) << c.what;
        EXPECT_EQ(questions.size(), c.questions) << c.what;
        EXPECT_EQ(bytes(out / "a.flac"), c.aReplaced ? bytes(a) : old) << c.what;
        EXPECT_EQ(bytes(out / "b.flac"), c.bReplaced ? bytes(b) : old) << c.what;
        EXPECT_EQ(fs::exists(out / "Set.qrb"), c.exported) << c.what;
        if (c.exported)
            EXPECT_EQ(listed(out / "Set.qrb").size(), 2u) << c.what << ": kept files are listed too";
    }
    ASSERT_FALSE(questions.empty());
    // These are the questions of the last case; the others were cleared on the way.
    EXPECT_EQ(questions[0], "a.flac exists already. Replace it?");
}

TEST_F(ListExportJobTest, AnIgnoredFailedCopyIsListedButTheExportIsNotDone)
{
    const fs::path a = makeFile("music/a.flac", 440);
    add(a);
    add(m_dir.path() / "music" / "gone.flac");
    // Retry makes the job try the missing file again. It fails again and asks a second time, and
    // Ignore lets the export go on, hence two questions.
    answers = {Message::eBtnRetry, Message::eBtnIgnore};
    EXPECT_FALSE(exportTo(out));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], Message::eTypeAbortRetryIgnore);
    EXPECT_NE(questions[0].find("gone.flac"), std::string::npos);
    // The ignored track is listed at the place its copy would have had, although there is no file.
    // The result is false even so.
    EXPECT_EQ(listed(out / "Set.qrb"),
              (std::vector<std::string>{(out / "a.flac").string(), (out / "gone.flac").string()}));

    // Without a fresh folder, a.flac from the first run would raise the replace question and use
    // up the one answer meant for the failed copy.
    fs::remove_all(out);
    fs::create_directories(out);
    answers = {Message::eBtnAbort};
    EXPECT_FALSE(exportTo(out));
    EXPECT_TRUE(filesIn(out).empty()) << "abort deletes the copies made and writes no playlist";
}

TEST_F(ListExportJobTest, ACancelDuringTheFifthOfTenFinishesItThenDeletesAllFive)
{
    std::vector<fs::path> sources;
    // The frequencies run from 300 to 390 Hz, so all ten sources have different contents.
    for (int i = 0; i < 10; ++i)
        sources.push_back(makeFile("music/t" + std::to_string(i) + ".flac", 300 + 10 * i));
    std::vector<std::string> before;
    for (const fs::path& source : sources)
    {
        add(source);
        before.push_back(bytes(source));
    }
    ProgressRecorder progress;
    // The cancel is seen as soon as the fifth label is recorded, which is while t4.flac is being
    // copied.
    progress.cancelAfterLabels = 5;
    EXPECT_FALSE(exportTo(out, false, progress));
    EXPECT_EQ(progress.labels[4], "Copying ... t4.flac   [5 / 10]");
    // Five copy labels and one for the cleaning up make six; a label for t5.flac would make it
    // more.
    EXPECT_EQ(progress.labels.size(), 6u) << "the fifth is finished, then the walk stops";
    EXPECT_TRUE(filesIn(out).empty());
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(bytes(sources[i]), before[i]);
}

TEST_F(ListExportJobTest, AListWithoutTracksWritesNothing)
{
    // The list is still empty here. Below it gets one entry, a nested list, which is not a track
    // either, so neither export may write even a playlist.
    EXPECT_FALSE(exportTo(out));
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> nested = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    list->add(SmartPtr<ContentEntry>(nested.get()), -1, false, false, true);
    EXPECT_FALSE(exportTo(out));
    EXPECT_TRUE(filesIn(out).empty());
}
