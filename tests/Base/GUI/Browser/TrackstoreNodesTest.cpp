// The store's node of the category tree: its download lines, made unique and sorted, when it
// opens for new ones, and the setting that hides it.
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "controls/Settings.h"
#include "tests/support/AppBaseDouble.h"

#include <gtest/gtest.h>

using Base::GUI::Browser::BrowserStdTree;

namespace
{

// Hands the tree a Settings object the test owns, so that hide() can change the setting between
// two updates.
class SettingsAppDouble : public AppBaseDouble
{
public:
    Settings* getSettings() override { return &m_settings; }
    Settings m_settings;
};

class TrackstoreNodesTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is constructed and with it the Settings inside the app
    // double.
    static void SetUpTestSuite() { Settings::initSettings(); }
    void SetUp() override
    {
        auto* control = new QV::KGL::TreeControl();
        control->setID(BrowserStdTree::kTreeControlID);
        control->setPosition(QV::GP::Rect(0, 0, 200, 400));
        tree.addControl(control);
        tree.setOwner(&app, nullptr);
        tree.onReloadForm();
        // The count is shared by every tree: start each case from none.
        tree.updateTrackstoreShop({});
    }
    void TearDown() override { tree.deInit(); }
    // Gives an empty list both for a node without lines and for a hidden node; a test that must
    // tell them apart checks getTrackstoreNode() as well.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> names;
        if (BrowserStdTree::Node* store = tree.getTrackstoreNode())
            for (const auto* node : store->m_children)
                names.push_back(node->m_strName);
        return names;
    }
    static std::vector<String> texts(std::initializer_list<const char*> items)
    {
        std::vector<String> out;
        for (const char* item : items)
            out.emplace_back(item);
        return out;
    }
    // Only writes the setting. The cases call onUpdate() afterwards, and the node goes or comes
    // back there.
    void hide(bool on) { app.m_settings.setEntry(String("Browser.Trackstore.Hide"), Value(on), true); }

    // Declared before the tree, which is given its address as owner: members are destroyed in
    // reverse order, so the app outlives the tree.
    SettingsAppDouble app;
    BrowserStdTree tree;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(TrackstoreNodesTest, LinesAreSortedByCodePointAndEqualOnesNumbered)
{
    struct Case
    {
        std::vector<String> texts;
        Lines lines;
    };
    // Of equal texts one keeps the plain name and the others count from 2; the numbered ones stand
    // before the plain one. Upper case sorts before lower case, as B is 0x42 and a is 0x61. The
    // empty row comes last, so it also shows that the five lines before it are removed.
    const Case cases[] = {
        {texts({"B", "A", "A"}), {"A (2)", "A", "B"}},
        {texts({"a", "B"}), {"B", "a"}},
        {texts({"A", "A", "A", "B", "B"}), {"A (2)", "A (3)", "A", "B (2)", "B"}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        tree.updateTrackstoreShop(c.texts);
        EXPECT_EQ(lines(), c.lines);
    }
    // The literal is split because a hex escape takes every hex digit that follows: "\x07B" would
    // be the single character 0x7B.
    const std::string path = std::string("$TRACKSTORE\x07") + "B";
    tree.updateTrackstoreShop(texts({"B"}));
    EXPECT_EQ(tree.getPathFromNode(tree.getTrackstoreNode()->m_children[0]), String(path.c_str()));
}

TEST_F(TrackstoreNodesTest, TheNodeOpensOnlyForMoreLinesThanLastTime)
{
    // Kept across all the updates below, which change the node's children but must not replace the
    // node itself.
    BrowserStdTree::Node* store = tree.getTrackstoreNode();
    ASSERT_NE(store, nullptr);
    // The counts run 0, 2, 2, 3, 2, and only the steps up from 0 and from 2 open the node. It is
    // collapsed after each opening, as otherwise a node left open would look like one opened
    // again.
    tree.updateTrackstoreShop(texts({"1", "2"}));
    EXPECT_TRUE(tree.TrackstoreNodeExpanded());
    tree.getTreeControl()->collapseNode(*store);
    tree.updateTrackstoreShop(texts({"1", "2"}));
    EXPECT_FALSE(tree.TrackstoreNodeExpanded());
    tree.updateTrackstoreShop(texts({"1", "2", "3"}));
    EXPECT_TRUE(tree.TrackstoreNodeExpanded());
    tree.getTreeControl()->collapseNode(*store);
    tree.updateTrackstoreShop(texts({"1", "2"}));
    EXPECT_FALSE(tree.TrackstoreNodeExpanded());

    // An empty vector leaves the node and its state.
    tree.getTreeControl()->expandNode(*store);
    tree.updateTrackstoreShop({});
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(tree.TrackstoreNodeExpanded());
}

TEST_F(TrackstoreNodesTest, TheSettingHidesACollapsedNodeAndShowsItAgainAtTheEnd)
{
    tree.updateTrackstoreShop(texts({"1"}));
    ASSERT_TRUE(tree.TrackstoreNodeExpanded());
    hide(true);
    tree.onUpdate(false);
    EXPECT_NE(tree.getTrackstoreNode(), nullptr); // expanded: it waits
    tree.getTreeControl()->collapseNode(*tree.getTrackstoreNode());
    tree.onUpdate(false);
    EXPECT_EQ(tree.getTrackstoreNode(), nullptr);
    // The path must stop resolving too, not just the tree's pointer to the node.
    EXPECT_EQ(tree.getNodeFromPath(String(L"$TRACKSTORE")), nullptr);

    // Hidden, the count is still kept: the same number of lines does not open the node again.
    tree.updateTrackstoreShop(texts({"1", "2"}));
    hide(false);
    tree.onUpdate(false);
    ASSERT_NE(tree.getTrackstoreNode(), nullptr);
    EXPECT_EQ(tree.getTreeControl()->getRootNode()->m_children.back(), tree.getTrackstoreNode());
    // The count went from 1 to 2 while the node was hidden, so 2 is no longer more than last time.
    // Had the hidden update not counted, 2 against 1 would open the node here. The lines are
    // filled in either way.
    tree.updateTrackstoreShop(texts({"1", "2"}));
    EXPECT_FALSE(tree.TrackstoreNodeExpanded());
    EXPECT_EQ(lines(), (Lines{"1", "2"}));
}
