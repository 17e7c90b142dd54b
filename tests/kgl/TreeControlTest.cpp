// The tree view in a form of a headless window with a picture font (10-pixel glyphs) and an icon
// strip: building and finding nodes, paths, navigation, the mouse and drag events with their
// order, auto-scroll, scrolling to a node, drawing at chosen pixels and records of every version.
#include "FormContainerSupport.h"
#include "KglTestSupport.h"
#include "ListTestSupport.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/DragDropData.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::TreeControl;
using TreeNode = QV::KGL::TreeControl::Node;

namespace
{

// Records "event:node name[:expanded flag at that moment]".
class TreeLog : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        auto* e = static_cast<TreeControl::TreeControlEventData*>(data);
        std::string entry = std::to_string(eventID);
        if (e->m_pNode != nullptr)
            entry += ":" + e->m_pNode->m_strName;
        if (eventID == 100108 || eventID == 100109)
            entry += e->m_pNode->m_bExpanded ? "+" : "-";
        m_events.push_back(entry);
        if (eventID == 100110)
            m_deleted.push_back(e->m_pNode);
        return eventID == 100103 && m_bAccept;
    }
    std::vector<std::string> m_events;
    std::vector<TreeNode*> m_deleted;
    bool m_bAccept = true;
};

class TreeControlTest : public ListWindowTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        QV::UIA::Picture icons;
        fill(icons, 8, 24, 0);
        for (int f = 0; f < 3; ++f)
            icons.fillArea(0, f * 8, 8, 8, 0xFF00A000u + uint32_t(f));
        openListWindow(0, 40, icons, 3, Point(300, 200));
        m_pTree = new TreeControl();
        m_pTree->setID(9);
        m_pTree->setPosition(Rect(0, 0, 150, 100)); // view (3, 3) to (147, 97) without bars
        m_pTree->setIconPictureID(40);
        m_pTree->addEventListener(&m_listener);
        m_pForm->addControl(m_pTree);
        m_pTree->setItemFontID(1);
    }
    void TearDown() override
    {
        ListWindowTest::TearDown();
        QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    }
    TreeNode& root() { return *m_pTree->getRootNode(); }
    TreeNode* node(TreeNode& parent, const char* name, uintptr_t data = 0)
    {
        return m_pTree->addSubNode(parent, name, data, false, nullptr);
    }
    std::vector<std::string> names(const TreeNode& parent)
    {
        std::vector<std::string> out;
        for (const TreeNode* n : parent.m_children)
            out.push_back(n->m_strName);
        return out;
    }
    bool click(int x, int y, uint32_t action = 1, uint32_t button = 1, uint32_t modifiers = 0)
    {
        auto e = buttonAt(x, y, action, button, modifiers);
        return m_pWindow->getFormManager()->sendEvent(1000, &e);
    }
    bool moveTo(int x, int y)
    {
        auto e = moveAt(x, y);
        return m_pWindow->getFormManager()->sendEvent(1001, &e);
    }
    // The row's text starts at view left + depth x 4 + icon 8 + gap 3; rows are 11 high.
    static Point textAt(int depth, int row) { return Point(3 + depth * 4 + 8 + 3 + 2, 3 + row * 11 + 5); }
    static Point iconAt(int depth, int row) { return Point(3 + depth * 4 + 2, 3 + row * 11 + 5); }
    void frameTicks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            QV::UIA::TimerEventData t(nullptr, 20);
            m_pForm->sendEvent(2, &t);
        }
    }

    TreeControl* m_pTree = nullptr;
    TreeLog m_listener;
};

} // namespace

TEST_F(TreeControlTest, InsertionOrderPathsAndFinding)
{
    for (const char* n : {"b", "A", "c"})
        m_pTree->addSubNode(root(), n, 0, true, nullptr);
    EXPECT_EQ(names(root()), (std::vector<std::string>{"A", "b", "c"}));
    m_pTree->addSubNode(root(), "B", 0, true, nullptr);
    EXPECT_EQ(names(root()), (std::vector<std::string>{"A", "b", "c", "B"}));
    TreeNode* a = root().m_children[0];
    m_pTree->addSubNode(root(), "first", 0, false, &root());
    m_pTree->addSubNode(root(), "afterA", 0, false, a);
    TreeNode stranger(nullptr);
    m_pTree->addSubNode(root(), "last", 0, false, &stranger);
    EXPECT_EQ(names(root()), (std::vector<std::string>{"first", "A", "afterA", "b", "c", "B", "last"}));

    // User data as wide as a pointer, found again by value.
    const uintptr_t wide = reinterpret_cast<uintptr_t>(&stranger) | (uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1));
    TreeNode* b = m_pTree->addSubNode(*a, "B", wide, false, nullptr);
    EXPECT_EQ(b->m_iDepth, 2);
    EXPECT_EQ(m_pTree->findFromUserData(wide), b);
    EXPECT_EQ(m_pTree->findFromUserData(wide & 0xFFFFFFFFu), nullptr);

    std::string path = "unchanged";
    EXPECT_TRUE(m_pTree->getPath(root(), *b, '\x07', path));
    EXPECT_EQ(path, std::string("A\x07" "B"));
    EXPECT_EQ(m_pTree->getByPath(root(), '\x07', path), b);
    EXPECT_EQ(m_pTree->getByPath(*a, '\x07', ""), a);
    EXPECT_EQ(m_pTree->getByPath(root(), '\x07', "A\x07" "b"), nullptr); // case matters
    path = "unchanged";
    EXPECT_FALSE(m_pTree->getPath(*root().m_children[3], *b, '/', path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(m_pTree->getPath(*b, *b, '/', path));
    EXPECT_EQ(path, "unchanged");
}

TEST_F(TreeControlTest, NavigationCollapseOrderAndDeletionNotices)
{
    TreeNode* a = node(root(), "A");
    TreeNode* a1 = node(*a, "A1");
    TreeNode* a11 = node(*a1, "A11");
    TreeNode* b = node(root(), "B");
    EXPECT_EQ(m_pTree->getNextNode(a), b); // A is closed
    EXPECT_EQ(m_pTree->getPrevNode(a1), nullptr); // hidden inside a closed parent
    m_pTree->expandNode(*a);
    m_pTree->expandNode(*a1);
    EXPECT_EQ(m_pTree->getNextNode(a), a1);
    EXPECT_EQ(m_pTree->getNextNode(a11), b);
    EXPECT_EQ(m_pTree->getPrevNode(b), a11);
    EXPECT_EQ(m_pTree->getPrevNode(a), nullptr); // the root is no row before it
    EXPECT_EQ(m_pTree->getNextNode(b), nullptr);

    m_listener.m_events.clear();
    m_pTree->collapseNode(root());
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100109:A1-", "100109:A-", "100109:<root>-"}));
    m_pTree->expandNode(root());

    // Deleting the drop target clears it, and listeners learn of every deleted node.
    m_pTree->setDropEnabled(true);
    m_pTree->expandNode(*a);
    QV::UIA::DragDropRequestEventData over;
    const Point at = textAt(2, 2);
    over.m_iX = at.x;
    over.m_iY = at.y;
    EXPECT_TRUE(m_pTree->sendEvent(1300, &over));
    ASSERT_EQ(m_pTree->getDropTargetNode(), a1);
    m_listener.m_events.clear();
    m_pTree->deleteNode(*a);
    EXPECT_EQ(m_pTree->getDropTargetNode(), nullptr);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100110:A11", "100110:A1", "100110:A"}));
    EXPECT_EQ(names(root()), (std::vector<std::string>{"B"}));
    m_pTree->deleteNode(root()); // the root stays
    m_pTree->deleteSubNodes(root());
    EXPECT_TRUE(root().m_children.empty());
    int w = 0;
    int h = 0;
    m_pTree->setShowRootNode(false);
    m_pTree->getTotalSize(w, h);
    EXPECT_EQ(h, 0);
}

TEST_F(TreeControlTest, ClicksSelectToggleAndReportInOrder)
{
    m_pTree->setMultipleSelection(true);
    TreeNode* a = node(root(), "A");
    node(*a, "A1");
    TreeNode* b = node(root(), "B");
    node(root(), "C");
    m_pTree->invalidate(0);

    // Icon area: expanded first, then 100108; no selection.
    m_listener.m_events.clear();
    Point p = iconAt(1, 1);
    EXPECT_TRUE(click(p.x, p.y));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:A", "100108:A+"}));
    EXPECT_EQ(m_pTree->getSelectedNode(), nullptr);
    // Double click on the text: 100109 before the flag changes.
    m_listener.m_events.clear();
    p = textAt(1, 1);
    EXPECT_TRUE(click(p.x, p.y, 3));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:A", "100109:A+"}));
    EXPECT_FALSE(a->m_bExpanded);

    // Rows now: <root>, A, B, C.
    m_listener.m_events.clear();
    p = textAt(1, 2);
    click(p.x, p.y);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:B", "100106:B"}));
    p = textAt(1, 3);
    click(p.x, p.y, 1, 1, QV::UIA::kModShift);
    click(p.x, p.y, 2);
    m_listener.m_events.clear();
    click(p.x, p.y); // already selected: nothing but the mouse event
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:C"}));
    m_listener.m_events.clear();
    p = textAt(1, 2);
    click(p.x, p.y, 1, 1, QV::UIA::kModShift); // toggles B off, C stays
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:B", "100107:B"}));
    EXPECT_TRUE(root().m_children[2]->m_bSelected);
    m_pTree->setSelectedNode(*b);
    m_pTree->getRootNode()->m_children[2]->m_bSelected = true;
    m_listener.m_events.clear();
    p = textAt(1, 1);
    click(p.x, p.y); // every selected node gets 100107 first
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:A", "100107:B", "100107:C", "100106:A"}));
    m_listener.m_events.clear();
    EXPECT_FALSE(click(p.x, p.y, 1, 2));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101:A"}));
    // Right of the text: no node.
    m_listener.m_events.clear();
    click(140, p.y);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101"}));
}

TEST_F(TreeControlTest, DragStartDropAndEdgeAutoScroll)
{
    for (int i = 0; i < 30; ++i)
        node(root(), ("n" + std::to_string(i)).c_str());
    m_pTree->setDragEnabled(true);
    m_pTree->invalidate(0);
    const Point p = textAt(1, 1);
    click(p.x, p.y);
    m_listener.m_events.clear();
    moveTo(p.x, p.y + 20);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100102"}));
    moveTo(p.x, p.y + 30);
    EXPECT_EQ(m_listener.m_events.size(), 1u);
    click(p.x, p.y, 2);

    // Drops disabled: swallowed without asking.
    QV::UIA::DragDropRequestEventData over;
    over.m_iX = p.x;
    over.m_iY = 90;
    m_listener.m_events.clear();
    EXPECT_TRUE(m_pTree->sendEvent(1300, &over));
    EXPECT_TRUE(m_listener.m_events.empty());
    EXPECT_EQ(over.m_pTarget, nullptr);

    m_pTree->setDropEnabled(true);
    EXPECT_TRUE(m_pTree->sendEvent(1300, &over));
    EXPECT_EQ(over.m_pTarget, m_pTree);
    ASSERT_NE(m_pTree->getDropTargetNode(), nullptr);
    // Near the bottom edge (view bottom 97, the zone of half a line from 89): slowly, a pixel a
    // tick at the zone's inner end and one more for every two pixels nearer the edge.
    EXPECT_EQ(m_pTree->getAutoScrollStep(), -1);
    frameTicks(4); // the tree's timer fires on every second frame tick
    EXPECT_EQ(m_pTree->getOrigin().y, -2);
    // The view's top is 3: its zone ends at 11; above the view nothing scrolls.
    const std::pair<int, int> steps[] = {{89, -1}, {96, -4}, {88, 0}, {50, 0},
                                         {11, 0},  {10, 1},  {3, 4},  {1, 0}};
    for (const auto& [y, step] : steps)
    {
        over.m_iY = y;
        m_pTree->sendEvent(1300, &over);
        EXPECT_EQ(m_pTree->getAutoScrollStep(), step) << y;
    }
    // A drag that leaves the tree stops its scrolling.
    QV::UIA::DragDropEventData left({}, nullptr, false);
    m_pTree->sendEvent(QV::UIA::kEventDragLeave, &left);
    EXPECT_EQ(m_pTree->getAutoScrollStep(), 0);
    over.m_iY = 50;
    m_pTree->sendEvent(1300, &over);
    frameTicks(4);
    EXPECT_EQ(m_pTree->getOrigin().y, -2);
    m_listener.m_bAccept = false;
    m_pTree->sendEvent(1300, &over);
    EXPECT_EQ(m_pTree->getDropTargetNode(), nullptr);
    m_listener.m_bAccept = true;
    m_pTree->sendEvent(1300, &over);
    TreeNode* target = m_pTree->getDropTargetNode();
    ASSERT_NE(target, nullptr);
    m_listener.m_events.clear();
    QV::UIA::DragDropReceiveEventData drop(over);
    EXPECT_TRUE(m_pTree->sendEvent(1301, &drop));
    QV::UIA::DragDropFinishedEventData done(0, nullptr, false);
    EXPECT_TRUE(m_pTree->sendEvent(1304, &done));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100104:" + target->m_strName, "100105"}));
    EXPECT_EQ(m_pTree->getDropTargetNode(), nullptr);
}

TEST_F(TreeControlTest, ADropGoesToTheNodeUnderTheRestingPointerAfterTheTreeScrolled)
{
    for (int i = 0; i < 30; ++i)
        node(root(), ("n" + std::to_string(i)).c_str());
    m_pTree->setDropEnabled(true);
    m_pTree->invalidate(0);
    // The pointer comes to rest over n7 in the bottom edge's band (rows of 11 from the view's top 3,
    // the root's row first).
    QV::UIA::DragDropRequestEventData over;
    over.m_iX = textAt(0, 8).x;
    over.m_iY = 93;
    EXPECT_TRUE(m_pWindow->getFormManager()->sendEvent(1300, &over));
    ASSERT_EQ(over.m_pTarget, m_pTree);
    ASSERT_NE(m_pTree->getDropTargetNode(), nullptr);
    EXPECT_EQ(m_pTree->getDropTargetNode()->m_strName, "n7");
    // The tree scrolls under it by 3 pixels a timer tick: after four ticks n8 lies under the pointer
    // and takes the highlight, asked for again without the pointer moving.
    m_listener.m_events.clear();
    frameTicks(8);
    EXPECT_EQ(m_pTree->getOrigin().y, -12);
    ASSERT_NE(m_pTree->getDropTargetNode(), nullptr);
    EXPECT_EQ(m_pTree->getDropTargetNode()->m_strName, "n8");
    EXPECT_NE(std::find(m_listener.m_events.begin(), m_listener.m_events.end(), "100103:n8"), m_listener.m_events.end());
    // The drop, as the drag manager hands it to the target with the window's point: on n8.
    m_listener.m_events.clear();
    QV::UIA::DragDropReceiveEventData drop(over);
    drop.m_iY = 93 + 500;
    EXPECT_TRUE(over.m_pTarget->sendEvent(1301, &drop));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100104:n8"}));

    // A node under the pointer that refuses the drag after the scroll takes no drop.
    QV::UIA::DragDropFinishedEventData done(0, nullptr, false);
    m_pTree->sendEvent(1304, &done);
    over.m_pTarget = nullptr;
    m_pWindow->getFormManager()->sendEvent(1300, &over);
    ASSERT_EQ(over.m_pTarget, m_pTree);
    m_listener.m_bAccept = false;
    frameTicks(8);
    EXPECT_EQ(m_pTree->getDropTargetNode(), nullptr);
    m_listener.m_events.clear();
    EXPECT_TRUE(over.m_pTarget->sendEvent(1301, &drop));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100103:n9", "100104"}));
}

TEST_F(TreeControlTest, ScrollToNodeOpensItsAncestorsSilentlyAndCentresIt)
{
    for (int i = 0; i < 20; ++i)
        node(root(), ("n" + std::to_string(i)).c_str());
    TreeNode* deep = node(*node(*node(*root().m_children[15], "x"), "y"), "z");
    m_listener.m_events.clear();
    EXPECT_TRUE(m_pTree->scrollToNode(deep, true));
    EXPECT_TRUE(m_listener.m_events.empty());
    // Row offset of z: 16 rows of the root's children up to n15, then x, y, z: 19 x 11.
    // The view is 94 high while a vertical bar shows: origin y = 47 - 209.
    EXPECT_EQ(m_pTree->getOrigin().y, 47 - 209);
    const Rect pos = m_pTree->getNodePos(*deep);
    EXPECT_EQ(pos.top(), 209 + 1 - 162);
    EXPECT_FALSE(m_pTree->scrollToNode(nullptr, false));
    m_pTree->collapseNode(*root().m_children[15]);
    EXPECT_FALSE(m_pTree->scrollToNode(deep, false));
}

TEST_F(TreeControlTest, DrawsRowsIconsPlusAndTheSelection)
{
    TreeNode* a = node(root(), "A");
    a->m_iIconIndex = 1;
    node(root(), "B"); // no icon: "+"
    m_pTree->setItemDrawMode(QV::KGL::eDrawModeColor);
    m_pTree->setItemColor(0xFF000010);
    m_pTree->setSelectedNode(*a);
    QV::UIA::Picture p;
    fill(p, 300, 200, 0xFF000000);
    m_pTree->onDraw(p);
    const Point iconA = iconAt(1, 1);
    EXPECT_EQ(p.getPixel(iconA.x, iconA.y), 0xFF00A001u);
    // The selected row is filled with the selection colour over its whole width.
    EXPECT_NE(p.getPixel(140, 3 + 11 + 5), 0xFF000010u);
    EXPECT_NE(p.getPixel(140, 3 + 11 + 5), 0xFF000000u);
    EXPECT_EQ(p.getPixel(140, 3 + 22 + 5), 0xFF000010u);
    // B's "+" glyph (0x2B) in the icon place; A's text glyph 'A' after the gap.
    EXPECT_EQ(p.getPixel(iconAt(1, 2).x + 1, 3 + 22 + 4), 0xFF00002Bu);
    EXPECT_EQ(p.getPixel(textAt(1, 1).x + 1, 3 + 11 + 4), 0xFF000041u);

    // Copied panel properties load the copied picture through the form.
    QV::KGL::DETAIL::PanelItem look;
    look.setDrawMode(QV::KGL::eDrawModePicture);
    look.setPictureID(40, nullptr, false);
    m_pTree->setBackgroundPanelPropertiesFrom(look);
    EXPECT_NE(m_pTree->getBackgroundPicture(), nullptr);
    m_pTree->onDraw(p);
    EXPECT_EQ(p.getPixel(1, 1), 0xFF00A000u);
}

TEST_F(TreeControlTest, RecordsOfEveryVersionReadAndWriteBack)
{
    TreeControl source;
    source.setMultipleSelection(true);
    source.setIndent(7);
    source.setItemColor(0xFF112233);
    source.setScrollbarFGColor(0xFF445566);
    WriteStream out;
    ASSERT_TRUE(source.write(out.get()));
    const std::string v6 = out.bytes();
    TreeControl copy;
    ReadStream in(v6);
    ASSERT_TRUE(copy.read(in.get()));
    EXPECT_TRUE(copy.getMultipleSelection());
    EXPECT_EQ(copy.getIndent(), 7);
    WriteStream again;
    ASSERT_TRUE(copy.write(again.get()));
    EXPECT_EQ(again.bytes(), v6);

    // The old layout: version 4 with colours and the font reference.
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersion_3_0_4);
    WriteStream old;
    ASSERT_TRUE(source.write(old.get()));
    const std::string v4 = old.bytes();
    EXPECT_EQ(v4.size(), 29u + 4u + 1u + 16u + 16u + 1u + 8u);
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    TreeControl fromOld;
    ReadStream oldIn(v4);
    ASSERT_TRUE(fromOld.read(oldIn.get()));
    EXPECT_EQ(fromOld.getItemColor(), 0xFF112233u);
    EXPECT_EQ(fromOld.getItemHeight(), 0u); // computed at init
    EXPECT_EQ(fromOld.getHorzScrollbarFGColor(), 0xFF112233u);

    Bytes base;
    base.u32(6).s32(0).s32(0).s32(10).s32(10).u8(0).u32(0).u32(3);
    for (uint32_t version : {0u, 1u})
    {
        ReadStream r(Bytes(base).u32(version).str());
        EXPECT_TRUE(TreeControl().read(r.get())) << version;
    }
    ReadStream v2(Bytes(base).u32(2).u8(1).s32(2).s32(3).s32(4).u32(0).u32(0x00FFFFFF).u32(1).u32(2).u32(0).str());
    TreeControl two;
    ASSERT_TRUE(two.read(v2.get()));
    EXPECT_EQ(two.getBackgroundDrawMode(), QV::KGL::eDrawModeNone); // transparent colour
    ReadStream v3(
        Bytes(base).u32(3).u8(0).s32(1).s32(3).s32(4).u32(0).u32(0xFF000001).u32(2).u32(3).u32(0).ref(5).str());
    TreeControl three;
    ASSERT_TRUE(three.read(v3.get()));
    EXPECT_EQ(three.getItemFontID(), 5u);
    EXPECT_EQ(three.getBackgroundDrawMode(), QV::KGL::eDrawModeColor);
    // Version 5: as 6 without the pane record.
    std::string v5 = v6.substr(0, v6.size() - (4 + 9 * 20 + 16 + 48 + 16));
    v5[29] = 5;
    TreeControl five;
    ReadStream v5In(v5);
    ASSERT_TRUE(five.read(v5In.get()));
    EXPECT_EQ(five.getIndent(), 7);
    ReadStream v7(Bytes(base).u32(7).str());
    EXPECT_FALSE(TreeControl().read(v7.get()));

    // A pane record of another version inside the tree record fails the whole read.
    std::string badPane = v6;
    const size_t paneAt = v6.size() - (4 + 9 * 20 + 16 + 48 + 16);
    badPane[paneAt] = 2;
    ReadStream bad(badPane);
    EXPECT_FALSE(TreeControl().read(bad.get()));
}
