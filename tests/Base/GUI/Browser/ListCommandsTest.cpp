// The browser's list and collection commands without a window of their own: the names users give
// list files, the question before tracks go, and the export, print and check commands against a
// double of their dialogs.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/CollectionDialogs.h"
#include "Base/GUI/Browser/ListFileNames.h"
#include "collection/ContentListManager.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "tests/Base/GUI/Browser/TrackEditFixture.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{
namespace
{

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
        EXPECT_EQ(name.has_value(), expected != nullptr) << typed;
        if (name && expected)
            EXPECT_EQ(*name, expected) << typed;
    }
    EXPECT_EQ(printTitle("A/B C?"), "A-B C-");
    EXPECT_EQ(printTitle("x*y\\z:w"), "x-y-z.w");
}

TEST(ListFileNames, FileURIsArePercentEncoded)
{
    EXPECT_EQ(fileURI("/home/dj/My Lists/A-B C-.html"), "file:///home/dj/My%20Lists/A-B%20C-.html");
    EXPECT_EQ(fileURI("/tmp/a#b?c%d:e.html"), "file:///tmp/a%23b%3Fc%25d%3Ae.html");
    EXPECT_EQ(fileURI("/tmp/Caf\xC3\xA9;$(x).html"), "file:///tmp/Caf%C3%A9%3B%24%28x%29.html");
    for (const char* path : {"/home/dj/My Lists/A-B C-.html", "/tmp/a#b?c%d:e.html", "/tmp/Caf\xC3\xA9;$(x).html"})
        EXPECT_EQ(pathFromFileURI(fileURI(path)).value_or(""), path);
    for (const char* refused : {"http://x/a.html", "file://host/a.html", "file://", "file:///a%2", "file:///a%00b"})
        EXPECT_FALSE(pathFromFileURI(refused).has_value()) << refused;
}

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
    for (const auto& [category, question] : cases)
        EXPECT_STREQ(BrowserFormBase::deleteTracksQuestion(category), question) << int(category);
}

TEST(RenamedTreePath, CutsBeforeTheLastOldNameOnly)
{
    const String path((std::wstring(L"$PLAYLIST") + wchar_t(7) + L"A" + wchar_t(7) + L"A").c_str());
    const String renamed = BrowserFormBase::renamedTreePath(path, "a", "B");
    EXPECT_EQ(std::wstring(renamed.getBuffer()), std::wstring(L"$PLAYLIST") + wchar_t(7) + L"A" + wchar_t(7) + L"B");
    EXPECT_EQ(std::wstring(BrowserFormBase::renamedTreePath(path, "Z", "B").getBuffer()), std::wstring(path.getBuffer()));
}

class ListApp : public browsertest::CollectionApp
{
public:
    ListApp() { createBrowserControls(&m_controls); }
    ControlManager* getControlManager() override { return &m_controls; }
    QV::GP::FileName getPlaylistDir() override { return m_playlists; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    bool openURL(const String& url) override
    {
        m_urls.push_back(static_cast<const char*>(url));
        return true;
    }

    ControlManager m_controls;
    QV::GP::FileName m_playlists;
    SmartPtr<ContentList> m_collection;
    std::vector<std::string> m_urls;
};

class DialogsDouble : public CollectionDialogs
{
public:
    bool runExportDialog(const String& title, ExportChoice& choice) override
    {
        m_calls.push_back(static_cast<const char*>(title));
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
        m_columns = choice.columns.size();
        if (!m_typedName.empty())
            choice.title = m_typedName;
        return m_answer;
    }
    bool runCheckFilesJob(const String& title, SmartPtr<ContentList>&, SmartPtr<ContentList>&,
                          SmartPtr<ContentList>&) override
    {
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
        m_calls.push_back(static_cast<const char*>(title));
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
    std::vector<std::string> m_calls;
};

class ListCommandsTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        std::filesystem::create_directories(m_dir / "Playlists");
        m_lists.m_playlists = browsertest::colonName(m_dir / "Playlists");
        m_panel.create(BrowserFormBase::kPanelForm);
        m_panel.setCollectionDialogs(&m_dialogs);
    }
    void TearDown() override
    {
        m_panel.deInit();
        m_lists.m_collection.reset();
        DialogFixture::TearDown();
    }
    SmartPtr<ContentList> makeList(const std::string& name, int tracks)
    {
        testsupport::writeFile(m_dir / name, "");
        SmartPtr<ContentList> list =
            m_lists.m_listManager->createContentList(eContentListTypeList, browsertest::colonName(m_dir / name));
        for (int i = 0; i < tracks; ++i)
            list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_lists, m_dir / "t.wav", i).get()), -1, false,
                      false, true);
        return list;
    }
    testsupport::TempDir m_dir;
    ListApp m_lists;
    DialogsDouble m_dialogs;
    BrowserForm m_panel{&m_lists};
};

TEST_F(ListCommandsTest, PrintProposesACleanTitleAndOpensAFileURI)
{
    SmartPtr<ContentList> list = makeList("Fri day?.qrb", 3);
    QV::GP::FileName folder = browsertest::colonName(m_dir / "Playlists");
    EXPECT_TRUE(m_panel.doPrintListDialog(folder, list));
    EXPECT_EQ(m_dialogs.m_proposedName, "Fri day-");
    EXPECT_EQ(m_dialogs.m_columns, 23u);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Playlists" / "Fri day-.html"));
    ASSERT_EQ(m_lists.m_urls.size(), 1u);
    EXPECT_EQ(m_lists.m_urls[0], fileURI((m_dir / "Playlists" / "Fri day-.html").string()));
    EXPECT_NE(m_lists.m_urls[0].find("Fri%20day-.html"), std::string::npos);

    // A title that names a path out of the folder writes nothing.
    for (const char* typed : {"../out", "a/b", ".."})
    {
        m_dialogs.m_typedName = typed;
        EXPECT_FALSE(m_panel.doPrintListDialog(folder, list)) << typed;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.html"));
    EXPECT_EQ(m_lists.m_urls.size(), 1u);
}

TEST_F(ListCommandsTest, ExportRenamesTheListOnlyToAFileInTheTargetFolder)
{
    SmartPtr<ContentList> list = makeList("Set.qrb", 2);
    QV::GP::FileName folder = browsertest::colonName(m_dir / "Playlists");
    m_dialogs.m_typedName = "../Set.qrb";
    EXPECT_FALSE(m_panel.doExportListDialog(folder, list));
    EXPECT_EQ(list->getFileName().getSystemPath(false), (m_dir / "Set.qrb").string());
    m_dialogs.m_typedName = "Exported.qrb";
    EXPECT_TRUE(m_panel.doExportListDialog(folder, list));
    EXPECT_EQ(m_dialogs.m_proposedName, "Set.qrb");
    EXPECT_EQ(list->getFileName().getName(), "Exported.qrb");
    EXPECT_EQ(m_dialogs.m_calls.back(), "Exporting Tracks...");

    // Cancelled dialogs end the commands; a finished check shows its report.
    m_dialogs.m_calls.clear();
    m_dialogs.m_answer = false;
    EXPECT_FALSE(m_panel.doExportListDialog(folder, list));
    EXPECT_FALSE(m_panel.doCheckConsistencyDialog(list, true));
    m_dialogs.m_answer = true;
    EXPECT_TRUE(m_panel.doCheckConsistencyDialog(list, true));
    EXPECT_EQ(m_dialogs.m_calls, (std::vector<std::string>{"Exporting Tracks", "Checking Consistency",
                                                           "Checking Consistency", "Consistency Check Report"}));
}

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
    testsupport::writeFile(m_dir / "Playlists" / "notes.txt", "not a list");
    EXPECT_TRUE(m_panel.loadAllUserLists());
    for (const auto& file : files)
        EXPECT_TRUE(m_lists.m_listManager->isContentListCached(browsertest::colonName(file))) << file;
    EXPECT_EQ(m_lists.m_listManager->getCachedContentLists().size(), 2u);

    // A panel built from the skin, with its tree.
    browsertest::registerEditorFormClasses();
    QV::KGL::SubFormControl::doRegister();
    QV::KGL::TreeControl::doRegister();
    SmartPtr<ContentCollection> none;
    m_lists.m_collection = ContentList::create(&m_lists, eContentListTypeSet, m_lists.m_collectionManager, none);
    BrowserForm panel{&m_lists};
    panel.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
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
    EXPECT_FALSE(panel.selectContentList(outside));
    EXPECT_EQ(std::string(static_cast<const char*>(panel.getTree()->getSelectedPath())), "$COLLECTION");
    panel.deInit();
}

} // namespace
} // namespace Base::GUI::Browser
