// The category tree's branches read from disk: the explorer (music folders, home, volumes) and
// the playlists folder, on real folders made by the test, with the paths their nodes stand for.
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/CollectionSubsets.h"
#include "collection/ContentCollection.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileManager.h"
#include "gp/src/VolumeManager.h"
#include "gp/src/FileTypeManager.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using Base::GUI::Browser::BrowserStdTree;
using Base::GUI::Browser::CollectionSubsets;

namespace
{

// Joins the parts of a tree path. It differs from the colon of file paths, so a whole path such as
// "...:Music:" can be one part, which is how music folders are keyed.
const wchar_t kFoldersSep = 0x07;

// Supplies the tree with its settings, file types and playlists folder. The settings and the
// folder are plain members, so a test can change them after the tree is set up.
class FoldersApp : public browsertest::CollectionApp
{
public:
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    Settings* getSettings() override { return &m_settings; }
    QV::GP::FileName getPlaylistDir() override { return m_playlists; }

    Settings m_settings;
    QV::GP::FileName m_playlists;
};

// Plays the panel that owns the tree. It opens nothing and returns null lists; it only records the
// full path of each file and folder the tree asks for, which lets a test see what a selection led
// to.
class OwnerDouble : public Base::GUI::Browser::BrowserTreeOwner
{
public:
    CollectionSubsets* getCollectionSubsets() override { return &subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return SmartPtr<ContentList>(); }
    bool saveContentList(const QV::GP::FileName&, bool) override { return true; }
    bool showContextMenu(const QV::GP::Point&, bool, QV::KGL::Form*) override { return false; }
    SmartPtr<ContentList> selectContentList(const QV::GP::FileName& file, bool) override
    {
        opened.push_back(file.getFull());
        return SmartPtr<ContentList>();
    }
    SmartPtr<ContentList> selectExplorerPath(const QV::GP::FileName& name) override
    {
        shown.push_back(name.getFull());
        return SmartPtr<ContentList>();
    }
    CollectionSubsets subsets;
    std::vector<std::string> opened;
    std::vector<std::string> shown;
};

// Keeps the icon changes in the order they are reported, so a test can check both their content
// and how many there were.
class IconSink : public BrowserStdTreeCallbackSink
{
public:
    void onPlaylistIconChange(const String& path, int icon) override
    {
        changes.emplace_back(static_cast<const char*>(path), icon);
    }
    std::vector<std::pair<std::string, int>> changes;
};

std::string colon(const std::filesystem::path& folder)
{
    // The closing colon marks a folder: "...:Sets:" is the folder, "...:Sets" would read as a file
    // of that name.
    return QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":";
}

// Lays out real folders in a temporary directory, starts the static services the tree reads
// through, then sets up the tree and loads its form. Tests expand or select nodes, or resolve
// paths, and compare the outcome with the files on disk.
class BrowserTreeFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static services come up before the tree is loaded, and TearDown() shuts the volume
        // manager, the file types and the type manager down in the reverse order.
        QV::GP::FileTypeManager::init();
        Settings::initSettings();
        DisqoraFileTypes::staticInit();
        QV::GP::VolumeManager::init();
        m_music = m_dir.path() / "Music";
        m_lists = m_dir.path() / "Lists";
        // The four subfolders cover the cases of the folder icons: Sets holds a list, Mixes just a
        // mix, Notes just a text file and Empty nothing.
        std::filesystem::create_directories(m_music / "Sets" / "Old");
        std::filesystem::create_directories(m_music / "Empty");
        std::filesystem::create_directories(m_music / "Mixes");
        std::filesystem::create_directories(m_music / "Notes");
        std::filesystem::create_directories(m_lists / "House" / "Deep");
        std::filesystem::create_directories(m_lists / "History");
        // The files have no content; these tests rest on names, extensions and places.
        testsupport::writeFile(m_music / "Sets" / "Friday.qrb", "");
        testsupport::writeFile(m_music / "Mixes" / "Live.qrw", "");
        testsupport::writeFile(m_music / "Notes" / "a.txt", "");
        testsupport::writeFile(m_music / "Top.qrb", "");
        // Mixed upper and lower case shows whether sorting ignores case: by plain character codes
        // "ABD" would come before "abc". The text file must not appear in the tree.
        for (const char* name : {"abc.qrb", "ABD.qrb", "Zed.qrb", "skip.txt", "Mix.qrw"})
            testsupport::writeFile(m_lists / name, "");
        testsupport::writeFile(m_lists / "House" / "Friday.qrb", "");
        std::filesystem::create_directories(m_lists / "Texts");
        testsupport::writeFile(m_lists / "Texts" / "read.txt", "");
        for (const char* name : {"DSQ3_2026-01-02_9h05m07.qrb", "DSQ3_2026-03-04_10h00m00.qrb"})
            testsupport::writeFile(m_lists / "History" / name, "");
        m_app.m_playlists = QV::GP::FileName(colon(m_lists));
        // Set before the form is loaded, since that is when the explorer reads the setting. One
        // folder is named twice and one does not exist.
        setMusicFolders({colon(m_music), colon(m_music), colon(m_dir.path() / "Gone")});

        // Handed to the form as a raw pointer and not deleted here. It is given the tree's fixed
        // control id before it is added, so the tree can find it.
        auto* control = new QV::KGL::TreeControl();
        control->setID(BrowserStdTree::kTreeControlID);
        control->setPosition(QV::GP::Rect(0, 0, 200, 400));
        m_tree.addControl(control);
        m_tree.setOwner(&m_app, nullptr);
        m_tree.setTreeOwner(&m_owner);
        m_tree.setHomeDir(colon(m_dir.path()));
        m_tree.addCallbackSink(&m_sink);
        // Application, owner, home folder and listener are all in place by now, as loading the
        // form builds the first level from them.
        m_tree.onReloadForm();
    }
    void TearDown() override
    {
        m_tree.removeCallbackSink(&m_sink);
        // The tree is a member and is destroyed after TearDown() returns, so it has to let go of
        // the services here, while they still exist.
        m_tree.deInit();
        QV::GP::VolumeManager::deInit();
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
    void setMusicFolders(const std::vector<std::string>& folders)
    {
        std::vector<String> values;
        for (const std::string& folder : folders)
            values.emplace_back(folder.c_str());
        // All folders go into one setting as a list of strings. This changes the setting alone: a
        // tree that is already built needs buildExplorerTree() to follow it.
        m_app.m_settings.setEntry(String("Browser.Dir.Music"), Value(values), true);
    }
    static String path(std::initializer_list<std::string> parts)
    {
        // No separator is put before the first part, so {"$EXPLORER", "Home"} becomes the two
        // names with a single separator between them.
        std::wstring text;
        for (const std::string& part : parts)
        {
            if (!text.empty())
                text += kFoldersSep;
            text += String(part.c_str()).getBuffer();
        }
        return String(text.c_str());
    }
    BrowserStdTree::Node* node(const String& at) { return m_tree.getNodeFromPath(at); }
    // Returns the names the nodes are keyed by, which can differ from the text they show: a music
    // folder's name is its whole colon path.
    std::vector<std::string> childNames(BrowserStdTree::Node* parent)
    {
        std::vector<std::string> names;
        for (const auto* child : parent->m_children)
            names.push_back(child->m_strName);
        return names;
    }

    // The members are destroyed in reverse order: the tree goes first, then the listener, the
    // owner and the application it was given, and the folders on disk last.
    testsupport::TempDir m_dir;
    std::filesystem::path m_music;
    std::filesystem::path m_lists;
    FoldersApp m_app;
    OwnerDouble m_owner;
    IconSink m_sink;
    BrowserStdTree m_tree;
};

} // namespace

TEST_F(BrowserTreeFoldersTest, ExplorerTopLevelHasMusicFoldersHomeAndVolumesOnce)
{
    BrowserStdTree::Node* explorer = m_tree.getExplorerNode();
    ASSERT_NE(explorer, nullptr);
    const std::vector<std::string> top = childNames(explorer);
    // Which volumes follow depends on the machine, so just the two fixed entries are checked by
    // position and the others are searched for.
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "Music Folders");
    EXPECT_EQ(top[1], "Home");
    // The same folder named twice gives one node; a folder that is gone keeps its own.
    EXPECT_EQ(childNames(m_tree.getMusicFoldersNode()),
              (std::vector<std::string>{colon(m_music), colon(m_dir.path() / "Gone")}));
    EXPECT_EQ(m_tree.getPathFromNode(m_tree.getMusicFoldersNode()), path({"$EXPLORER", "Music Folders"}));
    EXPECT_EQ(m_tree.getTreeNodeInfoFromNode(m_tree.getMusicFoldersNode())->m_eCategory, eBrowserCategoryExplorer);
    EXPECT_EQ(m_tree.getTreeNodeInfoFromNode(m_tree.getHomeNode())->m_iIconOpen, 14);
    // "/" is the volume "Root" on every machine; the home entry of the volume list is no node.
    EXPECT_NE(std::find(top.begin(), top.end(), "Root"), top.end());
    EXPECT_EQ(std::count(top.begin(), top.end(), "Home"), 1);
}

TEST_F(BrowserTreeFoldersTest, AMusicFolderShowsItsNameAndKeepsItsColonPathAsItsKey)
{
    BrowserStdTree::Node* folders = m_tree.getMusicFoldersNode();
    ASSERT_EQ(folders->m_children.size(), 2u);
    EXPECT_EQ(folders->m_children[0]->getText(), "Music");
    EXPECT_EQ(folders->m_children[1]->getText(), "Gone");
    // The path holds the key, the colon path, and not the shown "Music".
    EXPECT_EQ(node(path({"$EXPLORER", "Music Folders", colon(m_music)})), folders->m_children[0]);
    EXPECT_EQ(m_tree.getShownName(*m_tree.getTreeNodeInfoFromNode(folders->m_children[0])), String("Music"));

    // Two music folders of one name are told apart by their whole paths; a third is named alone.
    const std::filesystem::path other = m_dir.path() / "Lists" / "House" / "Music";
    std::filesystem::create_directories(other);
    setMusicFolders({colon(m_music), colon(other), colon(m_lists)});
    // The new folders reach the tree with this rebuild.
    m_tree.buildExplorerTree();
    ASSERT_EQ(m_tree.getMusicFoldersNode()->m_children.size(), 3u);
    std::vector<std::string> shown;
    for (const auto* child : m_tree.getMusicFoldersNode()->m_children)
        shown.push_back(child->getText());
    // Where names clash the ordinary slash path is shown, while the keys checked next stay colon
    // paths. "Lists" is unique and keeps its short text.
    EXPECT_EQ(shown, (std::vector<std::string>{m_music.string(), other.string(), "Lists"}));
    EXPECT_EQ(childNames(m_tree.getMusicFoldersNode()),
              (std::vector<std::string>{colon(m_music), colon(other), colon(m_lists)}));
}

TEST_F(BrowserTreeFoldersTest, AMusicFolderListsItsSubFoldersAndListFilesWithTheirIcons)
{
    const String music = path({"$EXPLORER", "Music Folders", colon(m_music)});
    // A folder's children are read when it is opened, so nothing is listed before this call.
    m_tree.getTreeControl()->expandNode(*node(music));
    // List files appear without their extension: Top.qrb becomes "Top".
    EXPECT_EQ(childNames(node(music)), (std::vector<std::string>{"Empty", "Mixes", "Notes", "Sets", "Top"}));
    struct Case
    {
        const char* name;
        EBrowserCategory category;
        int open;
        int closed;
    };
    // A folder that holds list or mix files has the icons 10 open and 9 closed, one without them 2
    // and 3. Notes has a file, but not of such a kind, so it looks just like Empty.
    const Case cases[] = {
        {"Empty", eBrowserCategoryExplorerFolder, 2, 3}, {"Mixes", eBrowserCategoryExplorerFolder, 10, 9},
        {"Notes", eBrowserCategoryExplorerFolder, 2, 3}, {"Sets", eBrowserCategoryExplorerFolder, 10, 9},
    };
    for (const Case& c : cases)
    {
        const auto* record = m_tree.getTreeNodeInfoFromNode(node(path({"$EXPLORER", "Music Folders", colon(m_music), c.name})));
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->m_eCategory, c.category) << c.name;
        EXPECT_EQ(record->m_iIconOpen, c.open) << c.name;
        EXPECT_EQ(record->m_iIconClosed, c.closed) << c.name;
    }
    // A file is addressed with another first part than a folder, although both hang below the same
    // node.
    const String top = path({"$EXPLORERPLAYLIST", "Music Folders", colon(m_music), "Top"});
    ASSERT_NE(node(top), nullptr);
    EXPECT_EQ(m_tree.getTreeNodeInfoFromNode(node(top))->m_iIconOpen, 0);

    // Without mixes a folder holding only a mix file counts as empty.
    m_tree.setShowMixes(false);
    // Collapsing drops the children, so the next expansion reads the folder again, this time
    // without mixes. The icon of "Mixes" goes from 10 to 2 that way.
    m_tree.getTreeControl()->collapseNode(*node(music));
    EXPECT_TRUE(node(music)->m_children.empty());
    m_tree.getTreeControl()->expandNode(*node(music));
    EXPECT_EQ(m_tree.getTreeNodeInfoFromNode(node(path({"$EXPLORER", "Music Folders", colon(m_music), "Mixes"})))->m_iIconOpen, 2);
}

TEST_F(BrowserTreeFoldersTest, ExplorerNodesStandForTheirFoldersAndFiles)
{
    // Paths of nodes not built yet resolve on demand.
    const String sets = path({"$EXPLORER", "Music Folders", colon(m_music), "Sets"});
    QV::GP::FileName folder;
    // The import reads the folder of a node that exists: it builds nothing.
    EXPECT_FALSE(m_tree.getDirFromExplorerPath(sets, folder));
    // This lookup builds the missing nodes on the way down, which is why the same request that
    // just failed succeeds on the next line.
    ASSERT_NE(m_tree.getTreeNodeInfoFromPath(sets, false), nullptr);
    ASSERT_TRUE(m_tree.getDirFromExplorerPath(sets, folder));
    EXPECT_EQ(folder.getFull(), colon(m_music) + "Sets:");
    EXPECT_EQ(folder.getMode(), QV::GP::FileName::eMODE_DIR);

    const String friday = path({"$EXPLORERPLAYLIST", "Music Folders", colon(m_music), "Sets", "Friday"});
    QV::GP::FileName file;
    // The path has no extension; the result names the file as it is on disk, with ".qrb".
    ASSERT_TRUE(m_tree.getContentListFileNameFromPath(friday, file));
    EXPECT_EQ(file.getFull(), colon(m_music) + "Sets:Friday.qrb");

    // Below "Home" and below a volume.
    const String home = path({"$EXPLORER", "Home", "Music", "Sets"});
    // Home is the temporary directory, so this second node stands for the same folder as the one
    // below the music folders.
    ASSERT_NE(m_tree.getTreeNodeInfoFromPath(home, false), nullptr);
    ASSERT_TRUE(m_tree.getDirFromExplorerPath(home, folder));
    EXPECT_EQ(folder.getFull(), colon(m_music) + "Sets:");
    String text;
    ASSERT_TRUE(m_tree.getPathFromExplorerNode(node(path({"$EXPLORER", "Root"})), text));
    EXPECT_EQ(text, String("Root:"));
    // The branch itself is not a folder, so it has no path to give.
    EXPECT_FALSE(m_tree.getPathFromExplorerNode(m_tree.getExplorerNode(), text));

    // Selecting a folder shows it through the panel; a gone path shows nothing.
    m_tree.selectTreeNode(sets, false, false, true);
    EXPECT_EQ(m_owner.shown, (std::vector<std::string>{colon(m_music) + "Sets:"}));
    m_tree.selectTreeNode(path({"$EXPLORER", "Home", "Nowhere"}), false, false, true);
    // The path that leads nowhere added no request; the one from the first selection is still the
    // sole entry.
    EXPECT_EQ(m_owner.shown.size(), 1u);
}

TEST_F(BrowserTreeFoldersTest, ExplorerPlaylistPathsNameTheVolumeAndTheMusicFolderNodes)
{
    SmartPtr<ContentList> list =
        m_app.m_listManager->createContentList(eContentListTypeList, QV::GP::FileName(colon(m_music) + "Sets:Friday.qrb"));
    ASSERT_TRUE(list);
    const std::vector<String> paths = m_tree.getExplorerPlaylistPaths(list);
    // The path below the volume comes first, followed by those of the two music-folder nodes.
    ASSERT_EQ(paths.size(), 3u); // one per music-folder node
    String below((colon(m_music) + "Sets:Friday").c_str());
    // Below the volume every folder is a node of its own, so each colon becomes a separator. Below
    // a music folder the leading part stays one colon path, as the second expected value shows.
    BrowserStdTree::convertFileSeparatorToTreeSeparator(below);
    EXPECT_EQ(paths[0], String(L"$EXPLORERPLAYLIST") + String(L"\x07") + below);
    EXPECT_EQ(paths[1], path({"$EXPLORERPLAYLIST", "Music Folders", colon(m_music), "Sets", "Friday"}));
    // The returned path has to be usable: looking it up builds the nodes down to the file.
    ASSERT_NE(m_tree.getTreeNodeInfoFromPath(paths[1], false), nullptr);
}

TEST_F(BrowserTreeFoldersTest, ThePlaylistsBranchMirrorsTheFolderOneLevelAtATime)
{
    BrowserStdTree::Node* lists = m_tree.getUserListsNode();
    m_tree.getTreeControl()->expandNode(*lists);
    // Folders first, then lists, each ascending ignoring case; other files are left out.
    EXPECT_EQ(childNames(lists), (std::vector<std::string>{"History", "House", "Texts", "abc", "ABD", "Mix", "Zed"}));
    struct Case
    {
        std::string at;
        EBrowserCategory category;
        int open;
        int closed;
    };
    // In this branch a folder without lists has icon 3 in both states, unlike the 2 and 3 of the
    // explorer. House and History hold lists and use 10 and 9; playlists and mixes have one icon
    // for both states.
    const Case cases[] = {
        {"House", eBrowserCategoryUserLists, 10, 9},   {"History", eBrowserCategoryUserLists, 10, 9},
        {"Texts", eBrowserCategoryUserLists, 3, 3},    {"abc", eBrowserCategoryPlaylist, 0, 0},
        {"Mix", eBrowserCategoryMix, 22, 22},
    };
    for (const Case& c : cases)
    {
        // The children are searched by name, because the first part of a path depends on the
        // category: "$USERLISTS" for a folder, "$PLAYLIST" for a list, "$MIX" for a mix.
        BrowserStdTree::Node* child = nullptr;
        for (auto* n : lists->m_children)
            if (n->m_strName == c.at)
                child = n;
        ASSERT_NE(child, nullptr) << c.at;
        const auto* record = m_tree.getTreeNodeInfoFromNode(child);
        EXPECT_EQ(record->m_eCategory, c.category) << c.at;
        EXPECT_EQ(record->m_iIconOpen, c.open) << c.at;
        EXPECT_EQ(record->m_iIconClosed, c.closed) << c.at;
    }
    // Deeper levels wait until they are opened; the history comes newest first.
    EXPECT_TRUE(node(path({"$USERLISTS", "House"}))->m_children.empty());
    m_tree.getTreeControl()->expandNode(*node(path({"$USERLISTS", "History"})));
    EXPECT_EQ(childNames(node(path({"$USERLISTS", "History"}))),
              (std::vector<std::string>{"DSQ3_2026-03-04_10h00m00", "DSQ3_2026-01-02_9h05m07"}));
    // Rebuilding the first level keeps an opened folder open and read.
    m_tree.updatePlaylistsNode();
    // The node is looked up again by its path, as a pointer taken before the update might not be
    // the node that is there now.
    EXPECT_TRUE(node(path({"$USERLISTS", "History"}))->m_bExpanded);
    EXPECT_EQ(node(path({"$USERLISTS", "History"}))->m_children.size(), 2u);
}

TEST_F(BrowserTreeFoldersTest, PlaylistNodesStandForTheirFilesAndListsFindTheirNodes)
{
    // The first part chooses what is looked for: "$USERLISTS" gives a folder with its closing
    // colon, "$PLAYLIST" a .qrb file and "$MIX" a .qrw file. Without further parts it is the
    // playlists folder itself.
    const std::pair<String, std::string> cases[] = {
        {path({"$USERLISTS"}), colon(m_lists)},
        {path({"$USERLISTS", "House"}), colon(m_lists) + "House:"},
        {path({"$PLAYLIST", "House", "Friday"}), colon(m_lists) + "House:Friday.qrb"},
        {path({"$PLAYLIST", "Zed"}), colon(m_lists) + "Zed.qrb"},
        {path({"$MIX", "Mix"}), colon(m_lists) + "Mix.qrw"},
    };
    for (const auto& [at, expected] : cases)
    {
        QV::GP::FileName file;
        ASSERT_TRUE(m_tree.getContentListFileNameFromPath(at, file)) << expected;
        EXPECT_EQ(file.getFull(), expected);
    }
    QV::GP::FileName none;
    // A list with no file on disk is refused, and so is a branch that does not stand for files at
    // all.
    EXPECT_FALSE(m_tree.getContentListFileNameFromPath(path({"$PLAYLIST", "House", "Gone"}), none));
    EXPECT_FALSE(m_tree.getContentListFileNameFromPath(path({"$COLLECTION"}), none));

    // Selecting a playlist opens its file through the panel.
    m_tree.selectTreeNode(path({"$PLAYLIST", "House", "Friday"}), true, false, true);
    EXPECT_EQ(m_owner.opened, (std::vector<std::string>{colon(m_lists) + "House:Friday.qrb"}));

    SmartPtr<ContentList> friday = m_app.m_listManager->createContentList(
        eContentListTypeList, QV::GP::FileName(colon(m_lists) + "House:Friday.qrb"));
    // The way back from a list to its node: the file's place below the playlists folder becomes
    // the path, without the extension.
    EXPECT_EQ(m_tree.getPlaylistPath(friday), path({"$PLAYLIST", "House", "Friday"}));
    SmartPtr<ContentCollection> noCollection;
    // This list is made without a file name, so no node can stand for it and the path comes back
    // empty.
    SmartPtr<ContentList> unnamed =
        ContentList::create(&m_app, eContentListTypeSet, m_app.m_collectionManager, noCollection);
    EXPECT_EQ(m_tree.getPlaylistPath(unnamed), String());

    String text = path({"A", "B"});
    // Both conversions change the string in place, and one undoes the other: "A:B" returns to the
    // two-part path.
    BrowserStdTree::convertTreeSeparatorToFileSeparator(text);
    EXPECT_EQ(text, String("A:B"));
    BrowserStdTree::convertFileSeparatorToTreeSeparator(text);
    EXPECT_EQ(text, path({"A", "B"}));
}

TEST_F(BrowserTreeFoldersTest, ALockedPlaylistShowsTheLockAndItsNodesFollowTheFile)
{
    const std::filesystem::path zed = m_lists / "Zed.qrb";
    // Taking the write permission from owner, group and others is what makes the playlist count as
    // locked.
    std::filesystem::permissions(zed, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    m_tree.getTreeControl()->expandNode(*m_tree.getUserListsNode());
    const String at = path({"$PLAYLIST", "Zed"});
    EXPECT_EQ(m_tree.getTreeNodeInfoFromPath(at, true)->m_iIconOpen, 24);

    // Giving the permission back to the owner alone is enough to unlock it.
    std::filesystem::permissions(zed, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    SmartPtr<ContentList> list =
        m_app.m_listManager->createContentList(eContentListTypeList, QV::GP::FileName(colon(m_lists) + "Zed.qrb"));
    // The node is found through the list's file. The update has to reach three places: the node's
    // record, the icon index of the node itself and the listeners.
    m_tree.updatePlaylistIcon(list);
    EXPECT_EQ(m_tree.getTreeNodeInfoFromPath(at, true)->m_iIconOpen, 0);
    EXPECT_EQ(node(at)->m_iIconIndex, 0);
    // Exactly one report: showing the lock when the branch was first read was not announced as a
    // change.
    ASSERT_EQ(m_sink.changes.size(), 1u);
    EXPECT_EQ(m_sink.changes[0], std::make_pair(std::string(static_cast<const char*>(at)), 0));
}

TEST_F(BrowserTreeFoldersTest, AMissingPlaylistsFolderLeavesTheBranchEmpty)
{
    // The application hands out this member on every request, so the next build sees the new
    // folder without reloading the form.
    m_app.m_playlists = QV::GP::FileName(colon(m_dir.path() / "Nowhere"));
    // A folder that cannot be read is an ordinary outcome, reported by false, and leaves no
    // children behind.
    EXPECT_FALSE(m_tree.buildPlaylistsNode(String(), m_tree.getUserListsNode()));
    EXPECT_TRUE(m_tree.getUserListsNode()->m_children.empty());
}
