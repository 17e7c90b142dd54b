// A tree and a simple list in a toolkit window on a real X server (Xvfb): the test starts itself
// again under xvfb-run, where the window is shown through the X11 video driver and the screen is
// read back and compared at chosen pixels. The font is a picture font of 6-pixel blocks.
#include "KglTestSupport.h"
#include "ScreenshotSupport.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr const char* kListsShotVariable = "DISQORA_LISTS_SCREENSHOT";
constexpr int kListsShotWidth = 360;
constexpr int kListsShotHeight = 200;
constexpr uint32_t kListsShotBackground = 0xFF283038;

using ListsScreenshot = ScreenshotTest;

// The block font, picture 30; picture 40: three 8x8 icons (folder colours).
bool listsShotResources(const std::filesystem::path& folder, QV::UIA::AppModule& module)
{
    QV::UIA::Picture icons;
    icons.setSize(8, 24, true);
    icons.clear(0x00000000);
    icons.fillArea(0, 1, 8, 6, 0xFFD0A040);
    icons.fillArea(0, 9, 8, 6, 0xFFF0C060);
    icons.fillArea(1, 17, 6, 6, 0xFF60A0F0);
    std::vector<ShotResource> resources = blockFontResources();
    resources.push_back({0x58544741u, 40, tgaOf(icons)});
    resources.push_back({0x504D2020u, 1,
                         Bytes()
                             .u32(3)
                             .s32(2)
                             .u32(30)
                             .properties(true, 1, 1, 0, 0, 0, 0, 0)
                             .u32(40)
                             .properties(true, 1, 3, 0, 0, 0, 0, 0)
                             .str()});
    return registerShotResources(folder, "lists", resources, module);
}

} // namespace

TEST(ListsScreenshotRun, TreeAndListOnAnXServer)
{
    xvfbshot::runOnXServer(kListsShotVariable, "lists-screenshot.ppm", "ListsScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(ListsScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(kListsShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by ListsScreenshotRun under Xvfb";
    ASSERT_TRUE(listsShotResources(shotResourceFolder(output, "lists"), module));
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));

    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    QV::KGL::Form form;
    initShotForm(window, form, &resources, kListsShotWidth, kListsShotHeight, kListsShotBackground);

    auto* tree = new QV::KGL::TreeControl();
    tree->setPosition(Rect(10, 10, 150, 110));
    tree->setIconPictureID(40);
    tree->setBackgroundDrawMode(QV::KGL::eDrawModeColor);
    tree->setBackgroundColor(0xFF101820);
    form.addControl(tree);
    tree->setItemFontID(1);
    tree->setItemDrawMode(QV::KGL::eDrawModeColor);
    tree->setItemColor(0xFF101820);
    tree->setItemSelectionColor(0xFF3060A0);
    QV::KGL::TreeControl::Node& root = *tree->getRootNode();
    tree->setShowRootNode(false);
    for (const char* name : {"Collection", "Playlists", "History", "Crates", "Prepare", "Folders", "Radio"})
    {
        QV::KGL::TreeControl::Node* node = tree->addSubNode(root, name, 0, false, nullptr);
        node->m_iIconIndex = 0;
        node->m_iOpenIconIndex = 1;
        for (const char* sub : {"House", "Techno"})
            tree->addSubNode(*node, sub, 0, true, nullptr)->m_iIconIndex = 2;
    }
    tree->expandNode(*root.m_children[1]);
    tree->setSelectedNode(*root.m_children[1]->m_children[0]);
    tree->invalidate(0);

    auto* list = new QV::KGL::ListControl();
    list->setPosition(Rect(170, 10, 350, 110));
    list->setBackgroundColor(0xFF181818);
    list->m_columnWidths[0] = 70;
    list->m_columnWidths[1] = 40;
    list->m_columnWidths[2] = 40;
    list->m_columnTitles[0] = "Title";
    list->m_columnTitles[1] = "BPM";
    list->m_columnTitles[2] = "Key";
    list->m_bGridLines = true;
    list->m_uSelectionColor = 0xFF3060A0;
    form.addControl(list);
    list->setHeaderFontID(1);
    list->setListFontID(1);
    list->setHeaderDrawMode(QV::KGL::eDrawModeColor);
    list->setHeaderColor(0xFF404850);
    for (int i = 0; i < 12; ++i)
    {
        const int row = list->addEntry();
        list->setString(row, 0, ("Track number " + std::to_string(i)).c_str());
        list->setString(row, 1, std::to_string(120 + i).c_str());
        list->setString(row, 2, "8A");
    }
    list->setSelection(2, true, false, false);
    list->calcDrawArea();
    window.getFormManager()->addForm(&form, true);

    ASSERT_TRUE(showFrameless(window));

    QV::UIA::Picture shot;
    const bool shown = grabShot(
        window, kListsShotWidth, kListsShotHeight,
        [](const std::vector<uint32_t>& p) {
            return p[(kListsShotHeight - 5) * kListsShotWidth + kListsShotWidth - 5] == kListsShotBackground &&
                   p[12 * kListsShotWidth + 12] != kListsShotBackground;
        },
        output, shot);
    ASSERT_TRUE(shown) << "the window never showed its forms";
    // The tree: rows of 9 pixels + 1 from the view's top (13); Collection, Playlists (open),
    // House (selected), Techno, History...
    const Rect view = tree->getWorkArea();
    const int line = tree->getLineHeight();
    EXPECT_EQ(shot.getPixel(view.left() + 4 + 3, view.top() + 3), 0xFFD0A040u);              // closed icon
    EXPECT_EQ(shot.getPixel(view.left() + 4 + 3, view.top() + line + 3), 0xFFF0C060u);       // open icon
    EXPECT_EQ(shot.getPixel(view.right() - 8, view.top() + 2 * line + 2), 0xFF3060A0u); // selection
    EXPECT_EQ(shot.getPixel(view.left() + 8 + 3, view.top() + 2 * line + 3), 0xFF60A0F0u);   // child icon
    EXPECT_TRUE(tree->isVertScrollbarShown());
    const Rect handle = tree->getVertHandleRect();
    EXPECT_EQ(shot.getPixel(handle.left() + 1, handle.top() + 1), 0xff516861u);
    // The list: the header band, the selected row's fill, the grid gap after the first column.
    const Rect area = list->getDrawArea();
    EXPECT_EQ(shot.getPixel(area.left() + 60, area.top() + 1), 0xFF404850u);
    const int lline = list->getLineHeight();
    EXPECT_EQ(shot.getPixel(area.left() + 65, area.top() + 3 * lline + 2), 0xFF3060A0u);
    EXPECT_EQ(shot.getPixel(area.left() + 71, area.top() + 2 * lline + 2), 0xFF808080u);

    window.getFormManager()->removeForm(&form);
    window.destroy();
    pump();
    resources.deInit();
}
