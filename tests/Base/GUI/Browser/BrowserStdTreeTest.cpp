// The category tree: paths of its nodes, their order, building the collection subsets, selecting
// by path with the listener's notices, and the control's clicks.
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/CollectionSubsets.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

using Base::GUI::Browser::BrowserStdTree;
using Base::GUI::Browser::CollectionSubsets;

namespace
{

// A single character here, because path() appends it with += between the parts.
const wchar_t kSep = 0x07;

// Keeps each notice as one line of text, such as "select $COLLECTION 3" with the category as a
// number, so a test can compare contents and order in one go.
class RecordingSink : public BrowserStdTreeCallbackSink
{
public:
    void onTreeSelect(const String& path, EBrowserCategory category) override
    {
        events.push_back("select " + std::string(static_cast<const char*>(path)) + " " + std::to_string(category));
    }
    void onTreeDeselect(const String& path, EBrowserCategory category) override
    {
        events.push_back("deselect " + std::string(static_cast<const char*>(path)) + " " + std::to_string(category));
    }
    std::vector<std::string> events;
};

// Stands in for the panel that owns the tree. The tests fill its subsets directly and the tree
// reads them through getCollectionSubsets, so no list has to be shown.
class TreeOwnerDouble : public Base::GUI::Browser::BrowserTreeOwner
{
public:
    CollectionSubsets* getCollectionSubsets() override { return &subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return SmartPtr<ContentList>(); }
    bool saveContentList(const QV::GP::FileName&, bool) override { return true; }
    bool showContextMenu(const QV::GP::Point&, bool, QV::KGL::Form*) override { return false; }
    CollectionSubsets subsets;
};

class BrowserStdTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The control is made by hand in place of a skin. It carries the tree's control ID, under
        // which the form has to find it.
        auto* control = new QV::KGL::TreeControl();
        control->setID(BrowserStdTree::kTreeControlID);
        control->setPosition(QV::GP::Rect(0, 0, 200, 400));
        tree.addControl(control);
        tree.setTreeOwner(&owner);
        tree.addCallbackSink(&sink);
        // Comes last, because the control, the owner and the sink must be in place before the tree
        // sets itself up. After it the top nodes stand, and the tests rely on that.
        tree.onReloadForm();
    }
    // Unregistered while both still exist, so the tree is left with no pointer to the sink.
    void TearDown() override { tree.removeCallbackSink(&sink); }
    // Joins the parts with the separator between them and none at the ends: "$USERLISTS" and "B"
    // give one separator, a single part gives just itself.
    String path(std::initializer_list<const wchar_t*> parts)
    {
        String text;
        bool first = true;
        for (const wchar_t* part : parts)
        {
            if (!first)
                text += kSep;
            text += String(part);
            first = false;
        }
        return text;
    }

    TreeOwnerDouble owner;
    RecordingSink sink;
    BrowserStdTree tree;
};

} // namespace

TEST_F(BrowserStdTreeTest, TopNodesComeInTheirOrderWithTheirPaths)
{
    const auto& top = tree.getTreeControl()->getRootNode()->m_children;
    std::vector<std::string> names;
    for (const auto* node : top)
        names.push_back(node->m_strName);
    EXPECT_EQ(names, (std::vector<std::string>{"Current Playlist", "Search Results", "Track Collection", "Explorer",
                                               "Playlists / Mixes", "Audio Recordings", "Mix Recordings", "History",
                                               "Trackstore"}));
    EXPECT_EQ(tree.getPathFromNode(top[2]), String(L"$COLLECTION"));
    // The path is made from the category's fixed name and not from the shown text, here "Playlists
    // / Mixes".
    EXPECT_EQ(tree.getPathFromNode(top[4]), String(L"$USERLISTS"));
    // The subset heads lie below the collection node: their paths name them.
    EXPECT_EQ(tree.getPathFromNode(top[2]->m_children[0]), path({L"$COLLECTIONSET", L"Artists"}));
    // The number counts the keys below the head. The owner's subsets have not been filled yet, so
    // it is 0.
    EXPECT_EQ(top[2]->m_children[3]->getText(), "Genres (0)");
    EXPECT_EQ(tree.getPathFromNode(nullptr), String());
}

TEST_F(BrowserStdTreeTest, ANodeWhosePathExistsIsRefusedAndInsertAfterPlacesIt)
{
    BrowserStdTree::Node* root = tree.getTreeControl()->getRootNode();
    // Taken before the refused insertion, to show that a refusal leaves no record behind.
    const size_t records = tree.getRecordCount();
    // The top level already has a node with the path "$HISTORY", so null comes back. Callers must
    // expect it for a duplicate.
    EXPECT_EQ(tree.createTreeNode(root, nullptr, BrowserStdTree::TreeNodeInfo(eBrowserCategoryHistory, String(L"History"), 19, 19)),
              nullptr);
    EXPECT_EQ(tree.getRecordCount(), records);
    BrowserStdTree::Node* user = tree.getUserListsNode();
    // Without a node to insert after, the new one goes to the end. Both icons are negative, so
    // there is none to fall back on and the index stays -1.
    BrowserStdTree::Node* a = tree.createTreeNode(user, nullptr, BrowserStdTree::TreeNodeInfo(eBrowserCategoryUserLists, String(L"A"), -1, -1));
    // Passing the parent itself as the node to insert after means the first place, so the order
    // becomes B, A.
    BrowserStdTree::Node* first = tree.createTreeNode(user, user, BrowserStdTree::TreeNodeInfo(eBrowserCategoryUserLists, String(L"B"), 5, -1));
    // A node that belongs to another parent cannot mark a place among these children. C therefore
    // goes to the end and the order is B, A, C.
    BrowserStdTree::Node* stranger = tree.getCollectionNode()->m_children[0];
    tree.createTreeNode(user, stranger, BrowserStdTree::TreeNodeInfo(eBrowserCategoryUserLists, String(L"C"), -1, -1));
    ASSERT_EQ(user->m_children.size(), 3u);
    EXPECT_EQ(user->m_children[0], first);
    EXPECT_EQ(user->m_children[1], a);
    EXPECT_EQ(user->m_children[2]->m_strName, "C");
    EXPECT_EQ(a->m_iIconIndex, -1);
    EXPECT_EQ(first->m_iIconIndex, 5); // a negative closed icon takes the open one
    EXPECT_EQ(tree.getPathFromNode(first), path({L"$USERLISTS", L"B"}));
}

TEST(TreeNodeInfoOrder, FoldsCaseThenCodePointsPrefixFirst)
{
    using Info = BrowserStdTree::TreeNodeInfo;
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        // Only the case is folded. The accented letter has a higher code point than "z", so
        // "Zebra" comes before it, unlike in a dictionary. "Disc" precedes "Disco" because it is
        // its beginning.
        int sign;
    } cases[] = {{L"apple", L"Apple", 0}, {L"Zebra", L"\u00e1baco", -1}, {L"Disc", L"Disco", -1}, {L"", L"a", -1},
                 {L"b", L"A", 1}};
    for (bool ascending : {true, false})
        for (const Case& c : cases)
        {
            // The direction is a static member shared by all infos, so it is set again before each
            // comparison.
            Info::s_bSortAscending = ascending;
            const Info a(eBrowserCategoryUserLists, String(c.a), 0, 0), b(eBrowserCategoryUserLists, String(c.b), 0, 0);
            const int result = Info::compare(&a, &b);
            const int expected = ascending ? c.sign : -c.sign;
            // Only the sign of the result counts, not its size, so it is reduced to -1, 0 or 1
            // before comparing. Equal names stay 0 in both directions.
            EXPECT_EQ((result > 0) - (result < 0), expected) << static_cast<const char*>(String(c.a));
        }
    // The loop ends with descending order. Left so, the static would turn round the sorting in
    // tests that run later in this process.
    Info::s_bSortAscending = true;
}

TEST_F(BrowserStdTreeTest, SelectingNotifiesAndFallsBackToThePlaylistsNode)
{
    tree.selectTreeNode(String(L"$COLLECTION"), true, false, true);
    // Selecting the same path again notifies again, without a deselect in between.
    tree.selectTreeNode(String(L"$COLLECTION"), true, false, true);
    // No node has this path. The collection is left, the listener is told of "$USERLISTS" instead,
    // yet the tree goes on remembering "$NOWHERE" as its selected path.
    tree.selectTreeNode(String(L"$NOWHERE"), true, false, true);
    EXPECT_EQ(tree.getSelectedPath(), String(L"$NOWHERE"));
    // The remembered path has no node, so no deselect comes before this selection, not even for
    // the "$USERLISTS" that was reported.
    tree.selectTreeNode(String(L"$HISTORY"), false, false, true);
    // An empty path leaves the history node and falls back to the playlists node as well.
    tree.selectTreeNode(String(), false, false, true);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"select $COLLECTION 3", "select $COLLECTION 3",
                                                     "deselect $COLLECTION 3", "select $USERLISTS 12",
                                                     "select $HISTORY 23", "deselect $HISTORY 23",
                                                     "select $USERLISTS 12"}));
}

TEST_F(BrowserStdTreeTest, AClickOnAnotherNodeLeavesTheOldOneThenSelectsTheNew)
{
    // The control's sequence for a click on another node: 100107 for the old, 100106 for the new.
    const auto& top = tree.getTreeControl()->getRootNode()->m_children;
    tree.selectTreeNode(String(L"$SEARCH"), false, false, true);
    // The selection above only sets the starting point. Its notices are dropped so that the list
    // holds just those of the click.
    sink.events.clear();
    QV::KGL::TreeControl::TreeControlEventData left(0, nullptr, 0, 0, top[1]);
    // With the old node left and no new one named yet, the tree falls back to the playlists node.
    // That is why "select $USERLISTS 12" stands between the two expected notices.
    tree.onControlEvent(BrowserStdTree::kTreeControlID, QV::KGL::kTreeEventDeselected, &left);
    QV::KGL::TreeControl::TreeControlEventData chosen(0, nullptr, 0, 0, top[2]);
    tree.onControlEvent(BrowserStdTree::kTreeControlID, QV::KGL::kTreeEventSelected, &chosen);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"deselect $SEARCH 2", "select $USERLISTS 12", "select $COLLECTION 3"}));
    // The test sends only the events and never touches the control, so it is the tree's handling
    // that put the control's selection on the new node.
    EXPECT_EQ(tree.getTreeControl()->getSelectedNode(), top[2]);
}

TEST_F(BrowserStdTreeTest, SubsetsAreReadAgainOnlyWhenTheCollectionChanged)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
    track->setFileName(QV::GP::FileName("Root:music:a.mp3"));
    track->setArtist(String("Nova"));
    list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    owner.subsets.rebuild(list);
    // Reads the keys afresh at each call, in the order in which the subsets hold them.
    const auto artists = [this]
    {
        std::vector<std::string> keys;
        for (const auto& [key, tracks] : owner.subsets.get(CollectionSubsets::eArtists))
            keys.push_back(static_cast<const char*>(key));
        return keys;
    };
    EXPECT_EQ(artists(), std::vector<std::string>{"Nova"});

    // The edit has not reached the collection yet: the subsets stay as they were read.
    track->setArtist(String("Axis"));
    owner.subsets.rebuild(list);
    EXPECT_EQ(artists(), std::vector<std::string>{"Nova"});
    // Handed to the collection as the manager's replay of changes hands it over.
    SmartPtr<ContentEntry> entry(track.get());
    // This call is what marks the collection as changed. After it the next rebuild reads the
    // artist set above, although the track itself was not touched again.
    list->getContentCollection()->onEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyArtist,
                                                 Value());
    owner.subsets.rebuild(list);
    EXPECT_EQ(artists(), std::vector<std::string>{"Axis"});

    SmartPtr<ContentEntryTrack> second(new ContentEntryTrack(&app));
    second->setFileName(QV::GP::FileName("Root:music:b.mp3"));
    second->setArtist(String("Cord"));
    // Adding a track counts as a change by itself, so this time no separate call to onEntryChanged
    // is needed before the rebuild.
    list->add(SmartPtr<ContentEntry>(second.get()), -1, false, false, true);
    owner.subsets.rebuild(list);
    EXPECT_EQ(artists(), (std::vector<std::string>{"Axis", "Cord"}));
}

TEST_F(BrowserStdTreeTest, SubsetsShowTheirKeysWithCountsAndFoldCase)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    for (int i = 0; i < 6; ++i)
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setTitle(String(("t" + std::to_string(i)).c_str()));
        // Gives three "Nova", two "nova" and one "Axis". Folding the case leaves two keys, with 5
        // and 1 tracks, and the first spelling met is the one shown.
        track->setArtist(String(i < 3 ? "Nova" : i < 5 ? "nova" : "Axis"));
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    }
    owner.subsets.rebuild(list);
    // The tree does not follow the subsets by itself: it has to be built after they are filled, or
    // the heads would keep their old counts.
    tree.buildCollectionTree();
    BrowserStdTree::Node* artists = tree.getCollectionNode()->m_children[0];
    EXPECT_EQ(artists->getText(), "Artists (2)");
    ASSERT_EQ(artists->m_children.size(), 2u);
    EXPECT_EQ(artists->m_children[0]->getText(), "Axis (1)");
    EXPECT_EQ(artists->m_children[1]->getText(), "Nova (5)");
    // The path holds the bare key. The count belongs to the shown text alone, so a path stays good
    // when the number of tracks changes.
    EXPECT_EQ(tree.getPathFromNode(artists->m_children[1]), path({L"$COLLECTIONSET", L"Artists", L"Nova"}));
    // A vanished key's selection is forgotten on the rebuild: no deselect notice for it.
    tree.selectTreeNode(path({L"$COLLECTIONSET", L"Artists", L"Axis"}), false, false, true);
    // Rebuilding from a null list empties the subsets, which removes the key of the selected node.
    owner.subsets.rebuild(SmartPtr<ContentList>());
    tree.getCollectionNode()->m_bExpanded = true;
    tree.rebuildCollectionTree();
    EXPECT_EQ(tree.getSelectedPath(), String());
    // Clears the notices of the earlier selection, so that a deselect for the vanished node would
    // show up in the check below.
    sink.events.clear();
    tree.selectTreeNode(String(L"$HISTORY"), false, false, true);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"select $HISTORY 23"}));
}

// After edits that reach the collection, the subsets read only the edited tracks again: they
// must come out exactly as a full reading of the list gives them, spellings and track order too.
TEST_F(BrowserStdTreeTest, SubsetsAfterEditsAreThoseOfAFullReading)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    // Starts with three keys: tracks 0, 1 and 4 under "Nova", 2 and 5 under "Axis", 3 under
    // "Cord". The differing cases let later edits change which spelling comes first.
    const char* const artists[] = {"Nova", "nova", "Axis", "Cord", "NOVA", "Axis"};
    for (int i = 0; i < 6; ++i)
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(QV::GP::FileName(("Root:music:" + std::to_string(i) + ".mp3").c_str()));
        track->setArtist(String(artists[i]));
        track->setGenre(String(i % 2 ? "House" : "Techno"));
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        tracks.push_back(track);
    }
    // Gives the kept subsets a full first reading. Every later rebuild of them starts from what
    // the round before left.
    owner.subsets.rebuild(list);

    // One change to one track: the text goes to the genre if the flag is set, otherwise to the
    // artist.
    struct Edit
    {
        int track;
        bool genre;
        const char* text;
    };
    // Each row: edits handed over together, then one rebuild.
    const std::vector<std::vector<Edit>> rounds = {
        {{0, false, "Axis"}},                      // the first spelling of "Nova" leaves: "nova" spells it
        {{3, false, "axis"}},                      // the last track of "Cord" joins "Axis": "Cord" goes
        {{1, false, "Zed"}, {4, false, "zed"}},    // a new key, spelled by the first of its tracks
        {{2, false, "AXIS"}},                      // the key's first track changes its case: the key too
        {{0, false, ""}, {5, true, "Dub"}},        // no artist; another kind changes
        {{0, false, "Nova"}, {5, true, "Techno"}}, // back before every other track of the key
        {{2, true, "Techno"}},                     // no change at all
    };
    // The rounds build on each other and are not reset. Changing their order or leaving one out
    // changes what the later rows test.
    for (size_t round = 0; round < rounds.size(); ++round)
    {
        for (const Edit& edit : rounds[round])
        {
            if (edit.genre)
                tracks[size_t(edit.track)]->setGenre(String(edit.text));
            else
                tracks[size_t(edit.track)]->setArtist(String(edit.text));
            SmartPtr<ContentEntry> entry(tracks[size_t(edit.track)].get());
            // All edits of a round are handed over before the single rebuild, so several changed
            // tracks have to be worked in at once.
            list->getContentCollection()->onEntryChanged(
                entry, eContentListDirtyStateEdited,
                edit.genre ? eContentEntryPropertyGenre : eContentEntryPropertyArtist, Value());
        }
        owner.subsets.rebuild(list);
        // A new object has nothing from earlier rounds, so its rebuild must read the whole list.
        // That makes it the measure for the kept one.
        CollectionSubsets fresh;
        fresh.rebuild(list);
        std::vector<std::string> kept;
        std::vector<std::string> read;
        for (int kind = 0; kind < 4; ++kind)
        {
            const auto lines = [&list, kind](CollectionSubsets& subsets)
            {
                std::vector<std::string> out;
                for (const auto& [key, members] : subsets.get(CollectionSubsets::EKind(kind)))
                {
                    std::string line = std::to_string(kind) + " " + static_cast<const char*>(key) + ":";
                    // A track is written as its index in the list, so the order within a key is
                    // compared too. After the first round "Axis" must list 0 2 5, and "nova" 1 4.
                    for (const auto& member : members)
                        line += " " + std::to_string(list->getFirstIndex(SmartPtr<ContentEntry>(member.get())));
                    out.push_back(line);
                }
                return out;
            };
            const auto a = lines(owner.subsets);
            const auto b = lines(fresh);
            // The lines of all four kinds are gathered before comparing, so an artist edit that
            // disturbed another kind would show as well.
            kept.insert(kept.end(), a.begin(), a.end());
            read.insert(read.end(), b.begin(), b.end());
        }
        EXPECT_EQ(kept, read) << "round " << round;
    }
}
