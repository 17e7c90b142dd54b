// The row layout: widths shared in a row, the fill row's height, rows switched on and off, the
// popup-free rectangle. Forms are plain toolkit forms of chosen sizes, no window.
#include "Base/GUI/MainWindow/PanelFormManager.h"
#include "gp/src/Region.h"

#include <gtest/gtest.h>

#include <deque>

using Base::GUI::MainWindow::PanelFormManager;
using QV::GP::Point;

namespace
{

// Counts layout passes by overriding the virtual hook and then runs the real layout, so positions
// stay correct while a test checks how often they were computed.
class CountingManager : public PanelFormManager
{
public:
    void onLayout(QV::KGL::Form* form) override
    {
        ++m_iPasses;
        PanelFormManager::onLayout(form);
    }
    // Set this to zero once the rows are built, so that only the calls under test are counted.
    int m_iPasses = 0;
};

class PanelFormManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        m_manager.m_bRowLayout = true;
    }
    void TearDown() override
    {
        // The manager was given plain pointers to the forms, so it has to let go of them before
        // the deque destroys them.
        m_manager.resetForms();
        m_forms.clear();
        QV::GP::Region::deInit();
    }
    QV::KGL::Form& form(int width, int height, bool resizable, bool visible = true)
    {
        // A deque's emplace_back leaves existing elements where they are, so references returned
        // earlier, and the pointers held by the manager, stay valid. A vector would move the forms
        // as it grows.
        QV::KGL::Form& f = m_forms.emplace_back();
        f.resize(Point(width, height));
        f.setVisible(visible);
        if (resizable)
            f.setResizable(true, Point(1, 1));
        return f;
    }
    QV::GP::Rect rectOf(const QV::KGL::Form& f) const { return m_manager.getFormLayout(&f)->m_rect; }

    std::deque<QV::KGL::Form> m_forms;
    CountingManager m_manager;
};

} // namespace

TEST_F(PanelFormManagerTest, ResizableFormsShareWhatTheFixedOnesLeaveAndTheLastTakesTheRest)
{
    QV::KGL::Form& fixedA = form(200, 50, false);
    QV::KGL::Form& r1 = form(10, 50, true);
    QV::KGL::Form& hidden = form(77, 50, true, false);
    QV::KGL::Form& r2 = form(10, 50, true);
    QV::KGL::Form& fixedB = form(100, 50, false);
    QV::KGL::Form& r3 = form(10, 50, true);
    for (QV::KGL::Form* f : {&fixedA, &r1, &hidden, &r2, &fixedB, &r3})
        m_manager.addFormToRow(f, 4, 0);
    m_manager.setWindowSize(1000, 700);

    // The fixed forms take 200 + 100 of the 1000 pixels, leaving 700 for three resizable ones. 700
    // / 3 is 233 with 1 left over, which the last form receives: 234.
    EXPECT_EQ(r1.getSize().x, 233);
    EXPECT_EQ(r2.getSize().x, 233);
    EXPECT_EQ(r3.getSize().x, 234);
    EXPECT_EQ(hidden.getSize().x, 77); // hidden: neither counted nor resized
    EXPECT_EQ(rectOf(r1).left(), 200);
    // 200 + 233 + 233 = 666: the hidden form between r1 and r2 takes no room.
    EXPECT_EQ(rectOf(fixedB).left(), 666);
    EXPECT_EQ(rectOf(r3).right(), 1000);
}

TEST_F(PanelFormManagerTest, TheFillRowTakesTheHeightTheOtherRowsLeave)
{
    QV::KGL::Form& header = form(1000, 60, true);
    QV::KGL::Form& panel = form(1000, 40, true);
    QV::KGL::Form& decks = form(1000, 500, true);
    QV::KGL::Form& browser = form(1000, 10, true);
    QV::KGL::Form& footer = form(1000, 20, false);
    m_manager.addFormEx(&header, 0, 0, 0);
    m_manager.addFormEx(&panel, 1, 0, 0);
    m_manager.addFormEx(&decks, 4, 0, 0);
    // Only the browser is added with 1 as the last argument, and it is the row that absorbs the
    // spare height; its own height of 10 does not count.
    m_manager.addFormEx(&browser, 10, 0, 1);
    m_manager.addFormEx(&footer, 12, 0, 0);
    m_manager.setWindowSize(1000, 720);
    // 720 - 60 - 40 - 500 - 20 = 100. The browser starts below the three upper rows at 600 and the
    // footer follows at 700.
    EXPECT_EQ(browser.getSize().y, 100);
    EXPECT_EQ(rectOf(browser).top(), 600);
    EXPECT_EQ(rectOf(footer).top(), 700);

    // Rows taller than the window: the fill row keeps one pixel and the rows below it move up by
    // the overflow, so the footer still ends at the window's bottom edge.
    m_manager.setWindowSize(1000, 610);
    // The other rows need 620 of 610 pixels, an overflow of 10. The browser stays at 600, and the
    // footer moves from 600 to 590, so the two overlap.
    EXPECT_EQ(browser.getSize().y, 1);
    EXPECT_EQ(rectOf(browser).top(), 600);
    EXPECT_EQ(rectOf(footer).top(), 590);
    EXPECT_EQ(rectOf(footer).bottom(), 610);
}

TEST_F(PanelFormManagerTest, ARowTakesTwentyFourFormsAndRefusesMore)
{
    // The return value is the slot in the row, counted from 0, so the 24 forms get slots 0 to 23.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(m_manager.addFormToRow(&form(10, 10, false), 7, 0), unsigned(i));
    EXPECT_EQ(m_manager.addFormToRow(&form(10, 10, false), 7, 0), PanelFormManager::kNoSlot);
    // Here the row number is refused, not the form: row 24 does not exist, though nothing was ever
    // added to it.
    EXPECT_EQ(m_manager.addFormToRow(&form(10, 10, false), 24, 0), PanelFormManager::kNoSlot);
    // The refused form left the full row's count unchanged.
    EXPECT_EQ(m_manager.getRowFormCount(7), 24u);
}

TEST_F(PanelFormManagerTest, ShowingARowLaysOutOnlyWhenAFormChanged)
{
    QV::KGL::Form& a = form(100, 10, false);
    QV::KGL::Form& b = form(100, 10, false, false);
    m_manager.addFormToRow(&a, 3, 0);
    m_manager.addFormToRow(&b, 3, 0);
    // One visible form is enough for the row to count as visible; b is still hidden.
    EXPECT_TRUE(m_manager.isRowVisible(3));
    m_manager.m_iPasses = 0;
    m_manager.setRowVisible(3, true, true);
    // Showing b is a change, and the last argument asks for a layout, so one pass runs.
    EXPECT_EQ(m_manager.m_iPasses, 1);
    EXPECT_TRUE(b.isVisible());
    m_manager.setRowVisible(3, true, true);
    // Both forms were already visible, so the same call costs no further pass.
    EXPECT_EQ(m_manager.m_iPasses, 1);
    m_manager.setRowVisible(3, false, false);
    // Both forms do change here, but the last argument is false and the layout is left to the
    // caller.
    EXPECT_EQ(m_manager.m_iPasses, 1);
    EXPECT_FALSE(m_manager.isRowVisible(3));
    EXPECT_FALSE(m_manager.isRowVisible(5)); // empty
}

// The rectangle spans x 100 to 500 and y 200 to 400. Where a popup has to avoid it, the expected
// space is the rectangle's near edge on that axis, its top 200 or its left 100, and 0 on the
// other.
TEST_F(PanelFormManagerTest, PopupsAvoidTheFreeRectangleOnlyWhenTheyStartOutsideIt)
{
    m_manager.m_popupFreeLeft = 100;
    m_manager.m_popupFreeTop = 200;
    m_manager.m_popupFreeRight = 500;
    m_manager.m_popupFreeBottom = 400;
    struct Case
    {
        const char* what;
        Point at, size, space;
    } cases[] = {
        {"inside", {150, 250}, {100, 300}, {0, 0}},
        {"above and overlapping", {150, 100}, {100, 300}, {0, 200}},
        {"left and overlapping", {50, 250}, {100, 50}, {100, 0}},
        {"not overlapping", {600, 100}, {50, 50}, {0, 0}},
        {"empty popup", {150, 100}, {0, 300}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Point space(0, 0);
        m_manager.calcPopupSpace(space, c.at, c.size);
        EXPECT_EQ(space, c.space);
    }
    // Right now equals left, so the width is zero. The popup that gave (0, 200) above is left
    // unrestricted.
    m_manager.m_popupFreeRight = 100; // empty rectangle
    Point space(0, 0);
    m_manager.calcPopupSpace(space, Point(150, 100), Point(100, 300));
    EXPECT_EQ(space, Point(0, 0));
}
