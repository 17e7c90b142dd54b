// The browser's list and collection commands without a window of their own: the names users give
// list files, the question before tracks go, and the export, print and check commands against a
// double of their dialogs.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserNavigation.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/CollectionDialogs.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "Base/GUI/Browser/ListFileNames.h"
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "Base/GUI/TextEntry/EnterStringDialog.h"
#include "app/api/ProgressIndicator.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/RealTimeScope.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "recording/AudioRecorder.h"
#include "recording/AudioRecorderSink.h"
#include "recording/MixRecorder.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/Browser/TrackEditFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"
#include "tests/recording/MixFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{
namespace
{

// Each pair holds what a user types and the file name it becomes; a null second half means the
// name is refused. The extension is added unless the text already ends in it, in either case:
// "Set.QRB" stays as typed, while "a.qrb.old" ends in something else and becomes "a.qrb.old.qrb".
// Path separators, the colon, the empty text and the two dot names are refused, but three dots are
// an ordinary name.
TEST(ListFileNames, OnlyOneFileInItsFolderIsAName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Friday", "Friday.qrb"}, {"Set.QRB", "Set.QRB"},  {"a.qrb.old", "a.qrb.old.qrb"}, {"", nullptr},
        {"..", nullptr},          {".", nullptr},          {"a/b", nullptr},                {"../x", nullptr},
        {"a:b", nullptr},         {"...", "....qrb"},      {"Fri day", "Fri day.qrb"},
    };
    for (const auto& [typed, expected] : cases)
    {
        const std::optional<std::string> name = playlistFileName(typed);
        // Whether there is a name is checked apart from its text, so a wrong refusal shows as a
        // failure of that row, and the comparison below dereferences neither a missing name nor a
        // null pointer.
        EXPECT_EQ(name.has_value(), expected != nullptr) << typed;
        if (name && expected)
            EXPECT_EQ(*name, expected) << typed;
    }
    // A print title is repaired where a list file name would be refused: the slash and the
    // question mark each become a dash and the space stays.
    EXPECT_EQ(printTitle("A/B C?"), "A-B C-");
    // The doubled backslash is one character in the string. It and the star become dashes, while
    // the colon becomes a dot, so "x*y\z:w" gives "x-y-z.w".
    EXPECT_EQ(printTitle("x*y\\z:w"), "x-y-z.w");
}

// The encoder and its inverse are tested together: first fixed results for the encoder, then the
// way back, then texts the decoder must refuse.
TEST(ListFileNames, FileURIsArePercentEncoded)
{
    // Slashes separate the folders and stay as they are, as do letters, dashes and dots; a space
    // becomes %20.
    EXPECT_EQ(fileURI("/home/dj/My Lists/A-B C-.html"), "file:///home/dj/My%20Lists/A-B%20C-.html");
    // A bare # or ? would end the path and start a fragment or a query, and a bare % would be read
    // as the start of an escape, so all three must be encoded for the path to come back whole.
    EXPECT_EQ(fileURI("/tmp/a#b?c%d:e.html"), "file:///tmp/a%23b%3Fc%25d%3Ae.html");
    // Encoding works on bytes, not characters: the accented letter is two bytes in UTF-8 and gives
    // two escapes, %C3%A9. The semicolon, the dollar sign and the brackets are encoded too.
    EXPECT_EQ(fileURI("/tmp/Caf\xC3\xA9;$(x).html"), "file:///tmp/Caf%C3%A9%3B%24%28x%29.html");
    // A path must survive encoding and decoding unchanged. A refusal turns into the empty text,
    // which equals none of the three paths and so fails the check.
    for (const char* path : {"/home/dj/My Lists/A-B C-.html", "/tmp/a#b?c%d:e.html", "/tmp/Caf\xC3\xA9;$(x).html"})
        EXPECT_EQ(pathFromFileURI(fileURI(path)).value_or(""), path);
    // In order: another scheme, a host before the path, no path at all, an escape cut short after
    // one digit, and an encoded zero byte, which would end the path early wherever it is used as a
    // C string.
    for (const char* refused : {"http://x/a.html", "file://host/a.html", "file://", "file:///a%2", "file:///a%00b"})
        EXPECT_FALSE(pathFromFileURI(refused).has_value()) << refused;
}

// The question depends on the category alone, so the static function is called without a panel.
// The recordings have a question of their own, the views of the collection share one, and
// playlists and the history use the plain one, since there a track leaves just the list.
TEST(DeleteTracksQuestion, TracksThatLeaveTheCollectionSaySo)
{
    const std::pair<EBrowserCategory, const char*> cases[] = {
        {eBrowserCategoryRecorder, "IDS_REALLY_DELETE_TRACK_FROM_RECORDINGS"},
        {eBrowserCategorySearch, "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION"},
        {eBrowserCategoryCollection, "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION"},
        // The sorted views show the collection list itself.
        {eBrowserCategoryArtists, "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION"},
        {eBrowserCategoryGenres, "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION"},
        {eBrowserCategoryRelease, "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION"},
        {eBrowserCategoryPlaylist, "IDS_REALLY_DELETE_TRACK"},
        {eBrowserCategoryCurrentPlaylist, "IDS_REALLY_DELETE_TRACK"},
        {eBrowserCategoryHistory, "IDS_REALLY_DELETE_TRACK"},
    };
    // The texts are compared by content, as two equal literals need not share an address. The
    // category's number is printed to tell which row failed.
    for (const auto& [category, question] : cases)
        EXPECT_STREQ(BrowserFormBase::deleteTracksQuestion(category), question) << int(category);
}

// Character 7 separates the nodes of a tree path. The path here has two nodes named A under its
// root, and the rename must change the last one while its parent of the same name stays.
TEST(RenamedTreePath, CutsBeforeTheLastOldNameOnly)
{
    const String path((std::wstring(L"$PLAYLIST") + wchar_t(7) + L"A" + wchar_t(7) + L"A").c_str());
    // The old name is given as "a" although the node is "A", so the match has to ignore case; the
    // new name is put in as typed.
    const String renamed = BrowserFormBase::renamedTreePath(path, "a", "B");
    EXPECT_EQ(std::wstring(renamed.getBuffer()), std::wstring(L"$PLAYLIST") + wchar_t(7) + L"A" + wchar_t(7) + L"B");
    // An old name that is not in the path leaves the path as it was.
    EXPECT_EQ(std::wstring(BrowserFormBase::renamedTreePath(path, "Z", "B").getBuffer()), std::wstring(path.getBuffer()));
}

// The application's side of the WAV recorder: each file the recorder opens is named in the
// recordings folder and becomes a track of the collection at once, as in the program.
class RecordingsDouble : public recording::RecordingCollection, public recording::AudioRecorderSink
{
public:
    // Keeps the pointer and calls nothing through it: ListApp passes its own address here while
    // its members are still being built.
    explicit RecordingsDouble(IAppBase* app) : m_app(app) {}
    std::shared_ptr<recording::RecordingEntry> createTrackEntry(const QV::GP::FileName& file,
                                                                const std::string& title) override
    {
        // The entry gets its file and title before it joins the collection. If the file name is
        // refused the function returns null with the collection untouched.
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        if (!track->setFileName(file))
            return nullptr;
        track->setTitle(String(title.c_str()));
        // Tests that never set a collection hand out an empty pointer here; the recorder then
        // still gets its entry, and nothing is added.
        if (SmartPtr<ContentList> collection = m_app->getCollectionList())
            collection->add(entry, -1, false, false, true);
        return std::make_shared<Entry>();
    }
    void showMessage(const char*) override {}
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned split) override
    {
        // Starts from the recordings folder, then sets the name and the type. The time in the name
        // is fixed so that tests can spell out the expected files: split 0 has no suffix, and
        // every later split gets the same "_00h30m00". A test that wants each file under its own
        // name must therefore split no more than once.
        name = m_app->getRecordingsDir();
        name.setName("Recording_2026-12-16_9h05m07" + std::string(split > 0 ? "_00h30m00" : "") + ".wav");
        name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    }

private:
    // What the recorder gets back for a track. It takes the play time and drops it, since the
    // tests read the length from the file itself.
    struct Entry : recording::RecordingEntry
    {
        void setPlayTime(uint32_t) override {}
    };
    // Not owned: the application double holds this object as a member and so outlives it.
    IAppBase* m_app;
};

// The progress strip's side of the background loads: the labels it was given, in order.
class LabelRecorder : public ProgressIndicator
{
public:
    void setProgressLabel(const String& label) override
    {
        // The lock lets a loading thread add a label while another thread reads the list.
        std::lock_guard lock(m_lock);
        m_labels.push_back(static_cast<const char*>(label));
    }
    void setProgressRange(int) override {}
    void setProgress(int) override {}
    // Returns a copy made under the lock, so a caller can keep it and compare it with a later one
    // after more work has run.
    std::vector<std::string> labels()
    {
        std::lock_guard lock(m_lock);
        return m_labels;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_labels;
};

// The application as the panel sees it. Its getters hand out members that the tests fill in, and
// its outward actions (reloading, opening a URL, asking for a file) are counted or recorded
// instead of carried out, so a test can check what a command asked for.
class ListApp : public browsertest::CollectionApp
{
public:
    // The commands' controls are created first, so they exist before a panel or the mix store can
    // look for them. The mix store is initialised in the body, when every member is built, because
    // it is handed this whole object.
    ListApp()
    {
        createBrowserControls(&m_controls);
        m_mixStore.init(this);
        // The same double serves the recorder twice: given to its constructor it turns files into
        // tracks, and as a callback sink it names them.
        m_recorder.addCallbackSink(&m_recordingFiles);
    }
    // The destructor's body runs before the members go, so the mix store lets go of the
    // application while the controls still exist.
    ~ListApp() override { m_mixStore.deinit(); }
    ControlManager* getControlManager() override { return &m_controls; }
    recording::MixRecorder* getMixRecorder() override { return &m_mixRecorder; }
    recording::AudioRecorder* getAudioRecorder() override { return &m_recorder; }
    QV::GP::FileName getPlaylistDir() override { return m_playlists; }
    QV::GP::FileName getCollectionDir() override { return m_collectionDir; }
    QV::GP::FileName getRecordingsDir() override { return m_recordings; }
    // Reads the singleton at each call instead of keeping a pointer; PlaylistCommandsTest sets the
    // file types up and takes them down around every test.
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    // Empty until a test sets it, which stands for a program whose collection is not loaded yet.
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    ProgressIndicator* getProgressIndicator() override { return &m_progress; }
    // The application's notice of new settings, as it tells its sinks.
    void changeSettings(const Settings& before, const Settings& after)
    {
        // Sinks get both states, so a sink can tell a changed entry from one that was set before.
        notifySinks([&](IAppBaseSink* sink) { sink->onSettingsChanged(this, before, after); });
    }
    // The application's question for its sinks' settings before it stores them.
    void retrieveSettings(Settings& settings)
    {
        notifySinks([&](IAppBaseSink* sink) { sink->onSettingsRetrieve(this, settings); });
    }
    bool reloadCollection() override
    {
        // Just counts the request. The collection held here stays the same, so a test can go on to
        // a second answer with the state it had.
        ++m_reloads;
        return true;
    }
    bool openURL(const String& url) override
    {
        // Recorded in order instead of opening a browser; the answer is success, so the command
        // goes on as if the page had been shown.
        m_urls.push_back(static_cast<const char*>(url));
        return true;
    }
    // The file dialog's title for each question; the user picks m_fileChoice.
    bool doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                      const QV::GP::FileTypeGroupHandle*, const char* caption) override
    {
        // A missing caption is recorded as an empty text, because building a string from a null
        // pointer is undefined.
        m_fileDialogs.emplace_back(action, caption != nullptr ? caption : "");
        // Replaces whatever the command proposed; returning true stands for a user who confirmed.
        file = m_fileChoice;
        return true;
    }

    ControlManager m_controls;
    // Declared before the mix recorder that points to it, so it is destroyed after it. The same
    // order holds for m_recordingFiles and m_recorder below.
    recording::AudioControlAutomate m_mixStore;
    recording::MixRecorder m_mixRecorder{this, &m_mixStore, nullptr};
    RecordingsDouble m_recordingFiles{this};
    recording::AudioRecorder m_recorder{&m_recordingFiles};
    // The folder names are in the colon form the application uses, and a folder ends in a colon.
    // The fixtures set the playlists folder; the collection and recordings folders stay empty
    // unless a test sets them.
    QV::GP::FileName m_playlists;
    QV::GP::FileName m_collectionDir;
    QV::GP::FileName m_recordings;
    SmartPtr<ContentList> m_collection;
    LabelRecorder m_progress;
    int m_reloads = 0;
    std::vector<std::string> m_urls;
    std::vector<std::pair<QV::UIA::FileDialog::eFileAction, std::string>> m_fileDialogs;
    // Must be set before a command that asks for a file or folder, as the double returns it
    // without looking at what was asked.
    QV::GP::FileName m_fileChoice;
};

// Stands in for the user and the long jobs. Each call leaves its title in m_calls, so a test reads
// the exact sequence of dialogs and jobs from one list. The two dialogs with a choice and the
// check job answer with m_answer; the export and relocate jobs report success whatever it says, so
// a cancel is the dialog's alone.
class DialogsDouble : public CollectionDialogs
{
public:
    bool runExportDialog(const String& title, ExportChoice& choice) override
    {
        m_calls.push_back(static_cast<const char*>(title));
        // The proposal is saved before the typed name replaces it, so that a test can check both.
        // An empty m_typedName stands for a user who leaves the proposal as it is.
        m_proposedName = choice.playlistName;
        if (!m_typedName.empty())
            choice.playlistName = m_typedName;
        return m_answer;
    }
    bool runListExportJob(const String& title, const QV::GP::FileName&, SmartPtr<ContentList>&, bool) override
    {
        m_calls.push_back(static_cast<const char*>(title));
        return true;
    }
    bool runPrintDialog(const String& title, PrintChoice& choice) override
    {
        m_calls.push_back(static_cast<const char*>(title));
        m_proposedName = choice.title;
        // The number of columns the command offered, taken before any answer is given.
        m_columns = choice.columns.size();
        if (!m_typedName.empty())
            choice.title = m_typedName;
        return m_answer;
    }
    bool runCheckFilesJob(const String& title, SmartPtr<ContentList>&, SmartPtr<ContentList>&,
                          SmartPtr<ContentList>&) override
    {
        // The three lists are left as they came, so a report after this job follows from the
        // answer and not from anything found.
        m_calls.push_back(static_cast<const char*>(title));
        return m_answer;
    }
    void runCollectionReport(const String& title, SmartPtr<ContentList>&, SmartPtr<ContentList>&,
                             SmartPtr<ContentList>&) override
    {
        m_calls.push_back(static_cast<const char*>(title));
    }
    bool runRelocateJob(const String& title, const QV::GP::FileName&, SmartPtr<ContentList>&) override
    {
        // The title is recorded before the hook runs, so the hook sees a job that has already
        // started.
        m_calls.push_back(static_cast<const char*>(title));
        if (m_whenRelocating)
            m_whenRelocating();
        return true;
    }
    void runImportITunesDialog(const String& title) override { m_calls.push_back(static_cast<const char*>(title)); }
    void runSearchInPlaylistsDialog(const String& title) override
    {
        m_calls.push_back(static_cast<const char*>(title));
    }

    bool m_answer = true;
    std::string m_typedName;
    std::string m_proposedName;
    size_t m_columns = 0;
    // Titles of dialogs and jobs in the order they were opened, mixed in one list on purpose: the
    // order between them is part of what is tested.
    std::vector<std::string> m_calls;
    // Runs in the relocate job, to look at what the command did before it.
    std::function<void()> m_whenRelocating;
};

// Runs the commands on a panel created without the skin's tree and with the dialogs doubled, so
// that the commands can be called directly with a list and a folder.
class ListCommandsTest : public dialogtest::DialogFixture
{
protected:
    // The base fixture goes first, and the folder is made before the application gets its name.
    // The double is handed over before a test runs a command, so no real dialog opens for these
    // questions.
    void SetUp() override
    {
        DialogFixture::SetUp();
        std::filesystem::create_directories(m_dir / "Playlists");
        m_lists.m_playlists = browsertest::colonName(m_dir / "Playlists");
        m_panel.create(BrowserFormBase::kPanelForm);
        m_panel.setCollectionDialogs(&m_dialogs);
    }
    // Undone in the reverse order: the panel lets go of the application first, then the collection
    // is released, and the base fixture ends last.
    void TearDown() override
    {
        m_panel.deInit();
        m_lists.m_collection.reset();
        DialogFixture::TearDown();
    }
    SmartPtr<ContentList> makeList(const std::string& name, int tracks)
    {
        // The name may include a subfolder, as in "Playlists/A.qrb", which has to exist. The file
        // on disk is empty at this point; the tracks below live in memory until the list is
        // stored.
        testsupport::writeFile(m_dir / name, "");
        SmartPtr<ContentList> list =
            m_lists.m_listManager->createContentList(eContentListTypeList, browsertest::colonName(m_dir / name));
        // All the tracks name the same t.wav in the test folder, which is not written here. They
        // therefore count as missing, which the relocate tests rely on.
        for (int i = 0; i < tracks; ++i)
            list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", i).get()), -1, false,
                      false, true);
        return list;
    }
    // Declared first and so destroyed last: the folder outlasts the application and the panel that
    // have files in it. The dialogs' double likewise outlasts the panel that points to it.
    testsupport::TempDir m_dir;
    ListApp m_lists;
    DialogsDouble m_dialogs;
    BrowserForm m_panel{&m_lists};
};

// The title goes a long way here: from the list's file name to the proposal, from the answer to
// the HTML file's name, and from there to the URL. The question mark in the name makes the
// cleaning visible at each stop.
TEST_F(ListCommandsTest, PrintProposesACleanTitleAndOpensAFileURI)
{
    SmartPtr<ContentList> list = makeList("Fri day?.qrb", 3);
    QV::GP::FileName folder = browsertest::colonName(m_dir / "Playlists");
    EXPECT_TRUE(m_panel.doPrintListDialog(folder, list));
    // The extension is dropped and the question mark becomes a dash; the space is kept.
    EXPECT_EQ(m_dialogs.m_proposedName, "Fri day-");
    // Pinned, so that a column added to or lost from the printable ones shows up here.
    EXPECT_EQ(m_dialogs.m_columns, 23u);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Playlists" / "Fri day-.html"));
    ASSERT_EQ(m_lists.m_urls.size(), 1u);
    EXPECT_EQ(m_lists.m_urls[0], fileURI((m_dir / "Playlists" / "Fri day-.html").string()));
    // The line above compares with fileURI itself and would pass if that function stopped
    // encoding. This one looks for the encoded space directly.
    EXPECT_NE(m_lists.m_urls[0].find("Fri%20day-.html"), std::string::npos);

    // A title that names a path out of the folder writes nothing.
    for (const char* typed : {"../out", "a/b", ".."})
    {
        m_dialogs.m_typedName = typed;
        // The dialog is confirmed each time, so the refusal comes from the check of the typed
        // title and not from a cancel.
        EXPECT_FALSE(m_panel.doPrintListDialog(folder, list)) << typed;
    }
    // Where "../out" would have led from the playlists folder. The URL count below is still the
    // one from the first print, so none of the refused titles opened a page.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.html"));
    EXPECT_EQ(m_lists.m_urls.size(), 1u);
}

// The export dialog's name becomes the list's new file name, so a bad name must be caught before
// the list is touched.
TEST_F(ListCommandsTest, ExportRenamesTheListOnlyToAFileInTheTargetFolder)
{
    SmartPtr<ContentList> list = makeList("Set.qrb", 2);
    QV::GP::FileName folder = browsertest::colonName(m_dir / "Playlists");
    // From the playlists folder this leads back to the list's own file, a name that exists and
    // still has to be refused because it lies outside the target.
    m_dialogs.m_typedName = "../Set.qrb";
    EXPECT_FALSE(m_panel.doExportListDialog(folder, list));
    EXPECT_EQ(list->getFileName().getSystemPath(false), (m_dir / "Set.qrb").string());
    m_dialogs.m_typedName = "Exported.qrb";
    EXPECT_TRUE(m_panel.doExportListDialog(folder, list));
    // The proposal is the name the list had before this export, which also shows that the refused
    // attempt left it alone.
    EXPECT_EQ(m_dialogs.m_proposedName, "Set.qrb");
    EXPECT_EQ(list->getFileName().getName(), "Exported.qrb");
    // The job's title ends in dots and the dialog's does not, so the last call was the job: a
    // confirmed dialog was followed by the export.
    EXPECT_EQ(m_dialogs.m_calls.back(), "Exporting Tracks...");

    // Cancelled dialogs end the commands; a finished check shows its report.
    m_dialogs.m_calls.clear();
    m_dialogs.m_answer = false;
    // The calls were cleared above, so from here the list holds just what these three commands
    // open.
    EXPECT_FALSE(m_panel.doExportListDialog(folder, list));
    EXPECT_FALSE(m_panel.doCheckConsistencyDialog(list, true));
    m_dialogs.m_answer = true;
    EXPECT_TRUE(m_panel.doCheckConsistencyDialog(list, true));
    // Read as three commands: the cancelled export opened its dialog and no job, the cancelled
    // check ran its job and no report, and the finished check ran its job and then the report.
    EXPECT_EQ(m_dialogs.m_calls, (std::vector<std::string>{"Exporting Tracks", "Checking Consistency",
                                                           "Checking Consistency", "Consistency Check Report"}));
}

// The number of missing tracks decides what the user is asked for: a folder to search when there
// are several, the file itself when there is one.
TEST_F(ListCommandsTest, RelocatingAsksForTheFileOrTheFolderUnderTheJobsTitle)
{
    using Action = QV::UIA::FileDialog::eFileAction;
    std::filesystem::create_directories(m_dir / "new");
    // Several missing tracks: the folder to search, then the job, both "Relocate Files".
    m_lists.m_fileChoice = browsertest::colonName(m_dir / "new" / "");
    // Neither track's file exists, so both are missing. The choice set above ends in a slash,
    // which makes it the name of a folder.
    SmartPtr<ContentList> several = makeList("Several.qrb", 2);
    EXPECT_TRUE(m_panel.doRelocateDialog(several, false));
    // One missing track: the file itself.
    testsupport::writeFile(m_dir / "new" / "t.wav", "");
    m_lists.m_fileChoice = browsertest::colonName(m_dir / "new" / "t.wav");
    // A list of one missing track. The file chosen for it was just written, so the answer names
    // something that exists.
    SmartPtr<ContentList> one = makeList("One.qrb", 1);
    EXPECT_TRUE(m_panel.doRelocateDialog(one, false));
    using Asked = std::pair<Action, std::string>;
    // The two questions in order: the kind of dialog differs, the title is the same.
    EXPECT_EQ(m_lists.m_fileDialogs, (std::vector<Asked>{{QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, "Relocate Files"},
                                                         {QV::UIA::FileDialog::eFA_OPEN, "Relocate Files"}}));
    // One job for two commands: the single track is given its chosen file directly, without a
    // search job.
    EXPECT_EQ(m_dialogs.m_calls, (std::vector<std::string>{"Relocate Files"}));
}

// Playlists also name the collection's tracks, so relocating the collection has to load them all
// first. Two playlist files, one in a subfolder, are watched in the list manager's cache to see
// when they are read.
TEST_F(ListCommandsTest, RelocatingTheCollectionLoadsEveryPlaylistBeforeTheJob)
{
    std::filesystem::create_directories(m_dir / "new");
    std::filesystem::create_directories(m_dir / "Playlists" / "Sets");
    const std::filesystem::path files[] = {m_dir / "Playlists" / "A.qrb", m_dir / "Playlists" / "Sets" / "B.qrb"};
    for (const auto& file : files)
    {
        // Makes a real playlist file and forgets it again: the list is marked edited, stored, and
        // taken out of the manager. Afterwards the track is on disk and the list is not cached, so
        // a cached list later on means that a command has read the file.
        SmartPtr<ContentList> list = makeList(std::filesystem::relative(file, m_dir.path()).string(), 1);
        list->setDirty(eContentListDirtyStateEdited);
        ASSERT_TRUE(m_lists.m_listManager->storeContentList(browsertest::colonName(file), false));
        m_lists.m_listManager->removeContentList(list);
    }
    auto cachedPlaylists = [&]
    {
        // Counts how many of the two files are in the cache, from 0 for none to 2 for both.
        int cached = 0;
        for (const auto& file : files)
            cached += m_lists.m_listManager->isContentListCached(browsertest::colonName(file)) ? 1 : 0;
        return cached;
    };
    // Minus one means that the job has not run, which keeps "no job" apart from "a job that found
    // nothing cached".
    int cachedAtJob = -1;
    // Runs inside the relocate job, so the count shows what the command had loaded before the job
    // and not what was loaded by its end.
    m_dialogs.m_whenRelocating = [&] { cachedAtJob = cachedPlaylists(); };
    m_lists.m_fileChoice = browsertest::colonName(m_dir / "new" / "");

    // A playlist relocated: the other playlists stay unread.
    SmartPtr<ContentList> playlist = makeList("Set.qrb", 2);
    EXPECT_TRUE(m_panel.doRelocateDialog(playlist, false));
    // Zero and not minus one: the job ran, and no other playlist had been read for it.
    EXPECT_EQ(cachedAtJob, 0);
    // One missing track of the collection asks for its file alone: nothing else is read.
    testsupport::writeFile(m_dir / "new" / "t.wav", "");
    m_lists.m_fileChoice = browsertest::colonName(m_dir / "new" / "t.wav");
    SmartPtr<ContentList> one = makeList("One.qrb", 1);
    EXPECT_TRUE(m_panel.doRelocateDialog(one, true));
    // Asks the cache directly, because a single track starts no job and cachedAtJob still holds
    // the value of the relocation before.
    EXPECT_EQ(cachedPlaylists(), 0);
    // Puts the folder back to what it was for the first relocation, with no t.wav in it.
    std::filesystem::remove(m_dir / "new" / "t.wav");
    // The collection relocated: every playlist is loaded when the job starts.
    m_lists.m_fileChoice = browsertest::colonName(m_dir / "new" / "");
    SmartPtr<ContentList> collection = makeList("Collection.qrb", 2);
    EXPECT_TRUE(m_panel.doRelocateDialog(collection, true));
    // Both files, including the one in the subfolder, so the loading goes down into folders.
    EXPECT_EQ(cachedAtJob, 2);
    // Three commands and two jobs; the one for the single track is the one without.
    EXPECT_EQ(m_dialogs.m_calls, (std::vector<std::string>{"Relocate Files", "Relocate Files"}));
}

// Two parts: first all playlists are loaded from the folder and its subfolders, then a panel with
// a tree is asked to select the node of a given list. The second file's extension is in capitals,
// so the search for files has to ignore case.
TEST_F(ListCommandsTest, EveryPlaylistFileLoadsAndAListSelectsTheNodeThatShowsIt)
{
    std::filesystem::create_directories(m_dir / "Playlists" / "Sets");
    const std::filesystem::path files[] = {m_dir / "Playlists" / "A.qrb", m_dir / "Playlists" / "Sets" / "B.QRB"};
    for (const auto& file : files)
    {
        SmartPtr<ContentList> list = makeList(std::filesystem::relative(file, m_dir.path()).string(), 1);
        list->setDirty(eContentListDirtyStateEdited);
        ASSERT_TRUE(m_lists.m_listManager->storeContentList(browsertest::colonName(file), false));
        m_lists.m_listManager->removeContentList(list);
    }
    // Must not be taken for a playlist; the count of windows below would be 3 if it were.
    testsupport::writeFile(m_dir / "Playlists" / "notes.txt", "not a list");
    // Each file is read in its own "Loading" window; held in the cache, it is not read again.
    const int opened = m_opens.count;
    // Windows are counted from the number opened so far, so those opened earlier do not matter.
    EXPECT_TRUE(m_panel.loadAllUserLists());
    EXPECT_EQ(m_opens.count - opened, 2);
    for (const auto& file : files)
        EXPECT_TRUE(m_lists.m_listManager->isContentListCached(browsertest::colonName(file))) << file;
    EXPECT_TRUE(m_panel.loadAllUserLists());
    // The difference is still 2 after the second call: both lists were in the cache, so no window
    // opened.
    EXPECT_EQ(m_opens.count - opened, 2);
    // The two playlists, and the run's history (not read from the folder: it has no file yet).
    EXPECT_EQ(m_lists.m_listManager->getCachedContentLists().size(), 3u);

    // A panel built from the skin, with its tree.
    browsertest::registerEditorFormClasses();
    // The skin creates its controls by class, so the classes have to be registered before the form
    // is built from it.
    QV::KGL::SubFormControl::doRegister();
    QV::KGL::PanelSubFormControl::doRegister();
    QV::KGL::TreeControl::doRegister();
    SmartPtr<ContentCollection> none;
    // A collection made in memory, without a file. It is set before the panel is built and told
    // that the collection has loaded.
    m_lists.m_collection = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    BrowserForm panel{&m_lists};
    panel.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    // The order matters: the resources are set before the form is created, the sub forms are
    // finished after it, and the collection is announced last, when there is a tree to show it.
    ASSERT_TRUE(panel.create(BrowserFormBase::kPanelForm));
    panel.postInitSubForms();
    panel.reloadForm();
    panel.onCollectionLoaded(&m_lists);
    ASSERT_NE(panel.getTree(), nullptr);
    SmartPtr<ContentList> collection = m_lists.m_collection;
    EXPECT_TRUE(panel.selectContentList(collection));
    EXPECT_EQ(std::string(static_cast<const char*>(panel.getTree()->getSelectedPath())), "$COLLECTION");
    EXPECT_EQ(panel.getCurrContentList().get(), collection.get());
    // A list kept outside every known place selects nothing and leaves the selection.
    SmartPtr<ContentList> outside = makeList("Elsewhere.qrb", 1);
    // This list lies in the test folder itself, outside the playlists folder, so no node stands
    // for it. The answer is false, and the line below shows that the collection is still selected.
    EXPECT_FALSE(panel.selectContentList(outside));
    EXPECT_EQ(std::string(static_cast<const char*>(panel.getTree()->getSelectedPath())), "$COLLECTION");
    // This panel is local, and TearDown takes care of the fixture's panel alone.
    panel.deInit();
}

} // namespace
} // namespace Base::GUI::Browser

namespace Base::GUI::Browser
{
namespace
{

// The playlist commands on the panel the skin builds, with its tree over a real playlists folder;
// the user's answers are typed into the dialogs as they open.
class PlaylistCommandsTest : public dialogtest::DialogFixture
{
protected:
    // Builds a full panel over a real folder, then installs the answers. The file types, the
    // dialog texts, the control classes and the resources come before the form that needs them.
    void SetUp() override
    {
        DialogFixture::SetUp();
        DisqoraFileTypes::staticInit();
        std::filesystem::create_directories(m_dir / "Playlists" / "Sets");
        // The colon at the end marks a folder in this form of path; without it the last part would
        // read as a file name.
        m_lists.m_playlists = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "Playlists").string()) + ":");
        ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_REALLY_DELETE_LIST\"><p>Delete?</p></STRING>"
                                            "<STRING ID=\"IDS_ENTER_LIST_NAME\"><p>Name:</p></STRING>"));
        browsertest::registerEditorFormClasses();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_panel = std::make_unique<BrowserForm>(&m_lists);
        m_panel->setResourceManager(&m_resources);
        ASSERT_TRUE(m_panel->create(BrowserFormBase::kPanelForm));
        m_panel->postInitSubForms();
        m_panel->reloadForm();
        m_tree = m_panel->getTree();
        // Asserted here so that the tests can use the tree without checking it again.
        ASSERT_NE(m_tree, nullptr);
        // Each dialog that opens takes the next answer: a name typed and confirmed, or Return.
        m_timer = onEachDialog(
            [this](app::DisqoraDialogBase& top)
            {
                // A dialog for a name is answered from m_names; whatever else opens is taken for a
                // message box and gets the answer key.
                if (auto* entry = dynamic_cast<TextEntry::EnterStringDialog*>(&top))
                {
                    auto& edit = dynamic_cast<QV::KGL::TextEditControl&>(
                        *entry->getForm().getControl(TextEntry::EnterStringDialog::eTextEdit));
                    // Emptied first, or the typed name would be added to the one the dialog
                    // proposes.
                    edit.setText("");
                    const std::string name = m_names.empty() ? std::string() : m_names.front();
                    // The answer is taken off the list before the button is clicked: if the name
                    // is refused, the next dialog has to find the next answer at the front. With
                    // no names left the dialog is cancelled, so a name that is asked for again and
                    // again cannot keep a test going for ever.
                    if (!m_names.empty())
                        m_names.erase(m_names.begin());
                    if (name.empty())
                        click(*entry, entry->getForm(), TextEntry::EnterStringDialog::eCancelButton);
                    else
                    {
                        pushText(nativeId(*entry->getWindowBase()), name.c_str());
                        click(*entry, entry->getForm(), TextEntry::EnterStringDialog::eOkButton);
                    }
                }
                else
                {
                    // Counts message boxes only. Tests compare the count before and after a step
                    // to learn whether the user was asked or told something.
                    ++m_boxes;
                    key(top, m_answer);
                }
                return false;
            });
    }
    void TearDown() override
    {
        // The timer goes first, because its function uses the members of this fixture. The panel
        // goes before the resources it was built with, and the file types after both.
        plat::EventLoop::removeTimer(m_timer);
        m_panel.reset();
        m_resources.deInit();
        DisqoraFileTypes::staticDeinit();
        DialogFixture::TearDown();
    }
    static String path(std::initializer_list<const wchar_t*> parts)
    {
        // Joins the parts with character 7, the separator of tree paths: the parts $PLAYLIST, Sets
        // and Friday give one text with two separators, and a single part gives none.
        std::wstring text;
        for (const wchar_t* part : parts)
        {
            if (!text.empty())
                text += wchar_t(7);
            text += part;
        }
        return String(text.c_str());
    }
    bool writable(const std::filesystem::path& file)
    {
        // Looks at the owner's write bit instead of trying to open the file, since root may write
        // to a file whose bit is off.
        return (std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write) !=
               std::filesystem::perms::none;
    }

    testsupport::TempDir m_dir;
    ListApp m_lists;
    QV::KGL::ResourceManager m_resources;
    // Declared after the resources and the application, so it would go before them in any case;
    // TearDown resets it explicitly, while the file types are still set up.
    std::unique_ptr<BrowserForm> m_panel;
    // Owned by the panel and valid as long as m_panel is.
    BrowserStdTree* m_tree = nullptr;
    // Names to type, used up from the front, one for each dialog that asks. A test that expects a
    // name to be refused puts the bad one before the good one.
    std::vector<std::string> m_names;
    int m_boxes = 0;
    // The key that answers a message box: Return says Yes, Escape No.
    int m_answer = plat::scan::eReturn;
    int m_timer = 0;
};

// One playlist is followed through its whole life. Each step works on the selection the step
// before has left, so the order of the blocks cannot be changed.
TEST_F(PlaylistCommandsTest, APlaylistIsCreatedInTheSelectedFolderRenamedLockedAndDeletedOnDisk)
{
    const std::filesystem::path sets = m_dir / "Playlists" / "Sets";
    // Created in the selected folder; a name that is no file in it is asked again.
    m_tree->selectTreeNode(path({L"$USERLISTS", L"Sets"}), true, false, true);
    // The first name would lead out of the selected folder, into its parent. It is refused and the
    // dialog opens again, taking the second.
    m_names = {"../Out", "Friday"};
    m_panel->createPlaylist();
    // Both names were used, so the question was asked twice.
    EXPECT_TRUE(m_names.empty());
    ASSERT_TRUE(std::filesystem::exists(sets / "Friday.qrb"));
    // Where the refused name would have put its file, seen from Sets.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Playlists" / "Out.qrb"));
    // Exit code 0 from xmllint means that the stored file is well-formed XML.
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", (sets / "Friday.qrb").string()}).exitCode, 0);
    // Folders are found below $USERLISTS and the playlists in them below $PLAYLIST, with the same
    // folder names in between.
    ASSERT_NE(m_tree->getTreeNodeInfoFromPath(path({L"$PLAYLIST", L"Sets", L"Friday"}), false), nullptr);

    // Selected, it shows its list; renamed, it keeps its folder and stays selected.
    m_tree->selectTreeNode(path({L"$PLAYLIST", L"Sets", L"Friday"}), true, false, true);
    EXPECT_EQ(m_panel->getCurrCategory(), eBrowserCategoryPlaylist);
    ASSERT_TRUE(m_panel->getPageListList());
    m_names = {"Saturday"};
    m_panel->renamePlaylist();
    EXPECT_FALSE(std::filesystem::exists(sets / "Friday.qrb"));
    EXPECT_TRUE(std::filesystem::exists(sets / "Saturday.qrb"));
    // Only the last part of the path has changed: the folder part stays, and the selection has
    // moved to the new name.
    EXPECT_EQ(m_tree->getSelectedPath(), path({L"$PLAYLIST", L"Sets", L"Saturday"}));

    // Locked, the file is read-only and its node shows the lock; a locked list is not deleted.
    m_panel->toggleContentListLock();
    EXPECT_FALSE(writable(sets / "Saturday.qrb"));
    EXPECT_EQ(m_tree->getTreeNodeInfoFromPath(m_tree->getSelectedPath(), true)->m_iIconOpen, 24);
    // The file is still there after this, so the lock stops the command; it is unlocked below
    // before the real deletion.
    m_panel->deletePlaylist();
    EXPECT_TRUE(std::filesystem::exists(sets / "Saturday.qrb"));
    m_panel->toggleContentListLock();
    EXPECT_TRUE(writable(sets / "Saturday.qrb"));

    // Deleted after the question; the folder stays, and a folder's node deletes nothing.
    const int boxes = m_boxes;
    m_panel->deletePlaylist();
    EXPECT_EQ(m_boxes - boxes, 1);
    EXPECT_FALSE(std::filesystem::exists(sets / "Saturday.qrb"));
    // The selected node is gone with its file, so the selection falls back to the root of the
    // playlists and not to the folder it was in.
    EXPECT_EQ(m_tree->getSelectedPath(), path({L"$USERLISTS"}));
    m_tree->selectTreeNode(path({L"$USERLISTS", L"Sets"}), true, false, true);
    // The selection is now the folder Sets, which is empty on disk at this point and still must
    // not be removed.
    m_panel->deletePlaylist();
    EXPECT_TRUE(std::filesystem::is_directory(sets));
}

// Both drops hand over the same three tracks. The first goes through the tree to a folder node,
// the second through the favorites bar to a slot, and each asks for a name before it makes a file.
TEST_F(PlaylistCommandsTest, TracksDroppedOnAPlaylistFolderOrAnEmptyFavoriteGoToANewPlaylist)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> tracks = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    // Each track has a file name and a number of its own, so the three stay three different tracks
    // in the new list.
    for (int i = 0; i < 3; ++i)
        tracks->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / ("t" + std::to_string(i) + ".wav"), i).get()),
                    -1, false, false, true);
    tracks->selectAll();
    DisqoraDragDropFormat data(tracks, false, false, String(L"$SEARCH"));
    // Counts the entries in the stored file by their opening tags, moving one character past each
    // hit so that the same tag is not found twice. Reading the file, not the list in memory, shows
    // that the tracks were stored.
    auto entries = [](const std::filesystem::path& file)
    {
        const std::string text = testsupport::runCommand({"cat", file.string()}).output;
        size_t n = 0;
        for (size_t at = text.find("<ENTRY"); at != std::string::npos; at = text.find("<ENTRY", at + 1))
            ++n;
        return n;
    };

    // On a playlist folder: a new playlist, named by the user, holding the tracks.
    const String sets = path({L"$USERLISTS", L"Sets"});
    // Asked before the drop, as a drag over the tree would be: the request says whether the node
    // takes this format, and the drop then carries it out with the same data.
    QV::UIA::DragDropRequestEventData request;
    request.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
    request.m_pData = &data;
    EXPECT_TRUE(m_tree->onDropRequestTreeControl(sets, &request));
    QV::UIA::DragDropReceiveEventData drop;
    drop.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
    drop.m_pData = &data;
    m_names = {"Dropped"};
    EXPECT_TRUE(m_tree->onDropTreeControl(sets, &drop));
    // The new file is in the playlists folder itself, although the node under the pointer was
    // Sets.
    const std::filesystem::path dropped = m_dir / "Playlists" / "Dropped.qrb";
    ASSERT_TRUE(std::filesystem::exists(dropped));
    EXPECT_EQ(entries(dropped), 3u);

    // On an empty favorite: a new playlist that the favorite then names, selected in the tree.
    BrowserShortCutsForm* bar = m_panel->getShortCutsForm();
    ASSERT_NE(bar, nullptr);
    // The bar needs a size before its slots have places; the position asked for below depends on
    // it.
    bar->resize(QV::GP::Point(406, 40));
    QV::GP::Rect r;
    bar->getControlPosition(BrowserShortCutsForm::s_aLabelIDs[4], r);
    // The middle of the slot, set for the request and the drop alike, so that both meet the same
    // slot.
    request.m_iX = drop.m_iX = (r.left() + r.right()) / 2;
    request.m_iY = drop.m_iY = (r.top() + r.bottom()) / 2;
    EXPECT_TRUE(bar->requestDragDrop(&request));
    // An accepted request also marks the slot under the pointer.
    EXPECT_EQ(bar->getHighlightedSlot(), 4);
    m_names = {"Favorite"};
    EXPECT_TRUE(bar->receiveDragDrop(&drop));
    String slot;
    bar->getSlot(4, slot);
    // The slot was empty and now holds the path of the playlist the drop has made.
    EXPECT_EQ(slot, path({L"$PLAYLIST", L"Favorite"}));
    EXPECT_EQ(m_tree->getSelectedPath(), slot);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Playlists" / "Favorite.qrb"));
    ASSERT_TRUE(m_panel->getPageListList());
    // All three tracks, read from the list the panel now shows.
    EXPECT_EQ(m_panel->getPageListList()->getEntryCount(), 3);
}

// Back and forward work on two things: the edits of the shown list, which come first, and the
// nodes visited. The test walks the nodes alone, then puts an edit in between.
TEST_F(PlaylistCommandsTest, BackAndForwardUndoTheShownListsEditsFirstThenWalkTheNodesVisited)
{
    SmartPtr<ContentList> search = m_panel->getSearchList();
    const String nodes[] = {String(L"$SEARCH"), path({L"$USERLISTS"}), String(L"$HISTORY")};
    for (const String& node : nodes)
        m_tree->selectTreeNode(node, true, false, true);
    // The last node selected is the newest entry, so there is nothing ahead.
    EXPECT_FALSE(m_panel->canNavigate(true));
    // Two steps from $HISTORY: first to $USERLISTS, then to $SEARCH.
    m_panel->navigate(false);
    m_panel->navigate(false);
    EXPECT_EQ(m_tree->getSelectedPath(), nodes[0]);
    EXPECT_TRUE(m_panel->canNavigate(true));
    m_panel->navigate(true);
    EXPECT_EQ(m_tree->getSelectedPath(), nodes[1]);
    // A new node drops the entries ahead.
    m_tree->selectTreeNode(String(L"$CURRENTPLAYLIST"), true, false, true);
    EXPECT_FALSE(m_panel->canNavigate(true));
    // Taken with $CURRENTPLAYLIST as the newest entry. The test visits one more node after this,
    // which is where the plus one at the end comes from.
    const size_t entries = m_panel->getNavigationHistory().size();

    // An edit of the shown list is undone first, and redone, before any node changes.
    m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    search->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 1).get()), -1, false, false, true);
    // Tells the panel that the edit is finished; the step back that follows takes it as one edit.
    m_panel->onOperationCompleted();
    m_panel->navigate(false);
    // The added track is gone and the node is the same, so this step was an undo and not a move.
    EXPECT_EQ(search->getEntryCount(), 0);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$SEARCH"));
    EXPECT_TRUE(m_panel->canNavigate(true));
    m_panel->navigate(true);
    EXPECT_EQ(search->getEntryCount(), 1);
    // The edit has just been redone, so the first step undoes it again and the second one leaves
    // the node.
    m_panel->navigate(false);
    m_panel->navigate(false);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$CURRENTPLAYLIST"));
    // One more than before, for the visit to $SEARCH. Undoing, redoing and going back have added
    // no entries and removed none.
    EXPECT_EQ(m_panel->getNavigationHistory().size(), entries + 1);

    // The mappable back command does the same.
    Control* back = m_lists.m_controls.getControlByID(kCmdNavigationBack);
    // Setting the control is the press; the panel acts on it when the sinks are processed in the
    // next line. From $CURRENTPLAYLIST the node before is $USERLISTS.
    back->setValue(0, 1);
    m_lists.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    EXPECT_EQ(m_tree->getSelectedPath(), path({L"$USERLISTS"}));
}

// A changed collection folder that holds another collection: Yes loads that one; No keeps a
// dated backup of it before the current collection is copied over it.
TEST_F(PlaylistCommandsTest, ACollectionFolderChangeNeverReplacesAnotherCollectionWithoutABackup)
{
    const std::filesystem::path old = m_dir / "Old";
    const std::filesystem::path other = m_dir / "Other";
    std::filesystem::create_directories(old);
    std::filesystem::create_directories(other);
    // The current collection needs a real file in the old folder, so the list is made under that
    // name, given a track and stored before the panel hears of it.
    testsupport::writeFile(old / "collection.qrb", "");
    m_lists.m_collection = m_lists.m_listManager->createContentList(eContentListTypeSet, browsertest::colonName(old / "collection.qrb"));
    m_lists.m_collection->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "mine.wav", 1).get()), -1,
                              false, false, true);
    m_lists.m_collection->setDirty(EContentListDirtyState(1));
    ASSERT_TRUE(m_lists.m_listManager->storeContentList(m_lists.m_collection->getFileName(), false));
    m_panel->onCollectionLoaded(&m_lists);
    // Kept as a text so that the file can be compared byte for byte, first in its place and later
    // in the backup.
    const std::string theirs = "<?xml version=\"1.0\"?><DISQORA VERSION=\"9\"/>";
    testsupport::writeFile(other / "collection.qrb", theirs);

    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_RELOAD_COLLECTION\"><p>Load it?</p></STRING>"));
    // The settings are initialised before the first Settings object is made.
    Settings::initSettings();
    // Left empty: the folder entry set in the other object is the single difference between the
    // two.
    Settings before;
    Settings after;
    after.setEntry(String("Browser.Dir.Collection"),
                   Value(String((QV::GP::FileName::POSIX2HFSPath(other.string()) + ":").c_str())), true);
    // Both answers are tried with the same change, so the answer is what makes the difference.
    auto change = [&] { m_lists.changeSettings(before, after); };

    change();
    // Return says Yes: the reload was asked for once, and the other collection's file was not
    // touched.
    EXPECT_EQ(m_lists.m_reloads, 1);
    EXPECT_EQ(testsupport::runCommand({"cat", (other / "collection.qrb").string()}).output, theirs);

    m_answer = plat::scan::eEscape;
    change();
    // Still the one from the first answer, so No does not load anything.
    EXPECT_EQ(m_lists.m_reloads, 1);
    std::vector<std::filesystem::path> backups;
    // Iterating over a folder that does not exist throws, which would hide the clearer failure of
    // the count below.
    if (std::filesystem::exists(other / "backup"))
        for (const auto& item : std::filesystem::directory_iterator(other / "backup"))
            backups.push_back(item.path());
    // Exactly one, which also shows that the first answer made no backup.
    ASSERT_EQ(backups.size(), 1u);
    // The word "collection" is ten letters long. The rest of the name holds the date and is not
    // compared.
    EXPECT_EQ(backups[0].filename().string().substr(0, 10), "collection");
    EXPECT_EQ(backups[0].extension(), ".qrb");
    EXPECT_EQ(testsupport::runCommand({"cat", backups[0].string()}).output, theirs);
    // The current collection now lives there too; its old file stays.
    EXPECT_NE(testsupport::runCommand({"cat", (other / "collection.qrb").string()}).output.find("Track 1001"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(old / "collection.qrb"));
    // Released inside the test, before TearDown takes down the panel and the base fixture.
    m_lists.m_collection.reset();
}

// The back and forward buttons left of the search field: greyed out while there is nowhere to go,
// and a press sets the mappable command, which the panel's pass over the commands acts on.
TEST_F(PlaylistCommandsTest, TheBackAndForwardButtonsPressTheCommandsAndAreGreyedWithNowhereToGo)
{
    // The buttons are a form of their own inside the tree form: the tree holds a host control, and
    // the host holds the form. Each cast gives null if the skin puts something else there, which
    // the assertions catch.
    auto* host = dynamic_cast<QV::KGL::SubFormControl*>(m_tree->getControl(BrowserFormBase::kComponentB));
    ASSERT_NE(host, nullptr);
    auto* buttons = dynamic_cast<BrowserNavigation*>(host->getEmbeddedForm());
    ASSERT_NE(buttons, nullptr);
    QV::KGL::Control* back = buttons->getControl(BrowserNavigation::kBackButton);
    QV::KGL::Control* forward = buttons->getControl(BrowserNavigation::kForwardButton);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    Control* backCommand = m_lists.m_controls.getControlByID(kCmdNavigationBack);
    // A whole click in the middle of a button, followed by what the program does next: the pass
    // over the controls carries the command out, and the panel's update refreshes which buttons
    // are greyed.
    auto press = [&](QV::KGL::Control* button)
    {
        const QV::GP::Rect r = button->getRect();
        QV::UIA::MouseButtonEventData down;
        down.m_iX = (r.left() + r.right()) / 2;
        down.m_iY = (r.top() + r.bottom()) / 2;
        buttons->sendEvent(QV::UIA::kEventMouseButton, &down);
        // Copied from the press so that the release is at the same point; just the action differs.
        QV::UIA::MouseButtonEventData up = down;
        up.m_uAction = QV::UIA::kMouseRelease;
        buttons->sendEvent(QV::UIA::kEventMouseButton, &up);
        m_lists.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
        m_panel->update(false);
    };
    // Back first, forward second, so that one comparison checks both buttons.
    auto states = [&] { return std::pair{back->isEnabled(), forward->isEnabled()}; };

    m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    m_panel->update(false);
    EXPECT_EQ(states(), std::pair(false, false)) << "the first node visited";
    m_tree->selectTreeNode(String(L"$HISTORY"), true, false, true);
    m_panel->update(false);
    // The second node gives back somewhere to go, while nothing is ahead of it.
    EXPECT_EQ(states(), std::pair(true, false));

    // Back goes to the node before, once per press and release; forward returns.
    press(back);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$SEARCH"));
    // The command is at 0 again after the release and the pass, so the next press is a change once
    // more.
    EXPECT_EQ(backCommand->getValue(0), 0);
    EXPECT_EQ(states(), std::pair(false, true));
    // A greyed button takes no press.
    press(back);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$SEARCH"));
    press(forward);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$HISTORY"));
    EXPECT_EQ(states(), std::pair(true, false));

    // An edit of the first node's list opens back there: it undoes the edit first.
    press(back);
    // The press above went back to $SEARCH, the first node, where back would have nowhere to go
    // without this edit.
    m_panel->getSearchList()->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 1).get()),
                                  -1, false, false, true);
    m_panel->onOperationCompleted();
    m_panel->update(false);
    // Back is on because of the edit alone; forward is on because $HISTORY is still ahead.
    EXPECT_EQ(states(), std::pair(true, true));
    press(back);
    EXPECT_EQ(m_panel->getSearchList()->getEntryCount(), 0);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$SEARCH"));
    // With the edit undone the first node offers no way back again.
    EXPECT_EQ(states(), std::pair(false, true));
}

// A mix file made as the mix recorder makes one: deck A plays the track for a few seconds.
bool writeMixFile(const std::filesystem::path& file, const std::filesystem::path& track)
{
    // Builds a small recorder of its own, apart from the fixture's application, and leaves nothing
    // but the two files behind. Returns false if the store cannot start or the file cannot be
    // saved.
    ControlManager controls;
    // For each control its id, its number of channels and the range of its values. The ids are the
    // ones handed to the store and set below, so the lists have to agree.
    for (auto [id, channels, minimum, maximum] :
         {std::tuple{5u, 1u, 0, 255}, std::tuple{100u, 4u, 0, 1}, std::tuple{102u, 4u, 0, 255},
          std::tuple{128u, 4u, 0, 2}, std::tuple{1035u, 4u, -0x8000, 0x8000}, std::tuple{1024u, 4u, 0, 0x7FFFFFFF},
          std::tuple{1034u, 4u, 0, 0x7FFFFFFF}, std::tuple{1031u, 4u, 0, 0x7FFFFFFF}})
        controls.createControl(String(""), id, channels, 0, minimum, maximum, 0);
    mixfixture::MixApp app;
    // Set before the store is initialised with this application, so that the controls can be
    // reached through it.
    app.m_controls = &controls;
    recording::AudioControlAutomate store;
    if (!store.init(&app))
        return false;
    // The two flags follow from the id. The first is true for 5, 100 and 102 and false for 128 and
    // the ids from 1000 up; the second is true for 1024 alone.
    for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
        store.addControl(controls.getControlByID(id), id != 128u && id < 1000u, id == 1024u);
    // The file exists under the name the mix will refer to, with a plain text as its content.
    testsupport::writeFile(track, "audio");
    SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
    static_cast<ContentEntryTrack*>(entry.get())->setFileName(browsertest::colonName(track));
    // Recording is switched on before the deck gets its track, so that the track's arrival falls
    // within the recording.
    store.setRecord(true);
    store.setCurrentDeckEntry(0, entry);
    // Each round sets the same values on the first channel and records them. The guard marks just
    // the rest of the round as real-time code; it starts after the controls are set.
    for (int tick = 0; tick < 400; ++tick)
    {
        controls.getControlByID(100)->setValue(0, 1);
        controls.getControlByID(102)->setValue(0, 220);
        controls.getControlByID(128)->setValue(0, 1);
        controls.getControlByID(1035)->setValue(0, 2048);
        QV::RealTimeScope guard;
        store.recordAutomatedValues();
    }
    store.setRecord(false);
    // The result is kept in a variable because the store still has to be shut down before
    // returning.
    const bool saved = store.save(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(file.string())), false);
    store.deinit();
    return saved;
}

// A mix file below "Playlists / Mixes" shows the tracks its mix plays, read-only, and leaving it
// never writes the mix file; "Mix Recordings" shows the mix recorder's own list of the mix.
TEST_F(PlaylistCommandsTest, MixNodesShowTheTracksOfTheirMixes)
{
    const std::filesystem::path mix = m_dir / "Playlists" / "Friday.qrw";
    ASSERT_TRUE(writeMixFile(mix, m_dir / "played.wav"));
    // The file as the recorder made it, to be compared after the node has been shown and left.
    const std::string bytes = testsupport::readFile(mix);
    // The mix file came into the folder after SetUp had built the tree, so its parent is selected
    // before the mix's own node.
    m_tree->selectTreeNode(path({L"$USERLISTS"}), true, true, true);
    m_tree->selectTreeNode(path({L"$MIX", L"Friday"}), true, false, true);
    EXPECT_EQ(m_panel->getCurrCategory(), eBrowserCategoryMix);
    SmartPtr<ContentList> shown = m_panel->getPageListList();
    ASSERT_TRUE(shown);
    // One entry for the one track played, however many ticks were recorded.
    ASSERT_EQ(shown->getEntryCount(), 1);
    EXPECT_EQ(shown->getContentListType(), eContentListTypeProtocol) << "start, length and deck of each track";
    auto* played = dynamic_cast<ContentEntryTrack*>(shown->getEntry(0).get());
    ASSERT_NE(played, nullptr);
    EXPECT_NE(played->getFileName().getSystemPath(false).find("played.wav"), std::string::npos);
    // Asserted before the next line uses it to check that the shown list cannot be edited.
    ASSERT_NE(m_panel->getPageList()->getListControl(), nullptr);
    EXPECT_TRUE(m_panel->getPageList()->getListControl()->isReadOnly());
    const int boxes = m_boxes;
    m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    // Shown and left again: a store on leaving would have put a playlist in place of the recorded
    // mix.
    EXPECT_EQ(testsupport::readFile(mix), bytes);
    EXPECT_EQ(m_boxes, boxes) << "leaving a mix is no failed save";

    SmartPtr<ContentListHistory> recorded = m_lists.m_mixRecorder.getMixHistoryList();
    ASSERT_TRUE(recorded);
    recorded->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 1).get()), -1, false, false,
                  true);
    m_tree->selectTreeNode(String(L"$MIXRECORDER"), true, false, true);
    EXPECT_EQ(m_panel->getCurrCategory(), eBrowserCategoryMixRecorder);
    // The same object and not a copy, so a track the recorder adds to its list is in the list the
    // panel shows.
    EXPECT_EQ(m_panel->getPageListList().get(), static_cast<ContentList*>(recorded.get()));
    EXPECT_EQ(m_panel->getPageListList()->getEntryCount(), 1);
}

// Leaving a locked playlist after an edit drops the edit (its file stays as it was) and tells the
// user so.
TEST_F(PlaylistCommandsTest, LeavingALockedEditedPlaylistSaysTheEditsWereNotKept)
{
    // The text of the message; the box it opens is answered and counted by the fixture.
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_LOCKED_LIST_CHANGES_DROPPED\"><p>Not kept.</p></STRING>"));
    const std::filesystem::path file = m_dir / "Playlists" / "Friday.qrb";
    m_names = {"Friday"};
    SmartPtr<ContentList> created;
    ASSERT_TRUE(m_panel->createUserContentList(nullptr, created));
    m_tree->selectTreeNode(path({L"$PLAYLIST", L"Friday"}), true, false, true);
    // Locked after it was selected, so the lock applies to the list that is shown, as the
    // assertion below confirms.
    m_panel->toggleContentListLock();
    SmartPtr<ContentList> shown = m_panel->getPageListList();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isLocked());
    // Read after the lock was set, so the comparison at the end covers the edit alone.
    const std::string locked = testsupport::readFile(file);
    // Added directly to the list, past the panel, so there is an edit to lose although the list is
    // locked.
    shown->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 1).get()), -1, false, false,
               true);
    const int boxes = m_boxes;
    m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    EXPECT_EQ(m_boxes - boxes, 1);
    // The edit is gone from memory too: the list is empty again, as its file is.
    EXPECT_EQ(shown->getEntryCount(), 0);
    EXPECT_EQ(testsupport::readFile(file), locked);
}

// The new playlist's file reaches its name whole, renamed into place: the folder never holds an
// empty file of that name, not even between its creation and its first store.
TEST_F(PlaylistCommandsTest, ANewPlaylistsFileIsRenamedIntoPlaceWhole)
{
    const std::filesystem::path folder = m_dir / "Playlists";
    // Without blocking, a read of the empty queue fails at once and ends the loop below; otherwise
    // the test would wait there for an event that does not come.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set before the playlist is made, so no event is missed. A file made under its final name
    // would report a creation; one renamed to it reports a move.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    m_names = {"Friday"};
    SmartPtr<ContentList> created;
    const bool made = m_panel->createUserContentList(nullptr, created);
    std::vector<std::pair<uint32_t, std::string>> events;
    // The events are read in place through a pointer to their type, so the buffer needs that
    // type's alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;)
        for (char* at = buffer; at < buffer + got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The mask is cut down to the two kinds that were asked for, so it can be compared as
            // a whole. An event without a name has length 0, and its name must not be read.
            events.emplace_back(event->mask & (IN_CREATE | IN_MOVED_TO), event->len > 0 ? event->name : "");
            // An event is its fixed part plus the name with its padding, whose size is in len.
            // Stepping by the fixed part alone would land inside the name.
            at += sizeof(inotify_event) + event->len;
        }
    // Closed before the assertions, which leave the function when they fail.
    close(watch);
    ASSERT_TRUE(made);
    // Events of other names are dropped, since the file may be written under another name in the
    // same folder before it is renamed.
    const std::vector<std::pair<uint32_t, std::string>> named = [&]
    {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const auto& event : events)
            if (event.second == "Friday.qrb")
                out.push_back(event);
        return out;
    }();
    // A single event, and a move: the name appeared once, with its content already in it.
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].first, uint32_t(IN_MOVED_TO));
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", (folder / "Friday.qrb").string()}).exitCode, 0);
}

// A new playlist under the name of one that exists, answered Yes: the old file stays until the
// new one is renamed over it (never deleted first, so a store that fails keeps the old list).
TEST_F(PlaylistCommandsTest, ReplacingAPlaylistRenamesTheNewFileOverTheOld)
{
    const std::filesystem::path folder = m_dir / "Playlists";
    m_names = {"Friday"};
    SmartPtr<ContentList> first;
    ASSERT_TRUE(m_panel->createUserContentList(nullptr, first));
    ASSERT_TRUE(std::filesystem::exists(folder / "Friday.qrb"));
    // Opened after the first playlist was made, so its own arrival is not among the events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // A deletion or a move away would show the old file leaving its name. Renaming over an
    // existing file reports neither for that name, just the move to it.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    m_names = {"Friday"};
    // Return answers Yes to the question whether the existing playlist may be replaced.
    m_answer = plat::scan::eReturn;
    SmartPtr<ContentList> second;
    const bool made = m_panel->createUserContentList(nullptr, second);
    std::vector<uint32_t> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;)
        for (char* at = buffer; at < buffer + got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Keeps the events of the final name; the new file also leaves its earlier name, and
            // that event belongs to another name.
            if (event->len > 0 && std::string(event->name) == "Friday.qrb")
                events.push_back(event->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO));
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    ASSERT_TRUE(made);
    ASSERT_TRUE(second);
    // One move to the name and nothing before it, so there was no moment at which the folder had
    // no Friday.qrb.
    EXPECT_EQ(events, std::vector<uint32_t>{IN_MOVED_TO});
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", (folder / "Friday.qrb").string()}).exitCode, 0);
}

// "Audio Recordings" shows the track files of the recordings folder from the start, not those of
// its subfolders nor other files, and its list is never written; a recording deleted from it is
// deleted from the disk.
TEST_F(PlaylistCommandsTest, AudioRecordingsListTheRecordingsFolderFromTheStart)
{
    // The recordings have to be real audio files, which sox makes; without it the test is skipped
    // and does not fail.
    if (!testsupport::haveTool("sox"))
        GTEST_SKIP() << "needs sox";
    const std::filesystem::path recordings = m_dir / "Recordings";
    std::filesystem::create_directories(recordings / "Older");
    for (const std::filesystem::path& file :
         {recordings / "Recording_2026-12-16_9h05m07.wav", recordings / "Recording_2026-12-16_9h35m07.wav",
          recordings / "Older" / "Recording_2026-12-01_21h00m00.wav"})
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", file.string(), "synth", "0.2", "sine",
                                           "440"})
                      .exitCode,
                  0);
    testsupport::writeFile(recordings / "notes.txt", "cue sheet");
    std::filesystem::create_directories(m_dir / "Collection");
    m_lists.m_collectionDir = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "Collection").string()) + ":");
    // Both folders are set before the collection is announced, because that is when the recordings
    // list is filled from the disk.
    m_lists.m_recordings = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(recordings.string()) + ":");
    SmartPtr<ContentCollection> none;
    m_lists.m_collection = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);

    m_panel->onCollectionLoaded(&m_lists);
    m_tree->selectTreeNode(String(L"$RECORDER"), true, false, true);
    EXPECT_EQ(m_panel->getCurrCategory(), eBrowserCategoryRecorder);
    SmartPtr<ContentList> shown = m_panel->getPageListList();
    ASSERT_TRUE(shown);
    // The node shows the panel's recordings list itself, so the entries checked below are those of
    // the one list.
    EXPECT_EQ(shown.get(), m_panel->getRecordingsList().get());
    std::vector<std::string> names;
    for (int i = 0; i < shown->getEntryCount(); ++i)
        if (auto* track = dynamic_cast<ContentEntryTrack*>(shown->getEntry(i).get()))
            names.push_back(track->getFileName().getName());
    // A folder is read in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Recording_2026-12-16_9h05m07.wav", "Recording_2026-12-16_9h35m07.wav"}));
    // Carries out the stores that are waiting. Without it a missing file could just mean that the
    // store had not run yet.
    m_lists.m_listManager->flush();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Collection" / "Recording.qrb"));

    // A recording deleted from the list, after the question, goes from the disk; the others stay.
    ASSERT_TRUE(dialogtest::loadStrings(
        "<STRING ID=\"IDS_REALLY_DELETE_TRACK_FROM_RECORDINGS\"><p>Delete with files?</p></STRING>"));
    // The names were sorted and the list was not, so the entry of the first name has to be
    // searched for. Minus one stays if it is not found, and the assertion stops the test.
    int first = -1;
    for (int i = 0; i < shown->getEntryCount() && first < 0; ++i)
        if (static_cast<ContentEntryTrack*>(shown->getEntry(i).get())->getFileName().getName() == names[0])
            first = i;
    ASSERT_GE(first, 0);
    // Cleared first, so that the command sees this one track as the selection and the other file
    // is not at risk.
    shown->clearSelection();
    shown->setSelection(first, true);
    const int boxes = m_boxes;
    m_panel->deleteTracks();
    EXPECT_EQ(m_boxes - boxes, 1);
    EXPECT_EQ(shown->getEntryCount(), 1);
    // The file has gone with its entry. The other recording and the text file beside it stay.
    EXPECT_FALSE(std::filesystem::exists(recordings / names[0]));
    EXPECT_TRUE(std::filesystem::exists(recordings / names[1]));
    EXPECT_TRUE(std::filesystem::exists(recordings / "notes.txt"));
}

// The list page keeps the track list's settings: the layouts it reads come back when the
// application asks for its settings, and the store buttons and editing in cells follow theirs.
TEST_F(PlaylistCommandsTest, TheListPageReadsAndGivesBackTheTrackListsSettings)
{
    BrowserPageList* page = m_panel->getPageList();
    ASSERT_NE(page, nullptr);
    DisqoraListControl* list = page->getListControl();
    ASSERT_NE(list, nullptr);
    Settings::initSettings();
    Settings before;
    Settings after;
    // A count, then that many pairs of a column and its width: column 2 at 300, column 1 at -35
    // and column 3 at 120. The width below zero goes with a column that is switched off, as the
    // check on column 1 shows.
    after.setEntry(String("Browser.List.Normal"), Value("3 2 300 1 -35 3 120 "), true);
    after.setEntry(String("Browser.Trackstore.Hide"), Value(true), true);
    after.setEntry(String("Browser.List.AllowInplaceEdit"), Value(false), true);
    m_lists.changeSettings(before, after);
    EXPECT_FALSE(list->isColumnEnabled(1));
    // The setting says hide and the list says show, so true there is false here.
    EXPECT_FALSE(list->getShowTrackstoreIcons());
    EXPECT_FALSE(list->getAllowInplaceEdit());

    // The user widens Title; the settings the application stores carry it.
    list->setColumnWidth(list->getViewColumn(2), 340);
    Settings stored;
    m_lists.retrieveSettings(stored);
    Value layout;
    ASSERT_TRUE(stored.getEntry(String("Browser.List.Normal"), layout));
    const std::string text = static_cast<const char*>(layout.getString());
    // Searching backwards from position 0 finds the text only at the very start. The three known
    // columns come first in the order they were read, with the new width 340; what follows for the
    // other columns is not compared. The space at the end keeps 120 from matching a longer number.
    EXPECT_EQ(text.rfind("30 2 340 1 -35 3 120 ", 0), 0u) << text;
    // A layout that was not in the changed settings is given back as well.
    EXPECT_TRUE(stored.getEntry(String("Browser.List.History"), layout));
}

// "Edit/Delete Last Recorded Track" (the recorder panel's buttons) show the recordings with the
// last one selected, then open the track editor on it or hand it to the delete command, which
// asks first; with no recording they do nothing.
TEST_F(PlaylistCommandsTest, TheLastRecordingCommandsShowItForTheEditorOrTheDeleteCommand)
{
    // The two recordings below are made with sox.
    if (!testsupport::haveTool("sox"))
        GTEST_SKIP() << "needs sox";
    const std::filesystem::path recordings = m_dir / "Recordings";
    std::filesystem::create_directories(recordings);
    std::filesystem::create_directories(m_dir / "Collection");
    m_lists.m_collectionDir = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "Collection").string()) + ":");
    m_lists.m_recordings = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(recordings.string()) + ":");
    auto press = [&](unsigned id)
    {
        // Sets the command, lets the panel act on it in the pass over the controls, and updates
        // the panel as the main loop would.
        m_lists.m_controls.getControlByID(id)->setValue(0, 1);
        m_lists.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
        m_panel->update(false);
    };
    // The delete command's own control. Its value shows whether the recorder's command has handed
    // the recording on.
    Control* remove = m_lists.m_controls.getControlByID(kCmdListDelete);
    // Before the collection is loaded there is no recordings list: nothing happens.
    m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    press(kCmdDeleteLastRecorded);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$SEARCH"));
    EXPECT_EQ(remove->getValue(0), 0);

    // Made after the first press, so that press found neither a list nor a file. The name with the
    // later time counts as the last recording.
    for (const char* name : {"Recording_2026-12-16_9h05m07.wav", "Recording_2026-12-16_9h35m07.wav"})
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", (recordings / name).string(), "synth",
                                           "0.2", "sine", "440"})
                      .exitCode,
                  0);
    SmartPtr<ContentCollection> none;
    m_lists.m_collection = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    m_panel->onCollectionLoaded(&m_lists);
    const SmartPtr<ContentList> list = m_panel->getRecordingsList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->getEntryCount(), 2);
    // The wrong recording is selected on purpose; the command has to drop this selection, or the
    // delete command would take both.
    list->setSelection(0, true);
    // Another node is shown, so the move to the recordings seen below is the command's doing.
    m_tree->selectTreeNode(String(L"$COLLECTION"), true, false, true);
    press(kCmdDeleteLastRecorded);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$RECORDER"));
    EXPECT_FALSE(list->getSelection(0));
    EXPECT_TRUE(list->getSelection(1));
    // The delete command takes it in the next pass of the controls.
    EXPECT_EQ(remove->getValue(0), 1);
    m_lists.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    // The second pass has carried the command out and reset it.
    EXPECT_EQ(remove->getValue(0), 0);

    m_tree->selectTreeNode(String(L"$COLLECTION"), true, false, true);
    press(kCmdEditLastRecorded);
    EXPECT_EQ(m_tree->getSelectedPath(), String(L"$RECORDER"));
    // The edit command opens the editor directly, without passing the track on to another control.
    EXPECT_TRUE(m_panel->isTrackEditMode());
    EXPECT_TRUE(list->getSelection(1));
}

// A recording made while the program runs joins "Audio Recordings" once its file is whole: a file
// the recorder closes on its own thread (a split by size) is listed by the next update on the main
// thread, the last one after the stop, and the file being written is never in the list.
TEST_F(PlaylistCommandsTest, AFinishedRecordingJoinsAudioRecordingsInTheNextUpdate)
{
    // The lengths of the files are read with soxi at the end.
    if (!testsupport::haveTool("soxi"))
        GTEST_SKIP() << "needs soxi";
    const std::filesystem::path recordings = m_dir / "Recordings";
    std::filesystem::create_directories(recordings);
    std::filesystem::create_directories(m_dir / "Collection");
    m_lists.m_collectionDir =
        QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "Collection").string()) + ":");
    m_lists.m_recordings = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(recordings.string()) + ":");
    SmartPtr<ContentCollection> none;
    m_lists.m_collection =
        ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    m_panel->onCollectionLoaded(&m_lists);
    const SmartPtr<ContentList> list = m_panel->getRecordingsList();
    ASSERT_TRUE(list);
    // The recordings folder is empty when the collection loads, so whatever the list holds later
    // was recorded in this test.
    ASSERT_EQ(list->getEntryCount(), 0);
    // Reads the names anew at each call, in the order of the list.
    const auto listed = [&list]
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->getEntryCount(); ++i)
            names.push_back(
                static_cast<ContentEntryTrack*>(list->getEntry(i).get())->getFileName().getName());
        return names;
    };

    recording::AudioRecorder& recorder = m_lists.m_recorder;
    ASSERT_TRUE(recorder.init(44100));
    // Two blocks of frames at four bytes a frame, small enough for the recording below to go past
    // it.
    recorder.setSplitBytes(2 * recording::AudioRecorder::sc_blockFrames * 4);
    ASSERT_TRUE(recorder.start());
    // The audio thread fills the ring, the recorder thread writes it and splits the file by size.
    std::thread(
        [&recorder]
        {
            // One buffer of a constant level serves both channels; 32 blocks of 512 frames make
            // 16384 frames in all.
            std::vector<float> samples(512, 0.25f);
            for (int block = 0; block < 32; ++block)
            {
                AudioWave left, right;
                left.attach(samples.data(), 512, 44100);
                right.attach(samples.data(), 512, 44100);
                {
                    // Covers the call that the audio thread makes and ends before the storing,
                    // which writes files and is the recorder thread's work.
                    QV::RealTimeScope audioThread;
                    recorder.record(left, right);
                }
                recorder.processStoring();
            }
        })
        .join();
    // The names the application's double gives to split 0 and to the split after it.
    const std::string first = "Recording_2026-12-16_9h05m07.wav";
    const std::string second = "Recording_2026-12-16_9h05m07_00h30m00.wav";
    // The second file exists as soon as the recorder has split, which means that the first one is
    // closed.
    ASSERT_TRUE(std::filesystem::exists(recordings / second)) << "the recorder did not split";
    // The thread has been joined and the panel not updated yet, so the finished file is known but
    // must not be in the list.
    EXPECT_EQ(list->getEntryCount(), 0) << "the list changed off the main thread";
    m_panel->update(false);
    // The first file only: the second is still being written.
    EXPECT_EQ(listed(), std::vector<std::string>{first});
    // The collection gets each track when its file is opened, through the double's
    // createTrackEntry, while the recordings list waits for the end of the file.
    EXPECT_EQ(m_lists.m_collection->getEntryCount(), 2) << "both files are the collection's from their start";

    // Closes the second file, which the next update then lists.
    recorder.stop();
    m_panel->update(false);
    EXPECT_EQ(listed(), (std::vector<std::string>{first, second}));
    for (int i = 0; i < list->getEntryCount(); ++i)
    {
        auto* track = static_cast<ContentEntryTrack*>(list->getEntry(i).get());
        EXPECT_FALSE(recorder.isRecordingFile(track->getFileName()));
        // Whole files: the header's length was patched when each closed.
        const auto samples =
            testsupport::runCommand({"soxi", "-s", track->getFileName().getSystemPath(false)});
        EXPECT_EQ(samples.exitCode, 0);
        // soxi prints the number of samples in the file. A text that is no number gives 0 and
        // fails here like an empty file.
        EXPECT_GT(std::atoi(samples.output.c_str()), 0) << track->getFileName().getName();
    }
    // Listed once, however often the panel updates.
    m_panel->update(true);
    EXPECT_EQ(list->getEntryCount(), 2);
}

// Leaving an edited playlist stores it on the list manager's thread; when that store fails (its
// folder became read-only, or is no folder any more), the panel's message line says so once the
// store has ended, and the file on disk stays as it was.
TEST_F(PlaylistCommandsTest, AQueuedStoreOfALeftPlaylistThatFailsIsShown)
{
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_CANNOT_SAVE_LIST\"><p>Not saved.</p></STRING>"));
    const std::filesystem::path folder = m_dir / "Playlists";
    const std::filesystem::path aside = m_dir / "Aside";
    using std::filesystem::perm_options;
    using std::filesystem::perms;
    // One way for a store to fail: how to bring it about, how to undo it, and where the playlist's
    // old file is to be found afterwards.
    struct Failure
    {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
        std::filesystem::path file;
    };
    // The second case moves the whole folder aside and puts a file under its name. Its undo
    // removes that file but does not bring the folder back, so this case has to be the last one.
    const Failure failures[] = {
        {"read-only folder", [&] { std::filesystem::permissions(folder, perms::owner_write, perm_options::remove); },
         [&] { std::filesystem::permissions(folder, perms::owner_write, perm_options::add); }, folder / "Friday.qrb"},
        {"folder replaced by a file",
         [&]
         {
             std::filesystem::rename(folder, aside);
             testsupport::writeFile(folder, "");
         },
         [&] { std::filesystem::remove(folder); }, aside / "Friday.qrb"},
    };
    for (const Failure& failure : failures)
    {
        SCOPED_TRACE(failure.name);
        // Root writes into a read-only folder.
        if (geteuid() == 0 && failure.file.parent_path() == folder)
            continue;
        m_names = {"Friday"};
        SmartPtr<ContentList> created;
        ASSERT_TRUE(m_panel->createUserContentList(nullptr, created));
        m_tree->selectTreeNode(path({L"$PLAYLIST", L"Friday"}), true, false, true);
        SmartPtr<ContentList> shown = m_panel->getPageListList();
        ASSERT_TRUE(shown);
        // The content before the edit, which has to be on disk unchanged after the failed store.
        const std::string before = testsupport::readFile(folder / "Friday.qrb");
        shown->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 1).get()), -1, false,
                   false, true);
        // After the edit and before the list is left: the playlist could still be created, and the
        // store that follows meets the broken folder.
        failure.make();
        const int boxes = m_boxes;
        // Leaving the node queues the store and returns; nothing has been written yet.
        m_tree->selectTreeNode(String(L"$SEARCH"), true, false, true);
        // Queued: nothing is known yet.
        m_panel->update(true);
        QV::KGL::LabelControl* label = m_panel->getMessageLabel();
        ASSERT_NE(label, nullptr);
        // The update above has run with the store still waiting, so a message at this point would
        // be a guess.
        EXPECT_EQ(label->getText().find("Not saved."), std::string::npos);
        // The list manager's thread carries the store out.
        std::thread([&] { m_lists.m_listManager->flush(); }).join();
        // The failure happened on the other thread; this update on the main thread puts it into
        // the label.
        m_panel->update(true);
        // Undone before the checks, so that a failing one does not leave a folder behind that
        // cannot be written to.
        failure.undo();
        EXPECT_TRUE(label->isVisible());
        // The list's name without its extension, then the text loaded at the start.
        EXPECT_EQ(label->getText(), "Friday: Not saved.");
        EXPECT_EQ(testsupport::readFile(failure.file), before);
        // The failure is told in the message line alone; no box has opened for it.
        EXPECT_EQ(m_boxes, boxes);
        // The list and its file are removed and the label is emptied, so the next case can create
        // Friday again and starts without an old message.
        m_lists.m_listManager->removeContentList(shown);
        std::filesystem::remove(failure.file);
        label->setText("");
    }
}

// A favorite that names a playlist has the background thread read the playlist once the
// collection has loaded, the progress strip showing "Caching" and the file's name meanwhile;
// a favorite of another kind loads nothing.
TEST_F(PlaylistCommandsTest, AFavoritePlaylistIsCachedInTheBackgroundWithItsProgressShown)
{
    testsupport::writeFile(m_dir / "Playlists" / "Friday.qrb", "");
    const QV::GP::FileName file = browsertest::colonName(m_dir / "Playlists" / "Friday.qrb");
    {
        // The braces release this list before the panel is told of the collection. Together with
        // its removal from the manager this leaves the playlist on disk only.
        SmartPtr<ContentList> list = m_lists.m_listManager->createContentList(eContentListTypeList, file);
        ASSERT_TRUE(list);
        list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", 0).get()), -1, false,
                  false, true);
        list->setDirty(eContentListDirtyStateEdited);
        ASSERT_TRUE(m_lists.m_listManager->storeContentList(file, false));
        m_lists.m_listManager->removeContentList(list);
    }
    std::filesystem::create_directories(m_dir / "Collection");
    m_lists.m_collectionDir = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir / "Collection").string()) + ":");
    SmartPtr<ContentCollection> none;
    m_lists.m_collection = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    BrowserShortCutsForm* bar = m_panel->getShortCutsForm();
    ASSERT_NE(bar, nullptr);
    // A favorite of each kind: the collection's node, which has no playlist file to read, and the
    // playlist stored above.
    bar->setSlot(0, String(L"$COLLECTION"));
    bar->setSlot(1, path({L"$PLAYLIST", L"Friday"}));

    m_panel->onCollectionLoaded(&m_lists);
    // Loading the collection has just queued the work. If the file were read here, on the main
    // thread, it would already be in the cache.
    EXPECT_FALSE(m_lists.m_listManager->isContentListCached(file)) << "read by the background thread";
    // Does the background thread's work on this thread, so the test needs no waiting and the order
    // is fixed.
    m_lists.m_listManager->workerFunc();
    EXPECT_TRUE(m_lists.m_listManager->isContentListCached(file));
    const std::vector<std::string> labels = m_lists.m_progress.labels();
    ASSERT_FALSE(labels.empty());
    // Every label is either the one for this playlist or the empty one, so the other favorite has
    // shown nothing.
    for (const std::string& label : labels)
        EXPECT_TRUE(label == "Caching Friday.qrb..." || label.empty()) << label;
    EXPECT_EQ(labels.front(), "Caching Friday.qrb...");
    EXPECT_EQ(labels.back(), "") << "the strip is idle again once the file is read";

    // Held in the cache, the playlist is neither read nor shown again.
    m_panel->getShortCutsForm()->cacheShortcuts();
    m_lists.m_listManager->workerFunc();
    // The same labels as before: the second request found the list in the cache and had nothing to
    // show.
    EXPECT_EQ(m_lists.m_progress.labels(), labels);
}

} // namespace
} // namespace Base::GUI::Browser
