// The grid list in a form of a headless window: the engine with its own defaults (geometry over
// the sparse size maps, sort list, hit test, scrolling, selection gestures with their event order,
// keys, column resizing, edit mode, drag and drop, drawing and the origin form), the default
// implementation (text fitting, editors, records of every version), the user-arranged columns
// (hide, show, move, the layout text) and the embedded controls and icons of cells. The font is a
// picture font of 10-pixel glyphs, 7 high.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "ListTestSupport.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/Lists/ListControlCustomControls_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "platform/events/DoubleClick.h"
#include "tests/support/ManualTimers.h"
#include "uia/src/DragDropManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::DETAIL::ListControlBase;
using QV::KGL::DETAIL::ListControlCustomColumns;
using QV::KGL::DETAIL::ListControlCustomControls;
using QV::KGL::DETAIL::ListControlDefImpl;

namespace
{

using GridSortList = ListControlBase::SortList;

// Records "event:row,col" of the grid events.
class GridLog : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID != 100001 && (eventID < 100101 || eventID > 100201))
            return false;
        auto* e = static_cast<ListControlBase::ListControlEventData*>(data);
        m_events.push_back(std::to_string(eventID) + ":" + std::to_string(e->getRow()) + "," +
                           std::to_string(e->getCol()));
        const auto it = m_answers.find(eventID);
        return it != m_answers.end() && it->second;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }
    std::vector<std::string> m_events;
    std::map<uint32_t, bool> m_answers;
};

// The engine with its defaults: rows are a vector of selection flags; each cell fills its
// rectangle with a colour naming it.
class GridBaseOwner : public ListControlBase
{
public:
    int getNumCols() const override { return m_iCols; }
    int getNumRows() const override { return static_cast<int>(m_selected.size()); }
    void setRowSelected(int row, bool selected) override { m_selected[static_cast<size_t>(row)] = selected; }
    bool getRowSelected(int row) const override { return m_selected[static_cast<size_t>(row)]; }
    bool isMultipleSelectionAllowed() const override { return m_bMulti; }
    bool isCellEditable(int, int) const override { return m_bEditable; }
    bool isCellDragSource(int, int) const override { return m_bDragSource; }
    bool isCellDropTarget(int row, int) const override { return row != m_iNoDropRow; }
    bool isColumnSortable(int) const override { return true; }
    void onSortRequest(const GridSortList& list) override { m_sorts.push_back(list); }
    uint32_t getSyncMouseButtons() const override { return m_uButtons; }
    int getOptimalColumnWidth(int) override { return 64; }
    void drawListCell(QV::UIA::Picture& picture, int row, int col, const Rect& rect) override
    {
        picture.fillArea(rect.left(), rect.top(), rect.width(), rect.height(), cellColour(row, col));
        m_drawn.emplace_back(row, col);
    }
    void drawHeaderCell(QV::UIA::Picture& picture, int col, const Rect& rect) override
    {
        picture.fillArea(rect.left(), rect.top(), rect.width(), rect.height(), 0xFFAA0000u | uint32_t(col));
    }
    static uint32_t cellColour(int row, int col) { return 0xFF000000u | uint32_t(row << 8) | uint32_t(col); }

    int m_iCols = 3;
    std::vector<bool> m_selected = std::vector<bool>(10, false);
    bool m_bMulti = true;
    bool m_bEditable = true;
    bool m_bDragSource = true;
    int m_iNoDropRow = -1;
    uint32_t m_uButtons = 0;
    std::vector<GridSortList> m_sorts;
    std::vector<std::pair<int, int>> m_drawn;
};

// A control of the origin form that counts what reaches it.
class GridProbe : public QV::KGL::Control
{
public:
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        m_events.push_back(id);
        if (id >= 1000 && id <= 1099 && data != nullptr)
        {
            const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
            m_points.emplace_back(mouse->m_iX, mouse->m_iY);
        }
        if (id == 1100 && data != nullptr)
            m_keys.push_back(static_cast<const QV::UIA::KeyEventData*>(data)->m_uKey);
        if (id == 1000 && data != nullptr && m_bHandlesRelease &&
            static_cast<const QV::UIA::MouseButtonEventData*>(data)->m_uAction == 2)
            return true;
        return m_bHandles && id == 1000;
    }
    void onDraw(QV::UIA::Picture& picture) override
    {
        picture.fillArea(getRect().left(), getRect().top(), getRect().width(), getRect().height(),
                         0xFF00FF00);
    }
    std::vector<uint32_t> m_events;
    std::vector<Point> m_points;
    std::vector<uint32_t> m_keys;
    bool m_bHandles = false;
    bool m_bHandlesRelease = false;
};

class GridFixture : public ListWindowTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        openListWindow(33, Point(400, 300));
    }
    void TearDown() override
    {
        QV::UIA::DragDropManager::endDragProcess();
        ListWindowTest::TearDown();
    }
    // Puts a list on the form at the rectangle, listened to by the log.
    template <class T> T* place(T* list, Rect rect)
    {
        list->setID(7);
        list->setPosition(rect);
        list->addEventListener(&m_log);
        m_pForm->addControl(list);
        list->setVisible(true);
        list->setEnable(true);
        return list;
    }
    // The form point at the middle of a cell as shown now.
    static Point gridCellPoint(const ListControlBase& list, int row, int col, int dy = 0)
    {
        const Rect cell = list.getCellPos(row, col);
        return Point(list.getRect().left() + list.getOrigin().x + cell.left() + cell.width() / 2,
                     list.getRect().top() + list.getOrigin().y + cell.top() + cell.height() / 2 + dy);
    }
    bool press(Point p, uint32_t action = 1, uint32_t modifiers = 0, uint32_t button = 1)
    {
        auto e = buttonAt(p.x, p.y, action, button, modifiers);
        return m_pWindow->getFormManager()->sendEvent(1000, &e);
    }
    bool click(Point p, uint32_t modifiers = 0)
    {
        const bool pressed = press(p, 1, modifiers);
        press(p, 2, modifiers);
        return pressed;
    }
    bool moveTo(Point p)
    {
        auto e = moveAt(p.x, p.y);
        return m_pWindow->getFormManager()->sendEvent(1001, &e);
    }
    static bool key(ListControlBase& list, uint32_t code)
    {
        QV::UIA::KeyDownEventData e;
        e.m_uKey = code;
        return list.onEvent(1100, &e);
    }

    GridLog m_log;
};

class GridListTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        m_pList = place(new GridBaseOwner(), Rect(0, 0, 340, 290));
    }
    GridBaseOwner* m_pList = nullptr;
};

} // namespace

// ---- Engine geometry ----

TEST_F(GridListTest, GeometryOverTheSparseSizeMapsAgreesWithTheHitTest)
{
    GridBaseOwner fresh;
    fresh.m_selected.clear();
    fresh.m_iCols = 0;
    EXPECT_EQ(fresh.getTotalHeight(), 28); // header 20 + spacing 5 + 3
    EXPECT_EQ(fresh.getTotalWidth(), 0);
    EXPECT_EQ(fresh.getColAt(50), -1);
    GridBaseOwner noHeader;
    noHeader.m_selected.clear();
    struct Headerless : GridBaseOwner
    {
        bool hasHeader() const override { return false; }
    } headerless;
    headerless.m_selected.clear();
    EXPECT_EQ(headerless.getTotalHeight(), 3);

    // Rows 0 and 1 at 25 and 50 below the work area's top; the header takes the first 20.
    EXPECT_EQ(m_pList->getCellPos(0, 0), Rect(0, 25, 100, 45));
    EXPECT_EQ(m_pList->getCellPos(1, 1), Rect(105, 50, 205, 70));
    EXPECT_EQ(m_pList->getCellPos(-1, 2), Rect(210, 0, 310, 20));
    EXPECT_EQ(m_pList->getTotalHeight(), 20 + 5 + 10 * 25 - 5 + 3);

    // Setting the standard width removes the entry: the totals are as if never set.
    const int total = m_pList->getTotalWidth();
    m_pList->setColumnWidth(1, 140);
    EXPECT_EQ(m_pList->getTotalWidth(), total + 40);
    m_pList->setColumnWidth(1, 100);
    EXPECT_EQ(m_pList->getTotalWidth(), total);
    m_pList->setColumnWidth(0, 3);
    EXPECT_EQ(m_pList->getColumnWidth(0), 10);
    m_pList->setMinColumnWidth(0, 40);
    m_pList->setColumnWidth(0, 3);
    EXPECT_EQ(m_pList->getColumnWidth(0), 40);
    EXPECT_EQ(m_log.take(),
              (std::vector<std::string>{"100112:-1,1", "100112:-1,1", "100112:-1,0", "100112:-1,0"}));

    // With rows and columns of their own sizes, the middle and both edges of every cell find it.
    m_pList->m_selected.assign(40, false);
    m_pList->m_iCols = 6;
    m_pList->setRowHeight(3, 60);
    m_pList->setRowHeight(4, 8);
    m_pList->setRowHeight(20, 33);
    m_pList->setColumnWidth(2, 17);
    m_pList->setColumnWidth(5, 250);
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 6; ++col)
        {
            const Rect cell = m_pList->getCellPos(row, col);
            for (int y : {cell.top(), (cell.top() + cell.bottom()) / 2, cell.bottom() - 1})
                EXPECT_EQ(m_pList->getRowAt(y - 20), row) << row << " y " << y;
            for (int x : {cell.left(), cell.right() - 1})
                EXPECT_EQ(m_pList->getColAt(x), col) << col << " x " << x;
        }
    EXPECT_EQ(m_pList->getTotalHeight(), 20 + 5 + 40 * 25 - 5 + (60 - 20) + (8 - 20) + (33 - 20) + 3);
    m_pList->m_selected.assign(4, false);
    m_pList->onNumRowsChanged();
    m_pList->invalidate(0);
    EXPECT_EQ(m_pList->getRowHeight(20), 20);
    EXPECT_EQ(m_pList->getRowHeight(3), 60);

    // The header band answers row -1 with its column; below the last row a row at or beyond the
    // count.
    const auto header = m_pList->getCellUnderPoint(Point(110, 5));
    EXPECT_EQ(header, std::make_pair(-1, 1));
    const auto below = m_pList->getCellUnderPoint(Point(10, m_pList->getWorkArea().bottom() - 1));
    EXPECT_GE(below.first, 4);
    EXPECT_EQ(m_pList->getCellUnderPoint(Point(400, 5)), std::make_pair(-1, -1));
}

TEST_F(GridListTest, OptimalSizeFitsEveryColumnAndTheContentWithinTheLimit)
{
    m_log.take();
    m_pList->setToOptimalSize(Point(1000, 1000));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100112:-1,0", "100112:-1,1", "100112:-1,2"}));
    EXPECT_EQ(m_pList->getRect(), Rect(0, 0, 3 * 64 + 2 * 5, 20 + 5 + 10 * 25 - 5 + 3));
    EXPECT_FALSE(m_pList->isVertScrollbarShown());
    EXPECT_EQ(m_pList->getOptimalWidth(), 3 * 64 + 2 * 5);
    m_pList->setToOptimalSize(Point(150, 100));
    EXPECT_EQ(m_pList->getRect(), Rect(0, 0, 150, 100));
    EXPECT_TRUE(m_pList->isVertScrollbarShown());
}

TEST_F(GridListTest, SortListKeepsThePrimaryFirstAndIsTrimmedToTheColumns)
{
    m_pList->sortColumn(0, ListControlBase::eSortReverse);
    m_pList->sortColumn(2, ListControlBase::eSortFirst);
    m_pList->sortColumn(1, ListControlBase::eSortReverse);
    EXPECT_EQ(m_pList->m_sorts.back(), (GridSortList{{1, ListControlBase::eSortReverse},
                                                     {2, ListControlBase::eSortFirst},
                                                     {0, ListControlBase::eSortReverse}}));
    m_pList->sortColumn(0, ListControlBase::eSortNone);
    EXPECT_EQ(m_pList->m_sorts.back(),
              (GridSortList{{1, ListControlBase::eSortReverse}, {2, ListControlBase::eSortFirst}}));
    EXPECT_EQ(m_pList->getCurrentSortDirection(0), ListControlBase::eSortNone);
    m_pList->m_iCols = 1;
    m_pList->sortColumn(0, ListControlBase::eSortFirst);
    EXPECT_EQ(m_pList->m_sorts.back(), (GridSortList{{0, ListControlBase::eSortFirst}}));
    const size_t requests = m_pList->m_sorts.size();
    m_pList->refreshSorting();
    EXPECT_EQ(m_pList->m_sorts.size(), requests + 1);
}

TEST_F(GridListTest, ScrollingToARowOrCellMovesTheLeastAndClamps)
{
    m_pList->m_selected.assign(100, false);
    m_pList->m_iCols = 8;
    m_pList->invalidate(0);
    ASSERT_TRUE(m_pList->isVertScrollbarShown());
    m_pList->scrollToRow(2);
    EXPECT_EQ(m_pList->getOrigin(), Point(0, 0));
    m_pList->scrollToRow(50);
    const Rect& work = m_pList->getWorkArea();
    const Rect cell = m_pList->getCellPos(50, 0);
    EXPECT_EQ(cell.bottom() + m_pList->getOrigin().y, work.bottom());
    const Point there = m_pList->getOrigin();
    m_pList->scrollToRow(49);
    EXPECT_EQ(m_pList->getOrigin(), there);
    m_pList->scrollToRow(10);
    EXPECT_EQ(m_pList->getCellPos(10, 0).top() + m_pList->getOrigin().y, 20);
    m_pList->scrollToCell(10, 7);
    EXPECT_EQ(m_pList->getCellPos(10, 7).right() + m_pList->getOrigin().x, work.right());
    m_pList->scrollToCell(10, 0);
    EXPECT_EQ(m_pList->getOrigin().x, 0);
    m_pList->scrollToRow(5000);
    EXPECT_EQ(m_pList->getOrigin().y, work.height() - m_pList->getTotalHeight());
}

// ---- Selection gestures ----

TEST_F(GridListTest, ClicksSelectInTheOrderOfTheirEvents)
{
    m_pList->m_selected[2] = m_pList->m_selected[5] = true;
    m_pList->m_bDragSource = false;
    click(gridCellPoint(*m_pList, 7, 1));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:7,1", "100108:2,0", "100108:5,0", "100107:7,0",
                                                      "100114:7,1"}));
    EXPECT_TRUE(m_pList->isSelected());

    // Command toggles and moves the anchor; Shift selects the range from the anchor; both add it.
    click(gridCellPoint(*m_pList, 3, 1), QV::UIA::kModCommand);
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(m_pList->getAnchorRow(), 3);
    m_log.take();
    click(gridCellPoint(*m_pList, 5, 1), QV::UIA::kModShift);
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:5,1", "100107:4,0", "100107:5,0", "100108:7,0",
                                                      "100114:5,1"}));
    m_pList->m_selected.assign(10, false);
    m_pList->m_selected[9] = true;
    click(gridCellPoint(*m_pList, 1, 1), QV::UIA::kModShift | QV::UIA::kModCommand);
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{0, 1, 1, 1, 0, 0, 0, 0, 0, 1}));

    // Without multiple selection the modifiers are ignored.
    m_pList->m_bMulti = false;
    click(gridCellPoint(*m_pList, 6, 0), QV::UIA::kModShift);
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    click(gridCellPoint(*m_pList, 8, 0), QV::UIA::kModCommand);
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(GridListTest, ASelectedDragSourceRowIsDecidedAtTheReleaseAndASlowSecondClickEdits)
{
    testsupport::ManualTimers timers;
    // A new list's current cell is (0, 0): the first click there moves nothing.
    click(gridCellPoint(*m_pList, 0, 0));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:0,0", "100107:0,0"}));
    // The click that selects opens nothing, however long the user waits.
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());
    // With a second row selected, the press on the first is decided at the release.
    m_pList->m_selected[4] = true;
    press(gridCellPoint(*m_pList, 0, 0));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:0,0"}));
    EXPECT_EQ(m_pList->m_selected[4], true);
    press(gridCellPoint(*m_pList, 0, 0), 2);
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100108:4,0"}));
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());

    // A lone click on the one selected row opens its cell once a double click's time has passed
    // with no further press.
    click(gridCellPoint(*m_pList, 0, 1));
    timers.tick(plat::kDoubleClickMs - 20);
    EXPECT_FALSE(m_pList->isInEditMode());
    timers.tick(20);
    EXPECT_TRUE(m_pList->isInEditMode());
    EXPECT_EQ(m_pList->getEditRow(), 0);
    EXPECT_EQ(m_pList->getEditCol(), 1);
    // The wheel does nothing while editing.
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iX = 20;
    wheel.m_iY = 60;
    wheel.m_iDelta = -3;
    const Point before = m_pList->getOrigin();
    EXPECT_TRUE(m_pList->onEvent(1002, &wheel));
    EXPECT_EQ(m_pList->getOrigin(), before);
    m_pList->endEditMode(false);

    // What follows such a click within the wait keeps the cell closed: the double click's second
    // press, a key, a further press of a series (the third of a triple click); no edit opens on a
    // cell that takes none, nor from a click with a modifier or while rows besides it are selected.
    const auto doubleClick = [&]
    {
        press(gridCellPoint(*m_pList, 0, 1), 3);
        press(gridCellPoint(*m_pList, 0, 1), 2);
    };
    const auto keyDown = [&] { key(*m_pList, 129); };
    for (const auto& after : std::vector<std::function<void()>>{doubleClick, keyDown})
    {
        click(gridCellPoint(*m_pList, 0, 1));
        timers.tick(100);
        after();
        timers.tick(2000);
        EXPECT_FALSE(m_pList->isInEditMode());
        m_pList->m_selected.assign(10, false);
        m_pList->m_selected[0] = true;
    }
    auto third = buttonAt(gridCellPoint(*m_pList, 0, 1).x, gridCellPoint(*m_pList, 0, 1).y, 1, 1, 0);
    third.m_uClickCount = 3;
    m_pWindow->getFormManager()->sendEvent(1000, &third);
    press(gridCellPoint(*m_pList, 0, 1), 2);
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());
    m_pList->m_bEditable = false;
    click(gridCellPoint(*m_pList, 0, 1));
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());
    m_pList->m_bEditable = true;
    click(gridCellPoint(*m_pList, 0, 1), QV::UIA::kModShift);
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());
    m_pList->m_selected.assign(10, false);
    m_pList->m_selected[0] = m_pList->m_selected[3] = true;
    click(gridCellPoint(*m_pList, 0, 1));
    timers.tick(2000);
    EXPECT_FALSE(m_pList->isInEditMode());
    EXPECT_EQ(m_pList->m_selected, (std::vector<bool>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GridListTest, KeysMoveTheCurrentCellThroughTheSelection)
{
    click(gridCellPoint(*m_pList, 9, 2)); // selects the list in its form
    m_pList->m_selected.assign(10, false);
    struct Case
    {
        uint32_t key;
        int row;
        int col;
    };
    GridBaseOwner& list = *m_pList;
    key(list, 22); // Home
    EXPECT_EQ(list.getCurrentRow(), 0);
    for (const Case& c : {Case{130, 1, 2}, Case{129, 0, 2}, Case{129, 0, 2}, Case{131, 0, 1}, Case{131, 0, 0},
                          Case{131, 0, 0}, Case{132, 0, 1}, Case{23, 9, 1}, Case{24, 0, 1}, Case{25, 9, 1}})
    {
        EXPECT_TRUE(key(list, c.key)) << c.key;
        EXPECT_EQ(list.getCurrentRow(), c.row) << c.key;
        EXPECT_EQ(list.getCurrentCol(), c.col) << c.key;
        EXPECT_TRUE(list.getRowSelected(c.row));
    }
    // Shift extends from the anchor; Return selects the current row alone and starts no edit.
    key(list, 129 | QV::UIA::kModShift);
    EXPECT_EQ(list.getNumSelectedRows(), 2);
    m_log.take();
    EXPECT_TRUE(key(list, 13));
    EXPECT_EQ(list.getNumSelectedRows(), 1);
    EXPECT_FALSE(list.isInEditMode());
    EXPECT_FALSE(key(list, 'a'));
    // Keys reach only the selected control.
    m_pForm->onControlSelected(*m_pForm->getControl(7), false);
    EXPECT_FALSE(key(list, 130));
}

TEST_F(GridListTest, HeaderClicksSortAndDividersResizeWithoutSorting)
{
    click(Point(150, 10));
    EXPECT_EQ(m_pList->m_sorts.back(), (GridSortList{{1, ListControlBase::eSortFirst}}));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100113:0,1"}));
    click(Point(150, 10));
    EXPECT_EQ(m_pList->m_sorts.back(), (GridSortList{{1, ListControlBase::eSortReverse}}));
    click(Point(150, 10));
    click(Point(40, 10));
    EXPECT_EQ(m_pList->m_sorts.back(),
              (GridSortList{{0, ListControlBase::eSortFirst}, {1, ListControlBase::eSortFirst}}));
    const size_t sorts = m_pList->m_sorts.size();
    m_log.take();

    // Over the divider after column 0 the list takes the mouse; a drag with the button down
    // resizes (100112 at each move); the release ends the gesture without sorting.
    moveTo(Point(101, 10));
    EXPECT_EQ(m_pList->getMouseDragMode(), ListControlBase::eDragColumnResize);
    EXPECT_EQ(m_pList->getResizeIndex(), 0);
    EXPECT_TRUE(m_pList->hasMouseCapture());
    press(Point(101, 10));
    m_pList->m_uButtons = 1;
    moveTo(Point(130, 10));
    EXPECT_EQ(m_pList->getColumnWidth(0), 130);
    m_pList->m_uButtons = 0;
    press(Point(130, 10), 2);
    EXPECT_EQ(m_pList->m_sorts.size(), sorts);
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100112:-1,0"}));
    EXPECT_FALSE(m_pList->hasMouseCapture());
    // A double click on a divider fits the column, unless that falls below its minimum.
    moveTo(Point(131, 10));
    press(Point(131, 10), 3);
    EXPECT_EQ(m_pList->getColumnWidth(0), 64);
    m_pList->setMinColumnWidth(0, 80);
    m_pList->setColumnWidth(0, 120);
    moveTo(Point(121, 10));
    press(Point(121, 10), 3);
    EXPECT_EQ(m_pList->getColumnWidth(0), 120);
    press(Point(121, 10), 2);
    // The divider left of column 0 belongs to no column: a press cancels it.
    moveTo(Point(300, 150));
    moveTo(Point(1, 10));
    EXPECT_EQ(m_pList->getResizeIndex(), -1);
    press(Point(1, 10));
    EXPECT_EQ(m_pList->getMouseDragMode(), ListControlBase::eDragNone);
    EXPECT_FALSE(m_pList->hasMouseCapture());
}

// ---- Editing ----

TEST_F(GridListTest, EditModeProtocolAndTheEditorsEnd)
{
    EXPECT_TRUE(m_pList->startEditMode(2, 1));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100109:2,1"}));
    EXPECT_TRUE(m_pList->endEditMode(true) == false);
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100111:2,1"})); // no 100110
    EXPECT_FALSE(m_pList->endEditMode(false));
    EXPECT_TRUE(m_pList->endEditMode(true));

    m_pList->m_selected[1] = m_pList->m_selected[3] = true;
    EXPECT_FALSE(m_pList->startEditMode(2, 1));
    m_pList->m_selected.assign(10, false);
    m_pList->m_bEditable = false;
    EXPECT_FALSE(m_pList->startEditMode(2, 1));
    m_pList->m_bEditable = true;

    // The editor's value and its end reach the listeners with the edit cell.
    ASSERT_TRUE(m_pList->startEditMode(4, 2));
    m_log.take();
    QV::KGL::ControlEventData value;
    m_pList->onControlEvent(124, 100001, &value);
    QV::UIA::KeyDownEventData returnKey;
    returnKey.m_uKey = 13;
    QV::KGL::ControlEventData ended(1100, &returnKey);
    EXPECT_TRUE(m_pList->onControlEvent(124, 100005, &ended));
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100001:4,2", "100110:4,2"}));
    EXPECT_FALSE(m_pList->isInEditMode());
    EXPECT_TRUE(m_pList->isSelected());
    // Sorting and moving leave edit mode without notice.
    ASSERT_TRUE(m_pList->startEditMode(4, 2));
    m_pList->sortColumn(1, ListControlBase::eSortFirst);
    EXPECT_FALSE(m_pList->isInEditMode());
    ASSERT_TRUE(m_pList->startEditMode(4, 2));
    m_pList->setPosition(Rect(0, 0, 330, 200));
    EXPECT_FALSE(m_pList->isInEditMode());
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100109:4,2", "100109:4,2"}));
}

// ---- Drag and drop ----

TEST_F(GridListTest, DragStartsPastTheHysteresisAndDropsTargetTheGapBelowALowerHalf)
{
    m_pList->m_selected[3] = true;
    const Point start = gridCellPoint(*m_pList, 3, 0);
    press(start);
    m_pList->m_uButtons = 1;
    moveTo(Point(start.x + 5, start.y + 6)); // 7.8 pixels: not yet
    EXPECT_FALSE(QV::UIA::DragDropManager::s_bInProgress);
    m_log.m_answers[100102] = true; // the owner starts its own
    moveTo(Point(start.x + 8, start.y));
    EXPECT_FALSE(QV::UIA::DragDropManager::s_bInProgress);
    m_log.m_answers[100102] = false;
    moveTo(Point(start.x + 8, start.y + 1));
    ASSERT_TRUE(QV::UIA::DragDropManager::s_bInProgress);
    EXPECT_EQ(QV::UIA::DragDropManager::s_processData.m_uFormat, ListControlBase::getDragDropFormat());
    EXPECT_EQ(QV::UIA::DragDropManager::s_processData.m_pDataProvider, m_pList);
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:3,0", "100102:3,0", "100102:3,0"}));

    // Upper half of row 4 targets row 4, lower half row 5; the lower half of the last row the
    // gap after it, accepted without asking the owner.
    m_log.m_answers[100104] = true;
    struct Case
    {
        int row;
        int dy;
        int target;
    };
    for (const Case& c : {Case{4, -4, 4}, Case{4, 4, 5}, Case{9, 4, 10}})
    {
        QV::UIA::DragDropRequestEventData over;
        const Point p = gridCellPoint(*m_pList, c.row, 1, c.dy);
        over.m_iX = p.x;
        over.m_iY = p.y;
        EXPECT_TRUE(m_pList->onEvent(1300, &over));
        EXPECT_EQ(m_pList->getDropIndicatorRow(), c.target);
        EXPECT_EQ(over.m_pTarget, m_pList);
    }
    m_pList->m_iNoDropRow = 6;
    QV::UIA::DragDropRequestEventData refused;
    const Point six = gridCellPoint(*m_pList, 5, 1, 4);
    refused.m_iX = six.x;
    refused.m_iY = six.y;
    EXPECT_FALSE(m_pList->onEvent(1300, &refused));

    // 4 pixels below the top plus the header: 16 pixels a tick toward the top.
    m_pList->m_selected.assign(40, false);
    m_pList->invalidate(0);
    QV::UIA::DragDropRequestEventData edge;
    edge.m_iX = 50;
    edge.m_iY = 20 + 4;
    m_pList->setOrigin(Point(0, -60), false);
    m_pList->onEvent(1300, &edge);
    EXPECT_EQ(m_pList->getAutoScrollStep(), Point(0, 16));
    m_pList->onEvent(2, nullptr);
    EXPECT_EQ(m_pList->getOrigin(), Point(0, -44));
    QV::UIA::MouseMoveEventData leave;
    m_pList->onEvent(1004, &leave);
    EXPECT_EQ(m_pList->getAutoScrollStep(), Point(0, 0));
    m_log.take();

    QV::UIA::DragDropReceiveEventData drop;
    const Point p = gridCellPoint(*m_pList, 2, 0, -4);
    drop.m_iX = p.x;
    drop.m_iY = p.y;
    m_log.m_answers[100105] = true;
    EXPECT_TRUE(m_pList->onEvent(1301, &drop));
    QV::UIA::DragDropGetDataEventData request(0, nullptr, false);
    m_pList->onEvent(1302, &request);
    QV::UIA::DragDropFinishedEventData finished(0, nullptr, false);
    EXPECT_TRUE(m_pList->onEvent(1304, &finished));
    EXPECT_EQ(m_pList->getDropIndicatorRow(), -1);
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100105:2,0", "100103:2,-1", "100106:-1,-1"}));
}

// A click, then a shift-click further down, taken late on a busy machine: the move to the second
// row comes when the button state already shows the second press held. The first click's release
// ended its press, so the move drags nothing and the shift-click selects the range.
TEST_F(GridListTest, AMoveAfterAReleaseDragsNothingEvenWithTheNextPressHeld)
{
    const Point first = gridCellPoint(*m_pList, 0, 1), last = gridCellPoint(*m_pList, 9, 1);
    click(first);
    m_pList->m_uButtons = 1;
    moveTo(last);
    EXPECT_FALSE(QV::UIA::DragDropManager::s_bInProgress);
    click(last, QV::UIA::kModShift);
    m_pList->m_uButtons = 0;
    EXPECT_EQ(m_pList->m_selected, std::vector<bool>(10, true));
}

// A quick drag: the first move after the press already lies outside the list, over another
// control of the form. The press in a row holds the mouse, so the move reaches the list and starts
// the drag; the drag, the release or a cancelled capture hands the mouse back.
TEST_F(GridListTest, APressInARowHoldsTheMouseUntilTheDragTheReleaseOrACancel)
{
    m_pList->setPosition(Rect(0, 0, 300, 290));
    auto* beside = new GridProbe();
    beside->setID(901);
    beside->setPosition(Rect(320, 0, 400, 290));
    m_pForm->addControl(beside);
    beside->setVisible(true);
    beside->setEnable(true);
    const Point start = gridCellPoint(*m_pList, 2, 0);
    const Point outside(360, start.y + 40);
    auto moves = [&] { return std::count(beside->m_events.begin(), beside->m_events.end(), 1001u); };

    press(start);
    m_pList->m_uButtons = 1;
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), m_pList);
    moveTo(outside);
    EXPECT_TRUE(QV::UIA::DragDropManager::s_bInProgress);
    EXPECT_EQ(moves(), 0);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    EXPECT_EQ(m_pWindow->getFormManager()->getMouseCaptureForm(), nullptr);
    QV::UIA::DragDropManager::endDragProcess();
    m_pList->m_uButtons = 0;

    // Rows that cannot be dragged: the press holds the mouse until the release, wherever it is.
    m_pList->m_bDragSource = false;
    press(start);
    m_pList->m_uButtons = 1;
    moveTo(outside);
    EXPECT_FALSE(QV::UIA::DragDropManager::s_bInProgress);
    EXPECT_EQ(moves(), 0);
    press(outside, 2);
    m_pList->m_uButtons = 0;
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    moveTo(Point(outside.x + 4, outside.y));
    EXPECT_EQ(moves(), 1);

    // A menu opening or the window going to the back takes the mouse away.
    press(start);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), m_pList);
    m_pWindow->getFormManager()->sendEvent(QV::UIA::kEventWindowCaptureCancelled, nullptr);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    press(start, 2);

    // A control of the origin form in the row that takes the release: the mouse is free again.
    auto* inRow = new GridProbe();
    inRow->setID(902);
    inRow->m_bHandlesRelease = true;
    const Rect cell = m_pList->getCellPos(2, 1);
    inRow->setPosition(cell);
    m_pList->getEmbeddedForm()->addControl(inRow);
    inRow->setVisible(true);
    inRow->setEnable(true);
    const Point onControl = gridCellPoint(*m_pList, 2, 1);
    press(onControl);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), m_pList);
    press(onControl, 2);
    EXPECT_EQ(std::count(inRow->m_events.begin(), inRow->m_events.end(), 1000u), 2);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    m_pList->getEmbeddedForm()->removeControl(902);

    // The right button and a press below the last row hold nothing.
    press(start, 1, 0, 2);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    press(start, 2, 0, 2);
    m_pList->m_selected.resize(3);
    m_pList->invalidate(0);
    press(Point(start.x, 250));
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
}

// ---- Dispatch, drawing and the origin form ----

TEST_F(GridListTest, AnEventNobodyHandledReachesTheOriginFormOnce)
{
    auto* probe = new GridProbe();
    probe->setID(900);
    probe->setPosition(Rect(0, 0, 10, 10));
    m_pList->getEmbeddedForm()->addControl(probe);
    probe->setVisible(true);
    probe->setEnable(true);
    QV::UIA::EventData nothing;
    EXPECT_FALSE(m_pList->onEvent(5000, &nothing));
    EXPECT_EQ(std::count(probe->m_events.begin(), probe->m_events.end(), 5000u), 1);
}

TEST_F(GridListTest, DrawingVisitsTheCellsOfTheUpdateAndDrawsTheDropLine)
{
    QV::UIA::Picture picture;
    fill(picture, 400, 300, 0xFF000000);
    m_pList->invalidate(0);
    m_pList->onDraw(picture, QV::GP::Region(m_pList->getRect()));
    EXPECT_EQ(picture.getPixel(50, 30), GridBaseOwner::cellColour(0, 0));
    EXPECT_EQ(picture.getPixel(150, 60), GridBaseOwner::cellColour(1, 1));
    EXPECT_EQ(picture.getPixel(150, 10), 0xFFAA0001u);
    EXPECT_EQ(picture.getPixel(102, 60), 0xFF000000u); // column spacing
    // Only the rows that meet the update are visited.
    m_pList->m_drawn.clear();
    m_pList->onDraw(picture, QV::GP::Region(Rect(0, 50, 340, 75)));
    EXPECT_EQ(m_pList->m_drawn.size(), 2u * 3u);

    // An update inside the header band changes header pixels only; the edited cell is left to
    // its editor.
    fill(picture, 400, 300, 0xFF000000);
    m_pList->onDraw(picture, QV::GP::Region(Rect(0, 0, 340, 22)));
    EXPECT_EQ(picture.getPixel(150, 10), 0xFFAA0001u);
    EXPECT_EQ(picture.getPixel(150, 28), 0xFF000000u);
    ASSERT_TRUE(m_pList->startEditMode(1, 1));
    m_pList->m_drawn.clear();
    m_pList->onDraw(picture, QV::GP::Region(Rect(0, 45, 320, 75)));
    EXPECT_EQ(std::count(m_pList->m_drawn.begin(), m_pList->m_drawn.end(), std::make_pair(1, 1)), 0);
    EXPECT_EQ(std::count(m_pList->m_drawn.begin(), m_pList->m_drawn.end(), std::make_pair(1, 0)), 1);
    m_pList->endEditMode(false);

    // The drop line over row 0 starts 2 above it; after the last row 1 above its bottom.
    m_log.m_answers[100104] = true;
    QV::UIA::DragDropRequestEventData over;
    const Point top = gridCellPoint(*m_pList, 0, 0, -4);
    over.m_iX = top.x;
    over.m_iY = top.y;
    m_pList->onEvent(1300, &over);
    fill(picture, 400, 300, 0xFF000000);
    m_pList->onDraw(picture, QV::GP::Region(m_pList->getRect()));
    // Its first two pixels lie in the gap under the header, outside the cells' clip.
    EXPECT_EQ(picture.getPixel(50, 23), 0xFF000000u);
    EXPECT_GT((picture.getPixel(50, 25) >> 16) & 0xFF, 0x60u);
    EXPECT_EQ(picture.getPixel(50, 26), GridBaseOwner::cellColour(0, 0));
    QV::UIA::DragDropRequestEventData after;
    const Point last = gridCellPoint(*m_pList, 9, 0, 4);
    after.m_iX = last.x;
    after.m_iY = last.y;
    m_pList->onEvent(1300, &after);
    ASSERT_EQ(m_pList->getDropIndicatorRow(), 10);
    fill(picture, 400, 300, 0xFF000000);
    m_pList->onDraw(picture, QV::GP::Region(m_pList->getRect()));
    const int bottom = m_pList->getCellPos(9, 0).bottom();
    EXPECT_EQ(picture.getPixel(50, bottom - 2), GridBaseOwner::cellColour(9, 0));
    EXPECT_GT((picture.getPixel(50, bottom - 1) >> 16) & 0xFF, 0x60u);
}

TEST_F(GridListTest, TheOriginFormMovesItsControlsWithTheScrollOrigin)
{
    m_pList->m_selected.assign(100, false);
    m_pList->m_iCols = 8;
    m_pList->invalidate(0);
    auto* probe = new GridProbe();
    probe->setID(901);
    probe->setPosition(Rect(40, 200, 60, 220));
    probe->m_bHandles = true;
    m_pList->getEmbeddedForm()->addControl(probe);
    probe->setVisible(true);
    probe->setEnable(true);
    m_pList->setOrigin(Point(-30, -100), false);
    ASSERT_EQ(m_pList->getOrigin(), Point(-30, -100));
    press(Point(10, 100));
    ASSERT_FALSE(probe->m_points.empty());
    EXPECT_EQ(probe->m_points.back(), Point(40, 200));
    QV::UIA::Picture picture;
    fill(picture, 400, 300, 0xFF000000);
    m_pList->onDraw(picture, QV::GP::Region(m_pList->getRect()));
    EXPECT_EQ(picture.getPixel(15, 105), 0xFF00FF00u);
    // A move outside the visible area reaches the origin form as a mouse-leave.
    probe->m_events.clear();
    auto move = moveAt(m_pList->getRect().right() - 2, 150);
    m_pList->onEvent(1001, &move);
    EXPECT_TRUE(std::find(probe->m_events.begin(), probe->m_events.end(), 1001u) == probe->m_events.end());
}

// ---- Default implementation ----

namespace
{

// Rows of texts by data column; column 1 holds numbers, column 2 is a value cell.
class GridDefOwner : public ListControlCustomControls
{
public:
    explicit GridDefOwner(int columns = 3) : ListControlCustomControls(columns)
    {
        m_headers = {"Title", "BPM", "Gain", "Key"};
        m_headers.resize(static_cast<size_t>(columns));
    }
    int getNumRows() const override { return static_cast<int>(m_rows.size()); }
    void setRowSelected(int row, bool selected) override
    {
        m_rows[static_cast<size_t>(row)].selected = selected;
    }
    bool getRowSelected(int row) const override { return m_rows[static_cast<size_t>(row)].selected; }
    void getCellValue(int row, int dataCol, QV::KGL::AlphaNumericalValue& value) override
    {
        const auto& texts = m_rows[static_cast<size_t>(row)].texts;
        value.setString(static_cast<size_t>(dataCol) < texts.size() ? texts[static_cast<size_t>(dataCol)]
                                                                    : "");
    }
    const std::string& getHeaderText(int dataCol) override { return m_headers[static_cast<size_t>(dataCol)]; }
    int getCellType(int dataCol) const override { return dataCol == 2 ? 3 : 2; }
    int getIcon1Index(int row) const override { return m_iIcon1 >= 0 ? m_iIcon1 : (row == 0 ? 1 : -1); }
    int getIcon2Index(int) const override { return -1; }
    bool isCellEditable(int, int) const override { return true; }
    uint32_t getSyncMouseButtons() const override { return m_uButtons; }
    void onSortRequest(const GridSortList& list) override { m_sorts.push_back(list); }

    // Embedded controls: ids 300 and 301 in data column 0 (widths 20 and 16).
    std::pair<int, int> getControlIDRange() const override
    {
        return m_bControls ? std::make_pair(300, 302) : std::make_pair(0, 0);
    }
    const int* getColumnIDMap() const override { return m_idMap; }
    QV::KGL::Control* initControl(int id, bool drawing) override
    {
        if (!drawing && id == m_iNoLiveID)
            return nullptr;
        auto* control = new GridProbe();
        const int width = id == 300 ? 20 : 16;
        control->setPosition(Rect(0, 0, width, 6));
        control->setVisible(true);
        control->m_bHandles = true;
        (drawing ? m_drawingMade : m_liveMade).push_back(control);
        return control;
    }
    void prepareEnableControl(QV::KGL::Control*, int row, int dataCol) override
    {
        m_prepared.emplace_back(row, dataCol);
    }
    void onEmbeddedControlEvent(int id, QV::KGL::ControlEventData*, int row, int dataCol) override
    {
        m_embedded.push_back(std::to_string(id) + ":" + std::to_string(row) + "," + std::to_string(dataCol));
    }
    void getIconInfo(int, int dataCol, std::vector<tIconInfo>& icons) override
    {
        if (dataCol == 1)
            icons = m_icons;
    }
    std::string getPopupMenuEntry(int dataCol) const override
    {
        return dataCol == 1 ? "" : m_headers[static_cast<size_t>(dataCol)];
    }

    struct Row
    {
        std::vector<std::string> texts;
        bool selected = false;
    };
    void rows(int count)
    {
        m_rows.clear();
        for (int i = 0; i < count; ++i)
            m_rows.push_back(
                {{"Track " + std::to_string(i), std::to_string(120 + i), std::to_string(i % 7)}, false});
    }
    std::vector<Row> m_rows;
    std::vector<std::string> m_headers;
    int m_iIcon1 = -1;
    uint32_t m_uButtons = 0;
    std::vector<GridSortList> m_sorts;
    bool m_bControls = false;
    int m_idMap[2] = {0, 0};
    int m_iNoLiveID = -1;
    std::vector<GridProbe*> m_drawingMade;
    std::vector<GridProbe*> m_liveMade;
    std::vector<std::pair<int, int>> m_prepared;
    std::vector<std::string> m_embedded;
    std::vector<tIconInfo> m_icons;
};

class GridDefTest : public GridFixture
{
protected:
    GridDefOwner* make(int columns = 3, bool controls = false)
    {
        auto* list = new GridDefOwner(columns);
        list->m_bControls = controls;
        list->setListFontID(1);
        list->setHeaderFontID(1);
        list->setListTextBorderTop(1);
        list->setListTextBorderBottom(1);
        list->setListTextBorderLeft(2);
        list->setListTextBorderRight(2);
        list->setIcon1PictureID(41);
        list->rows(12);
        return place(list, Rect(0, 0, 330, 200));
    }
};

} // namespace

TEST_F(GridDefTest, TextIsCutToFitAtCharacterBoundaries)
{
    GridDefOwner* list = make();
    QV::KGL::Font* font = list->getListFont();
    ASSERT_NE(font, nullptr);
    struct Case
    {
        std::string in;
        int width;
        std::string out;
    };
    for (const Case& c : {Case{"abc", 30, "abc"}, Case{"abcdefg", 60, "abcde~"}, Case{"abcdefg", 50, "abcd~"},
                          Case{"ab", 5, ""}, Case{"ab", 10, "~"}, Case{"", 0, ""},
                          // Two-byte characters (each one glyph per byte here): the cut never
                          // leaves half a character.
                          Case{"\xC3\xA9\xC3\xA9\xC3\xA9", 25, "\xC3\xA9~"}})
    {
        std::string text = c.in;
        ListControlDefImpl::shrinkString(text, c.width, font);
        EXPECT_EQ(text, c.out) << c.in << " in " << c.width;
    }
}

TEST_F(GridDefTest, LooksSizesEditorsAndTheValueCellsDragRule)
{
    GridDefOwner* list = make();
    // Line height: spacing 2 + the larger of the icon (6) and the item (7 + 1 + 1).
    EXPECT_EQ(list->getLineHeight(), 11);
    EXPECT_EQ(list->getStandardRowHeight(), 9);
    EXPECT_EQ(list->getHeaderHeight(), 9); // 7 and the heading's default text borders
    EXPECT_EQ(list->getIconsWidth(), 6 + 1);
    // Widest text of column 0 ("Track 10": 8 glyphs) plus the insets.
    EXPECT_EQ(list->getOptimalColumnWidth(0), 80 + 4);
    list->setMinColumnWidth(1, 90);
    EXPECT_EQ(list->getOptimalColumnWidth(1), 90);
    list->setHideHeader(true);
    EXPECT_FALSE(list->hasHeader());
    EXPECT_TRUE(list->getHideHeader());
    list->setHideHeader(false);

    // Row 0 has icon 1 frame 1: its column-0 cell shows the icon and no text, not highlighted.
    EXPECT_FALSE(list->highlightCellIfSelected(0, 0));
    EXPECT_TRUE(list->highlightCellIfSelected(1, 0));
    list->setListColor(0xFF202020);
    list->setListSelectionColor(0xFF3060A0);
    list->setSelection(1, true, false, false);
    QV::UIA::Picture picture;
    fill(picture, 400, 300, 0xFF000000);
    list->onDraw(picture, QV::GP::Region(list->getRect()));
    const Rect c00 = list->getCellPos(0, 0);
    EXPECT_EQ(picture.getPixel(c00.left() + 2, c00.top() + 2), 0xFF00C001u);
    EXPECT_EQ(picture.getPixel(c00.left() + 30, c00.top() + 2), 0xFF202020u); // no text after the icon
    const Rect c10 = list->getCellPos(1, 0);
    EXPECT_EQ(picture.getPixel(c10.left() + 2 + 5, c10.top() + 1 + 3), 0xFF000000u | 'T');
    EXPECT_EQ(picture.getPixel(c10.right() - 1, c10.top() + 1), 0xFF3060A0u);

    // A value cell is a drag source exactly when the value field is not in slider mode.
    list->enableDragSource(true);
    EXPECT_FALSE(list->isCellDragSource(0, 2));
    list->getValueEdit()->setSliderMode(QV::KGL::ValueEditControl::eSliderNone);
    EXPECT_TRUE(list->isCellDragSource(0, 2));
    list->enableDragSource(false);
    EXPECT_FALSE(list->isCellDragSource(0, 0));

    // A slow second click on a selected text cell opens it with the whole text selected; the
    // editor sits over the cell and is ready before typing. Escape gives the cell back unchanged.
    testsupport::ManualTimers timers;
    list->setSelectionMode(QV::KGL::eSelectionMultiple);
    click(gridCellPoint(*list, 3, 1));
    m_log.take();
    click(gridCellPoint(*list, 3, 1));
    EXPECT_FALSE(list->isInEditMode());
    timers.tick(plat::kDoubleClickMs);
    ASSERT_TRUE(list->isInEditMode());
    QV::KGL::TextEditControl* text = list->getTextEdit();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->getRect(), list->getCellPos(3, 1));
    EXPECT_EQ(text->getText(), "123");
    EXPECT_TRUE(text->hasSelection());
    EXPECT_EQ(m_log.take(), (std::vector<std::string>{"100101:3,1", "100109:3,1", "100201:3,1"}));
    QV::UIA::CharEventData typed;
    typed.m_cChar = 'x';
    typed.m_uChar = 'x';
    text->onEvent(QV::UIA::kEventChar, &typed);
    EXPECT_EQ(text->getText(), "x");
    QV::UIA::KeyDownEventData escape;
    escape.m_uKey = 1; // Escape
    text->onEvent(QV::UIA::kEventKeyDown, &escape);
    EXPECT_FALSE(list->isInEditMode());
    EXPECT_EQ(text->getText(), "123");
    // No value reached the owner: the cell keeps its text.
    for (const std::string& event : m_log.take())
        EXPECT_NE(event.rfind("100001:", 0), 0u) << event;
    // The editor takes the list's face: its draw mode and picture with its colour.
    list->setListDrawMode(QV::KGL::eDrawModeStretched);
    list->setListPictureID(41);
    ASSERT_TRUE(list->startEditMode(3, 1));
    EXPECT_EQ(text->getTextPanelItem().getDrawMode(), QV::KGL::eDrawModeStretched);
    EXPECT_EQ(text->getTextPanelItem().getPictureID(), 41u);
    EXPECT_NE(text->getTextPanelItem().getPicture(), nullptr);
    EXPECT_EQ(text->getTextPanelItem().getColor(), 0xFF202020u);
    list->cancelEditMode();
    list->setListDrawMode(QV::KGL::eDrawModeColor);
    list->setListPictureID(0);
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(text->getRect().left(), 0);
    // A value cell gets the value field.
    ASSERT_TRUE(list->startEditMode(4, 2));
    EXPECT_FALSE(text->isVisible());
    QV::KGL::ValueEditControl* value = list->getValueEdit();
    EXPECT_TRUE(value->isVisible());
    EXPECT_EQ(value->getValue().getFloat(), 4.0f);
    list->cancelEditMode();

    // Conveniences over the engine's sort directions.
    list->setColumnSortDirection(1, -1);
    EXPECT_EQ(list->getColumnSortDirection(1), -1);
    list->sortByColumn(1);
    EXPECT_EQ(list->getColumnSortDirection(1), -1);
    list->setColumnSortDirection(1, 0);
    EXPECT_EQ(list->getColumnSortDirection(1), 0);
}

TEST_F(GridDefTest, RecordsOfEveryVersionReadAndWriteBack)
{
    GridDefOwner* list = make();
    list->setSelectionMode(QV::KGL::eSelectionMultiple);
    list->setColumnSpacing(4);
    list->setGrid(true);
    list->setGridColor(0xFF112233);
    list->setBackgroundColor(0xFF445566);
    list->setListSelectionColor(0xFF778899);
    list->setListDrawSelectedOnTop(true);
    list->setIcon2PictureID(41);
    WriteStream first;
    ASSERT_TRUE(list->write(first.get()));
    const std::string v12 = first.bytes();

    GridDefOwner copy;
    ReadStream in(v12);
    ASSERT_TRUE(copy.read(in.get()));
    EXPECT_EQ(copy.getSelectionMode(), QV::KGL::eSelectionMultiple);
    EXPECT_EQ(copy.getColumnSpacing(), 4);
    EXPECT_EQ(copy.getGridColor(), 0xFF112233u);
    EXPECT_EQ(copy.getIcon2PictureID(), 41u);
    WriteStream again;
    ASSERT_TRUE(copy.write(again.get()));
    EXPECT_EQ(again.bytes(), v12);

    // The old layout: version 11 with two ignored words of 0xFF000000; reading it back keeps the
    // column-sort flag as it was.
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersion_3_0_4);
    WriteStream old;
    list->write(old.get());
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    const std::string v11 = old.bytes();
    const size_t control = 4 + 16 + 1 + 4 + 4;
    ASSERT_GT(v11.size(), control + 4);
    EXPECT_EQ(v11.substr(control, 4), std::string("\x0B\x00\x00\x00", 4));
    EXPECT_NE(v11.find(std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF", 8)), std::string::npos);
    GridDefOwner fromOld;
    fromOld.setColumnSort(false);
    ReadStream oldIn(v11);
    ASSERT_TRUE(fromOld.read(oldIn.get()));
    EXPECT_FALSE(fromOld.getColumnSort());
    EXPECT_EQ(fromOld.getListSelectionColor(), 0xFF778899u);
    EXPECT_EQ(fromOld.getBackgroundColor(), 0xFF445566u);
    EXPECT_TRUE(fromOld.getListDrawSelectedOnTop());
    WriteStream oldAgain;
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersion_3_0_4);
    fromOld.setColumnSort(true);
    fromOld.write(oldAgain.get());
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    EXPECT_EQ(oldAgain.bytes(), v11);

    // Versions 9 and 10 hold a plain text panel record for the cells in place of the selectable one.
    WriteStream header;
    list->getHeaderItem().write(header.get());
    WriteStream selectable;
    list->getListItem().write(selectable.get());
    WriteStream plain;
    list->getListItem().QV::KGL::DETAIL::TextPanelItem::write(plain.get());
    const std::string rest = v11.substr(control + 4 + header.bytes().size() + selectable.bytes().size());
    for (char version : {'\x09', '\x0A'})
    {
        const std::string bytes = v11.substr(0, control) + std::string(1, version) + std::string(3, '\0') +
                                  header.bytes() + plain.bytes() + rest;
        GridDefOwner older;
        ReadStream r(bytes);
        ASSERT_TRUE(older.read(r.get())) << int(version);
        EXPECT_EQ(older.getListSelectionColor(), 0xFF778899u);
        EXPECT_EQ(older.getColumnSpacing(), 4);
        EXPECT_TRUE(older.getListDrawSelectedOnTop());
    }

    // Versions 8 and 13 are refused after the version; a pane record of another version inside
    // the grid record fails the whole read.
    for (uint32_t version : {8u, 13u})
    {
        std::string bytes = v12;
        bytes[control] = static_cast<char>(version);
        GridDefOwner refused;
        refused.setColumnSpacing(9);
        ReadStream r(bytes);
        EXPECT_FALSE(refused.read(r.get())) << version;
        EXPECT_EQ(refused.getColumnSpacing(), 9);
    }
    // The pane record is the tail: U32 version 1 and its fields.
    WriteStream pane;
    list->ScrollablePane::write(pane.get());
    const size_t paneAt = v12.size() - pane.bytes().size();
    ASSERT_EQ(v12.substr(paneAt), pane.bytes());
    std::string otherPane = v12;
    otherPane[paneAt] = 2;
    GridDefOwner damaged;
    ReadStream d(otherPane);
    EXPECT_FALSE(damaged.read(d.get()));
}

// ---- User-arranged columns ----

TEST_F(GridDefTest, ColumnsHideShowAndMoveWithTheirWidthsAndSortKeys)
{
    GridDefOwner* list = make();
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 80);
    list->setColumnWidth(2, 60);
    auto widths = [&]
    {
        std::vector<int> out;
        for (int v = 0; v < list->getNumCols(); ++v)
            out.push_back(list->getColumnWidth(v));
        return out;
    };
    auto map = [&]
    {
        std::vector<int> out;
        for (int v = 0; v < list->getNumCols(); ++v)
            out.push_back(list->getDataColumn(v));
        return out;
    };
    list->sortColumn(1, ListControlBase::eSortReverse);
    list->enableColumn(1, false);
    EXPECT_EQ(widths(), (std::vector<int>{100, 60}));
    EXPECT_TRUE(list->getSortList().empty());
    list->enableColumn(1, true);
    EXPECT_EQ(widths(), (std::vector<int>{100, 80, 60}));
    EXPECT_EQ(map(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(list->getSortList().empty());
    EXPECT_TRUE(list->checkInvariants());
    // The only shown column stays shown.
    list->enableColumn(0, false);
    list->enableColumn(1, false);
    list->enableColumn(2, false);
    EXPECT_EQ(map(), (std::vector<int>{2}));
    list->enableColumn(0, true);
    list->enableColumn(1, true);
    EXPECT_EQ(map(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(widths(), (std::vector<int>{100, 80, 60}));

    list->sortColumn(0, ListControlBase::eSortFirst);
    list->moveColumn(0, 2);
    EXPECT_EQ(map(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(widths(), (std::vector<int>{80, 100, 60}));
    EXPECT_EQ(list->getSortList().front().first, 1u);
    list->moveColumn(2, 0);
    EXPECT_EQ(map(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(list->getSortList().front().first, 2u);
    list->moveColumn(0, 3); // the gap after the last column
    EXPECT_EQ(map(), (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(list->checkInvariants());
    for (auto [from, to] :
         {std::pair{0, 0}, std::pair{-1, 1}, std::pair{3, 0}, std::pair{0, 4}, std::pair{1, -1}})
        EXPECT_EQ(list->moveColumn(from, to), 0);
}

TEST_F(GridDefTest, TheLayoutTextRoundTripsAndAMalformedTextChangesNothing)
{
    GridDefOwner* list = make(4);
    std::string text;
    list->getSettings(text);
    EXPECT_EQ(text, "4 0 100 1 100 2 100 3 100 ");

    // 2 shown at 120, 1 hidden at 60, 0 at 80, 3 at 50.
    ASSERT_TRUE(list->setSettings("4 2 120 1 -60 0 80 3 50 "));
    list->getSettings(text);
    EXPECT_EQ(text, "4 2 120 1 -60 0 80 3 50 ");
    EXPECT_EQ(list->getNumCols(), 3);
    EXPECT_EQ(list->getColumnWidth(1), 80);
    list->enableColumn(1, true);
    EXPECT_EQ(list->getColumnWidth(list->getViewColumn(1)), 60);

    // A shorter text: the columns it leaves out follow, shown.
    GridDefOwner* three = make(3);
    ASSERT_TRUE(three->setSettings("2 1 90 0 -70"));
    EXPECT_EQ(three->getNumCols(), 2);
    EXPECT_EQ(three->getDataColumn(0), 1);
    EXPECT_EQ(three->getDataColumn(1), 2);
    EXPECT_EQ(three->getColumnWidth(0), 90);
    EXPECT_FALSE(three->isColumnEnabled(0));
    three->getSettings(text);
    EXPECT_EQ(text, "3 1 90 0 -70 2 100 ");

    // Texts that do not describe a layout of this list leave it as it was.
    list->getSettings(text);
    for (const char* bad : {"5 0 1 1 1 2 1 3 1 4 1 ", "2 0 100", "2 0 100 0 100", "2 0 100 7 100", "x", "-1",
                            "4 0 -100 1 -100 2 -100 3 -100", "2 0 100 1 1O0", "1 -3 50"})
    {
        EXPECT_FALSE(list->setSettings(bad)) << bad;
        std::string now;
        list->getSettings(now);
        EXPECT_EQ(now, text) << bad;
    }
    // An empty text shows every column in data order, each with its width.
    ASSERT_TRUE(list->setSettings(""));
    list->getSettings(text);
    EXPECT_EQ(text, "4 0 80 1 60 2 120 3 50 ");
}

TEST_F(GridDefTest, AHeadingDragMovesItsColumnEvenToTheLastPlace)
{
    GridDefOwner* list = make();
    list->enableDragSource(true);
    list->getValueEdit()->setSliderMode(QV::KGL::ValueEditControl::eSliderNone);
    const Point heading(list->getRect().left() + list->getCellPos(0, 0).left() + 20, 5);
    press(heading);
    list->m_uButtons = 1;
    moveTo(Point(heading.x + 10, heading.y));
    ASSERT_TRUE(QV::UIA::DragDropManager::s_bInProgress);
    EXPECT_EQ(list->getDragColumn(), 0);
    EXPECT_TRUE(m_log.take().empty()); // the heading drag is the list's own
    // Right half of the last column: the gap after it.
    QV::UIA::DragDropRequestEventData over;
    const Rect last = list->getCellPos(0, 2);
    over.m_iX = last.right() - 5;
    over.m_iY = 5;
    EXPECT_TRUE(list->onEvent(1300, &over));
    EXPECT_EQ(list->getDropColumn(), 3);
    QV::UIA::Picture picture;
    fill(picture, 400, 300, 0xFF000000);
    list->onDraw(picture, QV::GP::Region(list->getRect()));
    EXPECT_GT((picture.getPixel(last.right() - 2, 100) >> 16) & 0xFF, 0x60u);
    QV::UIA::DragDropReceiveEventData drop;
    EXPECT_TRUE(list->onEvent(1301, &drop));
    EXPECT_EQ(list->getDataColumn(2), 0);
    EXPECT_EQ(list->getDropColumn(), -1);
    QV::UIA::DragDropManager::endDragProcess();
}

// ---- Embedded controls and icons ----

TEST_F(GridDefTest, EmbeddedControlsLineUpFromTheRightAndFollowThePointer)
{
    GridDefOwner* list = make(3, true);
    // Off the form's origin, so that a point moved where it should not be shows.
    list->setPosition(Rect(10, 0, 340, 200));
    ASSERT_EQ(list->m_drawingMade.size(), 2u);
    ASSERT_EQ(list->m_liveMade.size(), 2u);
    EXPECT_EQ(list->getEmbeddedControlLen(0), 36);
    // In a cell 100 wide the text gets 64 pixels; the first control is rightmost.
    QV::UIA::Picture picture;
    fill(picture, 400, 300, 0xFF000000);
    list->onDraw(picture, QV::GP::Region(list->getRect()));
    const Rect cell = list->getCellPos(2, 0);
    EXPECT_EQ(list->m_drawingMade[0]->getRect(),
              Rect(80, (cell.height() - 6) / 2, 100, (cell.height() - 6) / 2 + 6));
    EXPECT_EQ(list->m_drawingMade[1]->getRect().right(), 80);
    EXPECT_EQ(picture.getPixel(10 + cell.left() + 90, cell.top() + cell.height() / 2), 0xFF00FF00u);
    EXPECT_EQ(list->getOptimalColumnWidth(0), 80 + 4 + 36);

    // Onto the first control's place: the live control is enabled there, once prepared.
    const Point on(list->getRect().left() + cell.left() + 90,
                   list->getRect().top() + cell.top() + cell.height() / 2);
    moveTo(on);
    GridProbe* live = list->m_liveMade[0];
    EXPECT_TRUE(live->isEnabled());
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(list->m_prepared, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(list->getActiveRow(), 2);
    moveTo(Point(on.x + 1, on.y));
    EXPECT_EQ(list->m_prepared.size(), 1u);
    EXPECT_EQ(live->m_points.back(), Point(cell.left() + 91, cell.top() + cell.height() / 2));
    // A key event goes on unchanged (no point to translate).
    QV::UIA::KeyDownEventData keyDown;
    keyDown.m_uKey = 65;
    list->onEvent(1100, &keyDown);
    ASSERT_FALSE(live->m_keys.empty());
    EXPECT_EQ(live->m_keys.back(), 65u);
    // Its value change reaches the owner with the row it was enabled over.
    QV::KGL::ControlEventData changed;
    list->onControlEvent(300, 100001, &changed);
    EXPECT_EQ(list->m_embedded, (std::vector<std::string>{"300:2,0"}));
    // Off the control: disabled and hidden, and that move was still the control's.
    const size_t before = live->m_events.size();
    moveTo(Point(list->getRect().left() + cell.left() + 10, on.y));
    EXPECT_FALSE(live->isEnabled());
    EXPECT_FALSE(live->isVisible());
    EXPECT_EQ(live->m_events.size(), before + 1);

    // Removing the row under an enabled control hides it at the next repaint.
    moveTo(on);
    ASSERT_TRUE(live->isEnabled());
    list->m_rows.resize(2);
    list->onDraw(picture, QV::GP::Region(list->getRect()));
    EXPECT_FALSE(live->isEnabled());
}

TEST_F(GridDefTest, IconsStackFromBothEndsAndTheHeaderMenuListsColumns)
{
    GridDefOwner* list = make(4);
    QV::UIA::Picture a;
    fill(a, 4, 4, 0xFF0000A0);
    QV::UIA::Picture b;
    fill(b, 5, 4, 0xFF0000B0);
    QV::UIA::Picture c;
    fill(c, 3, 4, 0xFF0000C0);
    using Icon = ListControlCustomControls::tIconInfo;
    list->m_icons = {Icon(&a, QV::KGL::eAlignRight, 0), Icon(&c, QV::KGL::eAlignLeft, 0),
                     Icon(&b, QV::KGL::eAlignRight, 0), Icon(&c, QV::KGL::eAlignLeft, 0)};
    QV::UIA::Picture picture;
    fill(picture, 100, 20, 0xFF000000);
    list->drawIcons(picture, 0, 1, Rect(0, 0, 100, 10));
    EXPECT_EQ(picture.getPixel(99, 4), 0xFF0000A0u);
    EXPECT_EQ(picture.getPixel(95, 4), 0xFF0000B0u);
    EXPECT_EQ(picture.getPixel(91, 4), 0xFF0000B0u);
    EXPECT_EQ(picture.getPixel(0, 4), 0xFF0000C0u);
    EXPECT_EQ(picture.getPixel(5, 4), 0xFF0000C0u);
    EXPECT_EQ(picture.getPixel(6, 4), 0xFF000000u);
    EXPECT_EQ(picture.getPixel(50, 2), 0xFF000000u); // centred: 3 from the top
    EXPECT_EQ(list->getOptimalColumnWidth(1), 9 + std::max(30 + 4, 6));

    list->enableColumn(2, false);
    QV::KGL::PopupMenu menu;
    list->createColumnContextMenu(menu);
    ASSERT_EQ(menu.getEntryCount(), 3);
    EXPECT_EQ(menu.getEntry(0)->userData, 0);
    EXPECT_EQ(menu.getEntry(1)->userData, 2);
    EXPECT_EQ(menu.getEntry(1)->state, 2);
    EXPECT_EQ(menu.getEntry(2)->state, 1);
    list->onColumnContextMenuClicked(2);
    EXPECT_TRUE(list->isColumnEnabled(2));
    EXPECT_TRUE(list->inHeader(Point(20, 5)));
    EXPECT_FALSE(list->inHeader(gridCellPoint(*list, 1, 0)));
}

TEST_F(GridDefTest, AMissingLiveControlIsLeftOut)
{
    auto* list = new GridDefOwner(3);
    list->m_bControls = true;
    list->m_iNoLiveID = 300;
    list->setListFontID(1);
    list->rows(3);
    place(list, Rect(0, 0, 330, 200));
    ASSERT_EQ(list->m_liveMade.size(), 1u);
    EXPECT_EQ(list->getLiveControl(300), nullptr);
    const Rect cell = list->getCellPos(1, 0);
    moveTo(Point(cell.left() + 90, cell.top() + cell.height() / 2));
    EXPECT_EQ(list->findEnabledControl(), nullptr);
    moveTo(Point(cell.left() + 72, cell.top() + cell.height() / 2));
    EXPECT_EQ(list->findEnabledControl(), list->m_liveMade[0]);
}
