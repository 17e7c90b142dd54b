// The folder import as the user meets it, on the headless video driver: the progress window runs
// the scan of a sox-made folder tree, shows the folders it reads, lets the user cancel, and the
// music-folder command adds what it found to the collection.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/ImportProgressDialog.h"
#include "collection/ContentCollection.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{

namespace
{

class ImportApp : public browsertest::CollectionApp
{
public:
    ImportApp()
    {
        createBrowserControls(&m_controls);
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
    }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    ControlManager* getControlManager() override { return &m_controls; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    Settings* getSettings() override { return &m_settings; }
    bool doFileDialog(QV::UIA::FileDialog::eFileAction, QV::GP::FileName& file, const QV::GP::FileTypeGroupHandle*,
                      const char*) override
    {
        m_proposed = file.getFull();
        if (m_choice.getFull().empty())
            return false;
        file = m_choice;
        return true;
    }

    ControlManager m_controls;
    QV::GP::FileName m_choice;
    std::string m_proposed;
    Settings m_settings;
    SmartPtr<ContentList> m_collection;
};

class ImportFolderTest : public dialogtest::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Settings::initSettings();
        DisqoraFileTypes::staticInit();
        if (!testsupport::haveTool("sox"))
            GTEST_SKIP() << "needs sox";
    }
    void TearDown() override
    {
        m_imports.m_collection.reset();
        DisqoraFileTypes::staticDeinit();
        DialogFixture::TearDown();
    }

    // 25 audio files (WAV and FLAC made by sox) and 3 other files, in the folder and two
    // sub-folders: 28 files and 2 folders the scan passes.
    std::filesystem::path makeTree(const std::string& sub = "zone")
    {
        const std::filesystem::path root = m_dir.path() / "Music";
        const std::filesystem::path a = root / sub;
        const std::filesystem::path b = a / "Deep";
        std::filesystem::create_directories(b);
        const std::filesystem::path tone = m_dir.path() / "tone.wav";
        const std::filesystem::path flac = m_dir.path() / "tone.flac";
        for (const auto& file : {tone, flac})
            EXPECT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", file.string(), "synth", "0.2",
                                               "sine", "440"})
                          .exitCode,
                      0);
        for (int i = 0; i < 25; ++i)
        {
            const std::filesystem::path& folder = i < 10 ? root : i < 20 ? a : b;
            const bool isFlac = i % 3 == 0;
            std::filesystem::copy_file(isFlac ? flac : tone,
                                       folder / ("track" + std::to_string(i) + (isFlac ? ".flac" : ".wav")));
        }
        testsupport::writeFile(root / "cover.jpg", "not audio");
        testsupport::writeFile(a / "notes.txt", "not audio");
        testsupport::writeFile(b / "set.cue", "not audio");
        return root;
    }
    static QV::GP::FileName folderName(const std::filesystem::path& path)
    {
        QV::GP::FileName name;
        name.setFullFromSystemPath(path.string() + "/", false);
        return name;
    }
    // Runs an import job and reads back its window's text line and its bar.
    int runJob(const std::filesystem::path& folder, int position, bool cancelFirst = false)
    {
        ImportProgressDialog dialog(&m_imports, folderName(folder), position, m_imports.m_collection, true);
        if (cancelFirst)
            dialog.m_bCancelled = true;
        const bool shown = dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Importing Folder")});
        EXPECT_TRUE(shown);
        m_text = dynamic_cast<QV::KGL::LabelControl&>(*dialog.getForm().getControl(ImportProgressDialog::eTextLabel))
                     .getText();
        m_steps = dialog.getProgress();
        return dialog.getResult();
    }

    testsupport::TempDir m_dir;
    ImportApp m_imports;
    std::string m_text;
    unsigned m_steps = 0;
};

TEST_F(ImportFolderTest, ATreeOf25TracksAnd3OtherFilesImports25WithTheBarMovingEveryTenItems)
{
    const std::filesystem::path root = makeTree();
    EXPECT_EQ(runJob(root, -1), 25);
    EXPECT_EQ(m_imports.m_collection->getEntryCount(), 25);
    // 28 files and 2 folders: a step at the 10th, the 20th and the 30th item.
    EXPECT_EQ(m_steps, 3u);
    // The folder of the last item read (the walk goes by name, depth first), as the user knows it.
    EXPECT_EQ(m_text, (root / "zone").string());
}

TEST_F(ImportFolderTest, AFolderPathOf64CharactersOrMoreIsNeverShown)
{
    const std::string longName = "z" + std::string(63, 'x');
    const std::filesystem::path root = makeTree(longName);
    ASSERT_LE(root.string().size(), ImportProgressDialog::kMaxShownPath);
    EXPECT_EQ(runJob(root, -1), 25);
    EXPECT_EQ(m_text, root.string());
}

TEST_F(ImportFolderTest, PositionInsertsInWalkOrderAndCancelStopsAfterTheCurrentItem)
{
    for (int i = 0; i < 6; ++i)
        m_imports.m_collection->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_imports, m_dir / "x.wav", i).get()),
                                    -1, false, false, true);
    const std::filesystem::path root = makeTree();
    EXPECT_EQ(runJob(root, 5), 25);
    ASSERT_EQ(m_imports.m_collection->getEntryCount(), 31);
    auto title = [&](int i)
    { return std::string(static_cast<const char*>(static_cast<ContentEntryTrack*>(m_imports.m_collection->getEntry(i).get())->getTitle())); };
    EXPECT_EQ(title(4), "Track 1004");
    EXPECT_EQ(title(30), "Track 1005");
    EXPECT_NE(title(5).find("track"), std::string::npos);

    // Cancelled at once: the caller hears -1; the scan stopped at its first item, a folder.
    m_imports.m_collection->clear();
    EXPECT_EQ(runJob(root, -1, true), -1);
    EXPECT_EQ(m_imports.m_collection->getEntryCount(), 0);
    // An empty or missing folder adds nothing.
    EXPECT_EQ(runJob(m_dir / "Nothing", -1), 0);
}

TEST_F(ImportFolderTest, TheMusicFolderCommandImportsEachFolderIntoTheCollection)
{
    const std::filesystem::path root = makeTree();
    const Value folders(std::vector<String>{String(folderName(root / "zone").getFull().c_str()), String(""),
                                            String((QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":Gone:").c_str())});
    ASSERT_TRUE(m_imports.m_settings.setEntry(String("Browser.Dir.Music"), folders, true));
    BrowserForm panel(&m_imports);
    panel.create(BrowserFormBase::kPanelForm);
    panel.onCollectionLoaded(&m_imports);
    const int opened = m_opens.count;
    panel.importMusicFolders();
    // One window per folder named, the missing one included; the empty entry is skipped.
    EXPECT_EQ(m_opens.count - opened, 2);
    EXPECT_EQ(m_imports.m_collection->getEntryCount(), 15);
}

TEST_F(ImportFolderTest, AFolderSelectedUnderExplorerShowsItsTracksAndImportsWithItsSubFolders)
{
    const std::filesystem::path root = makeTree();
    const std::string music = folderName(root).getFull();
    ASSERT_TRUE(m_imports.m_settings.setEntry(String("Browser.Dir.Music"), Value(std::vector<String>{String(music.c_str())}), true));
    // The panel from the skin, with its tree.
    QV::KGL::SubFormControl::doRegister();
    QV::KGL::PanelSubFormControl::doRegister();
    QV::KGL::TreeControl::doRegister();
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));
    auto form = std::make_unique<BrowserForm>(&m_imports);
    BrowserForm& panel = *form;
    panel.setResourceManager(&resources);
    ASSERT_TRUE(panel.create(BrowserFormBase::kPanelForm));
    panel.postInitSubForms();
    panel.reloadForm();
    panel.onCollectionLoaded(&m_imports);
    BrowserStdTree* tree = panel.getTree();
    ASSERT_NE(tree, nullptr);
    const String zone = String(L"$EXPLORER\x07Music Folders\x07") + String(music.c_str()) + String(L"\x07zone");
    tree->selectTreeNode(zone, true, false, true);
    EXPECT_EQ(tree->getSelectedPath(), zone);
    EXPECT_EQ(panel.getCurrCategory(), eBrowserCategoryExplorerFolder);
    // The list shows the folder's own tracks; the import takes its sub-folders too.
    EXPECT_EQ(panel.getExplorerList()->getEntryCount(), 10);
    const int opened = m_opens.count;
    panel.importDirectoryDialog();
    EXPECT_EQ(m_opens.count - opened, 1);
    EXPECT_EQ(m_imports.m_collection->getEntryCount(), 15);
    form.reset();
    resources.deInit();
}

TEST_F(ImportFolderTest, AnotherCollectionMergesInOrReplacesTheCollectionByTheAnswer)
{
    ASSERT_TRUE(browsertest::writeCollection(m_dir.path() / "Other", 6));
    m_imports.m_choice = browsertest::colonName(m_dir.path() / "Other" / "collection.qrb");
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_CLEAN_COLLECTION_BEFORE_IMPORT\"><p>Empty it?</p></STRING>"));
    BrowserForm panel(&m_imports);
    panel.create(BrowserFormBase::kPanelForm);
    panel.onCollectionLoaded(&m_imports);
    for (const auto& [scancode, expected] : {std::pair{int(plat::scan::eEscape), 8}, std::pair{int(plat::scan::eReturn), 6}})
    {
        m_imports.m_collection->clear();
        for (int i = 0; i < 2; ++i)
            m_imports.m_collection->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&m_imports, m_dir.path() / ("own" + std::to_string(i) + ".wav"), i).get()),
                                        -1, false, false, true);
        // The question comes first: Escape answers No and keeps the tracks, Return Yes.
        const int timer = onEachDialog(
            [&](app::DisqoraDialogBase& dialog)
            {
                if (dynamic_cast<MessageBox::MessageDialog*>(&dialog) == nullptr)
                    return false;
                key(dialog, scancode);
                return true;
            });
        const int opened = m_opens.count;
        panel.importCollection();
        plat::EventLoop::removeTimer(timer);
        EXPECT_EQ(m_opens.count - opened, 3) << "the question, the stripes and the list";
        EXPECT_EQ(m_imports.m_collection->getEntryCount(), expected) << scancode;
    }
    // The file dialog proposes the collection folder's file; a cancel there changes nothing.
    EXPECT_EQ(QV::GP::FileName(m_imports.m_proposed).getName(), "collection.qrb");
    m_imports.m_choice = QV::GP::FileName();
    panel.importCollection();
    EXPECT_EQ(m_imports.m_collection->getEntryCount(), 6);
}

} // namespace

} // namespace Base::GUI::Browser
