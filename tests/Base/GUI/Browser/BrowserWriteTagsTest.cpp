// From the track editor to the audio files: two of three tracks edited merged, applied, their tags
// written by the browser's write-tags job behind its progress window, and read back by ffprobe,
// metaflac and mutagen-inspect; the third file stays as it was. Also what the job reports.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "Base/GUI/Browser/WriteID3TagsProgressDialog.h"
#include "audiofiles/TrackTagHandlers.h"
#include "tests/Base/GUI/Browser/TrackEditFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

namespace Base::GUI::Browser
{

using testsupport::haveTool;
using testsupport::runCommand;

namespace
{

// Wraps each test in the set-up that tag writing needs (file types, tag handlers, a resource
// manager) and releases it in TearDown. Tests put files into dir, register them in tracks, and
// start the job either through writeTags, which yields one bool, or by building the progress
// dialog and calling run(), which lets them read its separate results and its progress. Outside
// programs make the audio files and read the tags back, so a test skips when a program it needs is
// missing.
class BrowserWriteTagsTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        browsertest::registerEditorFormClasses();
        DisqoraFileTypes::staticInit();
        TrackTagHandlers::install();
        // A failure here is fatal, so the test body does not run, but googletest still calls
        // TearDown, and with it deInit().
        ASSERT_TRUE(resources.init(1, 1));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the base fixture last.
        resources.deInit();
        TrackTagHandlers::deInstall();
        DisqoraFileTypes::staticDeinit();
        DialogFixture::TearDown();
    }
    // Writes through the panel's command, as the browser runs it.
    bool writeTags(const SmartPtr<ContentList>& list)
    {
        BrowserForm panel(&m_app);
        return panel.writeFileTags(list);
    }
    std::string output(const std::vector<std::string>& argv)
    {
        const testsupport::CommandResult result = runCommand(argv);
        // EXPECT rather than ASSERT, because ASSERT needs a void function; after a failure the
        // text is still returned and the caller's checks go on.
        EXPECT_EQ(result.exitCode, 0) << argv[0];
        return result.output;
    }

    QV::KGL::ResourceManager resources;
    browsertest::EditorApp tracks;
    testsupport::TempDir dir;
};

} // namespace

TEST_F(BrowserWriteTagsTest, EditedTagsReachTheFilesAndOtherFilesStayUntouched)
{
    for (const char* tool : {"sox", "lame", "flac", "ffprobe", "metaflac", "mutagen-inspect"})
        if (!haveTool(tool))
            GTEST_SKIP() << tool << " is missing";
    const std::filesystem::path wav = dir.path() / "tone.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav.string(), "synth", "0.3", "sine", "440"})
                  .exitCode,
              0);
    const std::filesystem::path mp3 = dir.path() / "one.mp3", flac = dir.path() / "two.flac",
                                other = dir.path() / "other.mp3";
    ASSERT_EQ(runCommand({"lame", "--quiet", wav.string(), mp3.string()}).exitCode, 0);
    ASSERT_EQ(runCommand({"flac", "-s", "-f", "-o", flac.string(), wav.string()}).exitCode, 0);
    // Copied before any tags are written, so it starts with the same bytes as one.mp3 and can
    // differ later only if something writes to it.
    std::filesystem::copy_file(mp3, other);
    const std::string otherBefore = testsupport::readFile(other);

    tracks.addTrack("One", "Nova", mp3);
    tracks.addTrack("Two", "Axis", flac);
    tracks.addTrack("Other", "Cell", other);
    SmartPtr<ContentList> collection = tracks.getCollectionList();
    // Rows follow the order of addTrack: 0 is one.mp3, 1 is two.flac, and row 2, other.mp3, stays
    // unselected, hence the two entries expected in the edit list.
    collection->setSelection(0, true);
    collection->setSelection(1, true);

    BrowserTrackEdit editor(nullptr);
    editor.setResourceManager(&resources);
    ASSERT_TRUE(editor.create(BrowserTrackEdit::kFormID));
    editor.setData(&tracks, nullptr, true);
    editor.setCurrContentList(collection, true, true);
    ASSERT_EQ(editor.getEditList()->getEntryCount(), 2);
    // The two tracks' artists, Nova and Axis, differ, so the merged field shows nothing instead of
    // either one.
    EXPECT_EQ(dynamic_cast<QV::KGL::TextEditControl&>(*editor.getControl(4)).getText(), "");
    dynamic_cast<QV::KGL::TextEditControl&>(*editor.getControl(4)).setText("Both Artists");
    // Each new text is paired with a switch set to 1: 2 goes with the artist in 4, 9 with the
    // genre in 10. The title is left alone, so One and Two must survive.
    dynamic_cast<QV::KGL::SwitchControl&>(*editor.getControl(2)).setValue(1);
    dynamic_cast<QV::KGL::TextEditControl&>(*editor.getControl(10)).setText("House");
    dynamic_cast<QV::KGL::SwitchControl&>(*editor.getControl(9)).setValue(1);
    editor.onOk();

    // Taken from the collection after onOk(), not from the editor's list, so the later checks also
    // prove that the edits reached the collection's tracks.
    SmartPtr<ContentList> edited = collection->copy(true);
    EXPECT_TRUE(writeTags(edited));

    EXPECT_NE(output({"ffprobe", "-v", "error", "-show_entries", "format_tags", mp3.string()}).find("Both Artists"),
              std::string::npos);
    const std::string vorbis = output({"metaflac", "--export-tags-to=-", flac.string()});
    EXPECT_NE(vorbis.find("Both Artists"), std::string::npos) << vorbis;
    EXPECT_NE(vorbis.find("House"), std::string::npos) << vorbis;
    EXPECT_NE(vorbis.find("Two"), std::string::npos) << vorbis; // the title each track kept
    const std::string id3 = output({"mutagen-inspect", mp3.string()});
    EXPECT_NE(id3.find("Both Artists"), std::string::npos) << id3;
    EXPECT_NE(id3.find("House"), std::string::npos) << id3;
    // The search is case-sensitive, so the file name one.mp3 in the output does not count as the
    // title.
    EXPECT_NE(id3.find("One"), std::string::npos) << id3;
    EXPECT_EQ(testsupport::readFile(other), otherBefore);
}

TEST_F(BrowserWriteTagsTest, TheJobReportsUnsupportedFilesAndSucceedsWithNothingToWrite)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is missing";
    const std::filesystem::path wav = dir.path() / "tone.wav", ogg = dir.path() / "tone.ogg";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-c", "1", wav.string(), "synth", "0.2", "sine", "440"}).exitCode, 0);
    ASSERT_EQ(runCommand({"sox", wav.string(), ogg.string()}).exitCode, 0);
    SmartPtr<ContentCollectionManager> none;
    SmartPtr<ContentCollection> noCollection;
    SmartPtr<ContentList> empty = ContentList::create(&tracks, eContentListTypeList, none, noCollection);
    EXPECT_TRUE(writeTags(empty));

    tracks.addTrack("Ogg", "Nova", ogg);
    tracks.addTrack("Wave", "Axis", wav);
    // A file that went after it was added to the collection.
    const std::filesystem::path gone = dir.path() / "gone.mp3";
    testsupport::writeFile(gone, "");
    tracks.addTrack("Gone", "Cell", gone);
    std::filesystem::remove(gone);
    // Built directly, since writeTags would fold the outcomes into one bool.
    WriteID3TagsProgressDialog job(tracks.getCollectionList());
    job.run();
    EXPECT_FALSE(job.allWritten()); // the missing file
    EXPECT_TRUE(job.unsupported()); // the Ogg file
    EXPECT_FALSE(job.succeeded());
    // One step for each of the three files, whatever became of it.
    EXPECT_EQ(job.getProgress(), 3u);
}

TEST_F(BrowserWriteTagsTest, TheBarWrapsAfterAThousandFiles)
{
    // Fetched before the tracks are added; the job sees them because this is the live list and not
    // a snapshot.
    SmartPtr<ContentList> list = tracks.getCollectionList();
    for (int i = 0; i < 1500; ++i)
    {
        // Empty files: each is tried (and refused), which steps the bar all the same.
        const std::filesystem::path file = dir.path() / ("t" + std::to_string(i) + ".txt");
        testsupport::writeFile(file, "");
        tracks.addTrack("t", "a", file);
    }
    WriteID3TagsProgressDialog job(list);
    job.run();
    // 1500 steps less one full round of 1000 leave 500; a bar that stopped at its end would show
    // 1000.
    EXPECT_EQ(job.getProgress(), 500u);
}

} // namespace Base::GUI::Browser
