// The iTunes import on the toolkit's headless driver with a library written by Python's plistlib:
// the rows and the select buttons, and the picked playlists written into the "iTunes" playlist
// folder under safe, distinct names with only the tracks that have a file; a second import
// refills the same files; a library without playlists offers "All Tracks"; no library opens
// nothing.
#include "Base/GUI/Dialogs/CollectionJobs.h"
#include "Base/GUI/Dialogs/ImportITunesDialog.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "foundation/Value.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Dialogs::ImportITunesDialog;
namespace fs = std::filesystem;

// Stands in for the application that the import is given. The import reaches the file types, the
// collection and the settings through these three getters, so a test steers it by filling
// m_settings and reads the outcome from m_collection.
class ITunesApp : public browsertest::CollectionApp
{
public:
    ITunesApp()
    {
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
    }
    // Looked up at each call and not kept at construction, because the fixture builds this object
    // as a member, before SetUp has run DisqoraFileTypes::staticInit.
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    Settings* getSettings() override { return &m_settings; }

    Settings m_settings;
    SmartPtr<ContentList> m_collection;
};

// Lays out three folders under one temporary folder: Music with two real sound files, Playlists as
// the target, and iTunes for the library. A test calls writeLibrary, then import, and then reads
// the result from disk with written and titles.
class ImportITunesDialogTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Settings::initSettings();
        DisqoraFileTypes::staticInit();
        // A skip leaves SetUp here and the test body does not run, but TearDown still does. The
        // file types are therefore set up before this check, so that staticDeinit has its
        // counterpart on the skipped path too.
        if (!testsupport::haveTool("python3") || !testsupport::haveTool("sox"))
            GTEST_SKIP() << "needs python3 and sox";
        music = m_dir.path() / "Music";
        fs::create_directories(music);
        // Both files hold the same short tone. The checks tell the tracks apart by the titles in
        // the library, never by sound.
        for (const char* name : {"a.wav", "b.wav"})
            ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "1", (music / name).string(), "synth",
                                               "0.05", "sine", "440"})
                          .exitCode,
                      0);
        setFolder("Browser.Dir.Playlists", m_dir.path() / "Playlists");
        fs::create_directories(m_dir.path() / "Playlists");
        // The library lies above the music folder the setting names.
        setFolder("Browser.Dir.ITunesMusic", m_dir.path() / "iTunes" / "iTunes Music");
        // Only the parent is made. "iTunes Music" itself does not exist in these tests, so the
        // library has to be found from the path in the setting alone.
        fs::create_directories(m_dir.path() / "iTunes");
    }
    void TearDown() override
    {
        // Left to the destructor, the collection would be released only after TearDown, when the
        // file types are already shut down.
        itunes.m_collection.reset();
        DisqoraFileTypes::staticDeinit();
        DialogFixture::TearDown();
    }
    // Stores a folder in the colon-separated form, with a closing colon that marks it as a folder:
    // a converted path ending in "Playlists" is stored ending in "Playlists:". The key must be in
    // place before runImportITunes is called.
    void setFolder(const char* key, const fs::path& folder)
    {
        itunes.m_settings.setEntry(String(key),
                                   Value(String((QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":").c_str())), true);
    }
    // Writes the library with the playlists, a Python list of (name, smart, track ids).
    void writeLibrary(const std::string& playlists)
    {
        // The argument is pasted in as Python source between two raw strings, so it needs Python's
        // True and False, and its escapes are resolved by Python. Track 3 has no Location, which
        // makes it the track without a file. A smart playlist differs from a normal one only by
        // its 'Smart Info' key.
        const std::string script = R"(
import plistlib, sys
from urllib.parse import quote
music = sys.argv[2]
url = lambda p: 'file://localhost' + quote(p)
lists = )" + playlists + R"(
lib = {'Major Version': 1, 'Minor Version': 1, 'Application Version': '4.6',
  'Tracks': {
    '1': {'Track ID': 1, 'Name': 'Alpha', 'Artist': 'Nova', 'Location': url(music + '/a.wav')},
    '2': {'Track ID': 2, 'Name': 'Beta', 'Artist': 'Axis', 'Location': url(music + '/b.wav')},
    '3': {'Track ID': 3, 'Name': 'Streamed', 'Artist': 'Far'}},
  'Playlists': [dict({'Name': n}, **({'Smart Info': b'\x00\x01'} if smart else {}),
                     **{'Playlist Items': [{'Track ID': i} for i in ids]}) for (n, smart, ids) in lists]}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(lib, f, sort_keys=False)
)";
        // With -c, Python puts "-c" into sys.argv[0], so the library path is sys.argv[1] and the
        // music folder is sys.argv[2].
        const auto made = testsupport::runCommand(
            {"python3", "-c", script, (m_dir.path() / "iTunes" / "iTunes Music Library.xml").string(), music.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    // The cast is to a reference, so a control of another type throws instead of giving null. The
    // reference is good only while the dialog exists.
    static QV::KGL::ListControl& rows(ImportITunesDialog& dialog)
    {
        return dynamic_cast<QV::KGL::ListControl&>(*dialog.getForm().getControl(ImportITunesDialog::ePlaylistList));
    }
    // Gives one character per row in row order: five rows with only the second selected give
    // "-x---".
    static std::string selected(ImportITunesDialog& dialog)
    {
        std::string marks;
        for (int row = 0; row < rows(dialog).getNumEntries(); ++row)
            marks += rows(dialog).getEntry(row)->m_bSelected ? 'x' : '-';
        return marks;
    }
    // Runs the import; clicks the buttons in turn, then OK, keeping the selection after each.
    bool import(const std::vector<uint32_t>& buttons, std::vector<std::string>* table = nullptr,
                std::vector<std::string>* marks = nullptr)
    {
        // The callback has to be installed before runImportITunes, because the dialog it works on
        // exists only during that call. It captures the arguments by reference, which holds as
        // long as the timer is removed before this function returns.
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& top)
            {
                auto& dialog = dynamic_cast<ImportITunesDialog&>(top);
                // Read before the first click, so the table shows the dialog as it opened. The
                // columns are joined with bars, for example "Warm Up|3|Normal"; without a table
                // the loop does not start.
                for (int row = 0; table != nullptr && row < rows(dialog).getNumEntries(); ++row)
                {
                    const auto* entry = rows(dialog).getEntry(row);
                    table->push_back(entry->m_texts[0] + "|" + entry->m_texts[1] + "|" + entry->m_texts[2]);
                }
                for (uint32_t button : buttons)
                {
                    click(top, dialog.getForm(), button);
                    // The condition is never true, so the event loop runs for the whole span and
                    // the click is dealt with before the marks are read.
                    pumpUntil([] { return false; }, 60);
                    if (marks != nullptr)
                        marks->push_back(selected(dialog));
                }
                click(top, dialog.getForm(), ImportITunesDialog::eOkButton);
                return true;
            });
        const bool done = Base::GUI::Dialogs::runImportITunes(&itunes, String("Import iTunes"));
        // A callback left behind would refer to the locals of this call and would also act on the
        // dialog of the next import.
        plat::EventLoop::removeTimer(timer);
        return done;
    }
    fs::path playlistsFolder() const { return m_dir.path() / "Playlists" / "iTunes"; }
    // Gives an empty list when the import never made the folder. The names are sorted because a
    // directory is walked in no fixed order; in byte order "Warm Up (2).qrb" comes before "Warm
    // Up.qrb", since a space sorts before a dot.
    std::vector<std::string> written() const
    {
        std::vector<std::string> names;
        if (fs::exists(playlistsFolder()))
            for (const auto& entry : fs::directory_iterator(playlistsFolder()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads a written playlist back through the list manager. A list that does not load gives no
    // titles, and the unchecked cast means the file may hold nothing but tracks.
    std::vector<std::string> titles(const std::string& file)
    {
        std::vector<std::string> out;
        SmartPtr<ContentList> list =
            itunes.m_listManager->getContentList(browsertest::colonName(playlistsFolder() / file), 0x31, 0);
        for (int i = 0; list && i < list->getEntryCount(); ++i)
            out.push_back(static_cast<const char*>(static_cast<ContentEntryTrack*>(list->getEntry(i).get())->getTitle()));
        return out;
    }

    // Declared before the app and so destroyed after it, which keeps the folders in place for as
    // long as the app's settings point to them.
    testsupport::TempDir m_dir;
    fs::path music;
    ITunesApp itunes;
};

} // namespace

TEST_F(ImportITunesDialogTest, PickedPlaylistsBecomeSafeDistinctFilesWithTheTracksThatHaveAFile)
{
    // Each playlist brings one case: a track without a file, a smart list with a slash in its
    // name, a repeated name, a name that is a folder reference, and a control character. The
    // doubled backslash reaches Python as \t and becomes a real tab.
    writeLibrary("[('Warm Up', False, [1, 2, 3]), ('Best/Of', True, [2]), ('Warm Up', False, [2]), "
                 "('..', False, [1]), ('Tab\\tName', False, [1])]");
    std::vector<std::string> table, marks;
    // Each button replaces the selection and does not add to it: the last click takes the mark off
    // "Best/Of" again. OK therefore imports the four normal lists only.
    ASSERT_TRUE(import({ImportITunesDialog::eSelectSmartButton, ImportITunesDialog::eSelectAllButton,
                        ImportITunesDialog::eSelectNormalButton},
                       &table, &marks));
    EXPECT_EQ(table, (std::vector<std::string>{"Warm Up|3|Normal", "Best/Of|1|Smart", "Warm Up|1|Normal",
                                               "..|1|Normal", "Tab\tName|1|Normal"}));
    EXPECT_EQ(marks, (std::vector<std::string>{"-x---", "xxxxx", "x-xxx"}));
    // "Best/Of" was not picked and has no file. The tab became an underscore, the second "Warm Up"
    // got a number, and "..", of which no usable name is left, became "Playlist".
    EXPECT_EQ(written(),
              (std::vector<std::string>{"Playlist.qrb", "Tab_Name.qrb", "Warm Up (2).qrb", "Warm Up.qrb"}));
    EXPECT_EQ(titles("Warm Up.qrb"), (std::vector<std::string>{"Alpha", "Beta"})) << "the streamed track has no file";
    EXPECT_EQ(titles("Warm Up (2).qrb"), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(titles("Playlist.qrb"), (std::vector<std::string>{"Alpha"}));
    if (testsupport::haveTool("xmllint"))
        EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", (playlistsFolder() / "Warm Up.qrb").string()}).exitCode,
                  0);
    // The picked lists name Alpha three times and Beta twice, yet each enters the collection once.
    // The streamed track does not enter it.
    EXPECT_EQ(itunes.m_collection->getEntryCount(), 2);
    // Names are compared without regard to case but keep their spelling. "SET" collides with "Set"
    // and becomes "SET (2)"; the list really called "Set (2)" then collides with that and gets a
    // second number.
    EXPECT_EQ(ImportITunesDialog::playlistFileNames({ITUNES::tPlaylist(String("Set")), ITUNES::tPlaylist(String("SET")),
                                                     ITUNES::tPlaylist(String("Set (2)"))}),
              (std::vector<std::string>{"Set.qrb", "SET (2).qrb", "Set (2) (2).qrb"}));

    // The same playlist again: its file is refilled, not appended to.
    ASSERT_TRUE(import({ImportITunesDialog::eSelectNormalButton}));
    // The manager has already been asked for this file before the second import. The reset lies
    // between, so that the titles are not taken from that earlier list.
    itunes.m_listManager->reset();
    EXPECT_EQ(titles("Warm Up.qrb"), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(itunes.m_collection->getEntryCount(), 2);
}

TEST_F(ImportITunesDialogTest, ALibraryWithoutPlaylistsOffersAllTracks)
{
    // No playlists, but the three tracks are still in the library.
    writeLibrary("[]");
    std::vector<std::string> table, marks;
    ASSERT_TRUE(import({ImportITunesDialog::eSelectSmartButton, ImportITunesDialog::eSelectNormalButton}, &table,
                       &marks));
    // The row counts all three tracks, the streamed one included, while the file written from it
    // holds the two that have a file. The row counts as normal, so the smart button leaves it
    // unmarked.
    EXPECT_EQ(table, (std::vector<std::string>{"All Tracks|3|Normal"}));
    EXPECT_EQ(marks, (std::vector<std::string>{"-", "x"}));
    EXPECT_EQ(written(), (std::vector<std::string>{"All Tracks.qrb"}));
    EXPECT_EQ(titles("All Tracks.qrb").size(), 2u);
}

TEST_F(ImportITunesDialogTest, WithoutALibraryNothingOpens)
{
    // SetUp made the folders but no library file was written. The call is made directly, without
    // the clicking callback, since no dialog is expected to need it.
    EXPECT_FALSE(Base::GUI::Dialogs::runImportITunes(&itunes, String("Import iTunes")));
    EXPECT_EQ(m_opens.count, 0);
    EXPECT_TRUE(written().empty());
}
