// A grid list in a toolkit window on a real X server (Xvfb): the test starts itself again under
// xvfb-run, where the window is shown through the X11 video driver and the screen is read back and
// compared at chosen pixels. The font is a picture font of 6-pixel blocks.
#include "KglTestSupport.h"
#include "ScreenshotSupport.h"
#include "kgl/src/Lists/ListControlCustomControls_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Both tests below use this name: the first passes it to runOnXServer, the second to shotPath, and
// a null path makes the second skip itself.
constexpr const char* kGridShotVariable = "DISQORA_GRID_SCREENSHOT";
constexpr int kGridShotWidth = 320;
constexpr int kGridShotHeight = 180;
// The four colours differ from one another, so one pixel read back is enough to tell which part of
// the list was drawn there.
constexpr uint32_t kGridShotBackground = 0xFF283038;
constexpr uint32_t kGridShotHeader = 0xFF404850;
constexpr uint32_t kGridShotCell = 0xFF181C20;
constexpr uint32_t kGridShotSelected = 0xFF3060A0;

using GridScreenshot = ScreenshotTest;

class GridShotList : public QV::KGL::DETAIL::ListControlCustomControls
{
public:
    GridShotList() : ListControlCustomControls(3)
    {
        // Thirty rows are more than the 160-pixel-high list can show, and the scrollbar check at
        // the end of the test relies on that.
        for (int i = 0; i < 30; ++i)
            m_rows.push_back(
                {"Track number " + std::to_string(i), std::to_string(120 + i), i % 2 ? "8A" : "11B"});
        // Sized only once the rows exist, because the two selection methods index this vector
        // without a range check.
        m_selected.assign(m_rows.size(), false);
    }
    int getNumRows() const override { return static_cast<int>(m_rows.size()); }
    void setRowSelected(int row, bool selected) override { m_selected[static_cast<size_t>(row)] = selected; }
    bool getRowSelected(int row) const override { return m_selected[static_cast<size_t>(row)]; }
    void getCellValue(int row, int dataCol, QV::KGL::AlphaNumericalValue& value) override
    {
        // Row and column are plain indexes, so callers have to stay within rows 0 to 29 and
        // columns 0 to 2.
        value.setString(m_rows[static_cast<size_t>(row)][static_cast<size_t>(dataCol)]);
    }
    const std::string& getHeaderText(int dataCol) override { return m_headers[static_cast<size_t>(dataCol)]; }
    int getCellType(int) const override { return 2; }
    int getIcon1Index(int) const override { return -1; }
    int getIcon2Index(int) const override { return -1; }

    std::vector<std::vector<std::string>> m_rows;
    std::vector<bool> m_selected;
    std::vector<std::string> m_headers{"Title", "BPM", "Key"};
};

// The block font, picture 30 in the picture table.
bool gridShotResources(const std::filesystem::path& folder, QV::UIA::AppModule& module)
{
    std::vector<ShotResource> resources = blockFontResources();
    // Adds a picture table with one entry: picture 30, with alpha, a single frame and no borders.
    resources.push_back({0x504D2020u, 1, Bytes().u32(3).s32(1).u32(30).properties(true, 1, 1, 0, 0, 0, 0, 0).str()});
    return registerShotResources(folder, "grid", resources, module);
}

} // namespace

TEST(GridScreenshotRun, GridListOnAnXServer)
{
    xvfbshot::runOnXServer(kGridShotVariable, "grid-screenshot.ppm", "GridScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(GridScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(kGridShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by GridScreenshotRun under Xvfb";
    ASSERT_TRUE(gridShotResources(shotResourceFolder(output, "grid"), module));
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));

    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    QV::KGL::Form form;
    initShotForm(window, form, &resources, kGridShotWidth, kGridShotHeight, kGridShotBackground);

    auto* grid = new GridShotList();
    grid->setPosition(Rect(10, 10, 300, 170));
    form.addControl(grid);
    grid->setVisible(true);
    grid->setEnable(true);
    grid->setListFontID(1);
    grid->setHeaderFontID(1);
    grid->setListTextBorderLeft(2);
    grid->setListTextBorderTop(1);
    grid->setListTextBorderBottom(1);
    grid->setHeaderTextBorderLeft(2);
    grid->setHeaderTextBorderTop(2);
    grid->setHeaderTextBorderBottom(2);
    grid->setBackgroundColor(0xFF101418);
    grid->setHeaderColor(kGridShotHeader);
    grid->setListColor(kGridShotCell);
    grid->setListSelectionColor(kGridShotSelected);
    // The widths add up to 240 and fit into the 290-pixel-wide list, so the three columns checked
    // below are on screen in full.
    grid->setColumnWidth(0, 130);
    grid->setColumnWidth(1, 50);
    grid->setColumnWidth(2, 60);
    // Two rows are selected together and both are checked later, so the list has to be in multiple
    // mode first.
    grid->setSelectionMode(QV::KGL::eSelectionMultiple);
    grid->selectRow(2, true, false);
    grid->selectRow(3, true, false);
    grid->invalidate(0);
    window.getFormManager()->addForm(&form, true);

    ASSERT_TRUE(showFrameless(window));

    // The work area is used as window coordinates in the condition below, while the rectangles
    // from getCellPos get the grid's origin added first.
    const Rect work = grid->getWorkArea();
    QV::UIA::Picture shot;
    const bool shown = grabShot(
        window, kGridShotWidth, kGridShotHeight,
        [&](const std::vector<uint32_t>& p) {
            // Two places have to be right before a shot is accepted: a form pixel outside the
            // grid, at (315, 175), and the first pixel of the header. A window that has drawn only
            // its background does not pass.
            return p[size_t(kGridShotHeight - 5) * kGridShotWidth + kGridShotWidth - 5] == kGridShotBackground &&
                   p[size_t(work.top() + 1) * kGridShotWidth + size_t(work.left() + 1)] == kGridShotHeader;
        },
        output, shot);
    ASSERT_TRUE(shown) << "the window never showed its forms";
    const Point o(grid->getRect().left(), grid->getRect().top());
    auto at = [&](int row, int col, int dx, int dy)
    {
        // The offsets dx and dy count from the cell's top left corner. Row 0 holds "Track number
        // 0", 14 blocks of 6 pixels after a border of 2, so its text ends at 86 and dx 120 meets
        // only the fill of the 130-pixel column.
        const Rect cell = grid->getCellPos(row, col);
        return shot.getPixel(o.x + cell.left() + dx, o.y + cell.top() + dy);
    };
    // Header cells, a plain row's fill, a selected row's fill, a text block, the column gap.
    const Rect heading = grid->getCellPos(-1, 1);
    EXPECT_EQ(shot.getPixel(o.x + heading.right() - 2, o.y + heading.top() + 1), kGridShotHeader);
    EXPECT_EQ(at(0, 0, 120, 1), kGridShotCell);
    EXPECT_EQ(at(2, 0, 120, 1), kGridShotSelected);
    EXPECT_EQ(at(3, 2, 50, 1), kGridShotSelected);
    // Border 2, block 0, then 2 pixels into that block: the first letter of a row that is not
    // selected.
    EXPECT_EQ(at(1, 0, 2 + 6 * 0 + 2, 4), 0xFFE0E0E0u);
    // Column 0 is 130 pixels wide, so dx 131 lies past it and shows the list's own background.
    EXPECT_EQ(at(1, 0, 131, 4), 0xFF101418u);
    EXPECT_TRUE(grid->isVertScrollbarShown());

    // The form is a local declared after the window and is destroyed before it, so it is taken out
    // of the window's form manager first. The resources are stopped last, when the window that
    // drew with them is gone.
    window.getFormManager()->removeForm(&form);
    window.destroy();
    pump();
    resources.deInit();
}
