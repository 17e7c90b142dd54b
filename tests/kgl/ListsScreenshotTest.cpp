// A tree and a simple list in a toolkit window on a real X server (Xvfb): the test starts itself
// again under xvfb-run, where the window is shown through the X11 video driver and the screen is
// read back and compared at chosen pixels. The font is a picture font of 6-pixel blocks.
#include "KglTestSupport.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/uia/ScreenGrab.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr const char* kListsShotVariable = "DISQORA_LISTS_SCREENSHOT";
constexpr int kListsShotWidth = 360;
constexpr int kListsShotHeight = 200;
constexpr uint32_t kListsShotBackground = 0xFF283038;

class ListsScreenshot : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        QV::GP::FileTypeManager::init();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Region::deInit();
    }
};

// Picture 30: 256 glyphs 6 wide and 8 high, a light block with a dark column at the right;
// picture 40: three 8x8 icons (folder colours).
bool listsShotResources(const std::filesystem::path& folder, QV::UIA::AppModule& module)
{
    QV::UIA::Picture glyphs;
    glyphs.setSize(256 * 6, 8, true);
    glyphs.clear(0x00000000);
    for (int n = 33; n < 256; ++n)
        glyphs.fillArea(n * 6, 1, 5, 6, 0xFFE0E0E0);
    QV::UIA::Picture icons;
    icons.setSize(8, 24, true);
    icons.clear(0x00000000);
    icons.fillArea(0, 1, 8, 6, 0xFFD0A040);
    icons.fillArea(0, 9, 8, 6, 0xFFF0C060);
    icons.fillArea(1, 17, 6, 6, 0xFF60A0F0);
    QV::UIA::ResourceContainer writer;
    if (!writer.openWrite(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":lists.vrc"),
                          false))
        return false;
    const std::string glyphTGA = tgaOf(glyphs);
    const std::string iconTGA = tgaOf(icons);
    const std::string table = Bytes()
                                  .u32(3)
                                  .s32(2)
                                  .u32(30)
                                  .properties(true, 1, 1, 0, 0, 0, 0, 0)
                                  .u32(40)
                                  .properties(true, 1, 3, 0, 0, 0, 0, 0)
                                  .str();
    const std::string fonts = Bytes().u32(3).s32(1).u32(1).u32(0).str();
    const std::string font = Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str();
    writer.addResource(0x58544741u, 30, glyphTGA.data(), glyphTGA.size());
    writer.addResource(0x58544741u, 40, iconTGA.data(), iconTGA.size());
    writer.addResource(0x504D2020u, 1, table.data(), table.size());
    writer.addResource(0x464D2020u, 1, fonts.data(), fonts.size());
    writer.addResource(0x464E5420u, 1, font.data(), font.size());
    writer.close();
    setenv("DISQORA_RESOURCES", folder.c_str(), 1);
    return module.registerResourceContainer("lists");
}

void listsShotPPM(const std::string& path, const QV::UIA::Picture& shot)
{
    std::ofstream ppm(path, std::ios::binary);
    ppm << "P6\n" << shot.getWidth() << " " << shot.getHeight() << "\n255\n";
    for (int i = 0; i < shot.getWidth() * shot.getHeight(); ++i)
    {
        const uint32_t p = shot.getPixels()[i];
        const char bytes[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        ppm.write(bytes, 3);
    }
}

} // namespace

TEST(ListsScreenshotRun, TreeAndListOnAnXServer)
{
    if (!testsupport::haveTool("xvfb-run") || !testsupport::haveTool("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // Kept beside the test program in the build tree for review, never in the working folder.
    const std::filesystem::path shot = self.parent_path() / "lists-screenshot.ppm";
    const testsupport::CommandResult result = testsupport::runCommand(
        {"env", std::string(plat::NativeWindow::kVideoDriverVariable) + "=x11", "ASAN_OPTIONS=detect_leaks=0",
         std::string(kListsShotVariable) + "=" + shot.string(), "xvfb-run", "-a", "-s", "-screen 0 800x600x24",
         self.string(), "--gtest_filter=ListsScreenshot.OnTheXServer"});
    if (result.output.find("xvfb-run: error") != std::string::npos)
        GTEST_SKIP() << "Xvfb does not start here: " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// Runs only when started by the test above, on the X server.
TEST_F(ListsScreenshot, OnTheXServer)
{
    const char* output = std::getenv(kListsShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by ListsScreenshotRun under Xvfb";
    const std::filesystem::path folder = std::filesystem::path(output).parent_path() / "lists-screenshot-resources";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(listsShotResources(folder, module));
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));

    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    window.setResourceManager(&resources);
    QV::KGL::Form form;
    form.setResourceManager(&resources);
    form.resize(Point(kListsShotWidth, kListsShotHeight));
    form.setBackgroundColor(kListsShotBackground);
    form.init();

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

    QV::UIA::WindowBase::CreateData data;
    data.setRect(Rect(0, 0, 0, 0));
    data.setFlags(QV::UIA::WindowBase::CreateData::ePositionGiven |
                  QV::UIA::WindowBase::CreateData::eContentPosition);
    data.setStyle(0x80);
    ASSERT_TRUE(window.create(data));
    window.show(true);

    QV::UIA::Picture shot;
    Point at;
    bool shown = false;
    for (int attempt = 0; attempt < 400 && !shown; ++attempt)
    {
        plat::EventLoop::runOnce(20);
        pump();
        at = Point(0, 0);
        window.toScreen(at);
        std::vector<uint32_t> pixels;
        shown = screengrab::grab(at.x, at.y, kListsShotWidth, kListsShotHeight, pixels) &&
                shot.setSize(kListsShotWidth, kListsShotHeight, true);
        if (shown)
        {
            std::copy(pixels.begin(), pixels.end(), shot.getPixels());
            shown = shot.getPixel(kListsShotWidth - 5, kListsShotHeight - 5) == kListsShotBackground &&
                    shot.getPixel(12, 12) != kListsShotBackground;
        }
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    listsShotPPM(output, shot);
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
