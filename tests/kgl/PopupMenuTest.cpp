// Popup menus in a window's overlay: placement, scrolling, tracking, choosing, closing, drawing and
// records. No font is loaded, so rows are 12 pixels high and labels take no width.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::PopupMenu;
using QV::KGL::PopupMenuEventData;

namespace
{

class MenuListener : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        std::string entry = std::to_string(eventID) + "/" + std::to_string(data->m_uEventID);
        if (eventID == 100001)
        {
            auto* chosen = static_cast<PopupMenuEventData*>(data);
            entry += ":" + std::to_string(chosen->index) + (chosen->menu == m_pSub ? "sub" : "");
            if (m_bDeleteOnChoice)
            {
                delete m_pDelete;
                m_pDelete = nullptr;
            }
        }
        m_events.push_back(entry);
        return true;
    }
    std::vector<std::string> m_events;
    PopupMenu* m_pSub = nullptr;
    bool m_bDeleteOnChoice = false;
    PopupMenu* m_pDelete = nullptr;
};

class PopupMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pManager = m_pWindow->getFormManager();
        m_pForm = std::make_unique<LogForm>("a", &m_log, Point(200, 150));
        m_pForm->setBackgroundColor(0xFF000000);
        m_pForm->init();
        m_pManager->addForm(m_pForm.get(), true);
    }
    void TearDown() override
    {
        PopupMenu::closeCascade();
        m_pWindow.reset();
        m_pForm.reset();
        QV::GP::Region::deInit();
    }
    static void fill(PopupMenu& menu, int entries)
    {
        for (int i = 0; i < entries; ++i)
            menu.addEntry(("e" + std::to_string(i)).c_str(), nullptr, 100 + i);
    }
    void open(PopupMenu& menu, Point at)
    {
        menu.setID(50);
        menu.addEventListener(&m_listener);
        menu.popup(at, m_pForm.get(), true, true);
    }
    bool mouse(uint32_t id, int x, int y, uint32_t action = 1, uint32_t button = 1, uint32_t modifiers = 0)
    {
        if (id == 1001)
        {
            auto move = moveAt(x, y, modifiers);
            return m_pManager->sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, button, modifiers);
        return m_pManager->sendEvent(id, &press);
    }
    bool wheel(int x, int y, int delta)
    {
        QV::UIA::MouseWheelEventData w;
        w.m_iX = x;
        w.m_iY = y;
        w.m_iDelta = delta;
        return m_pManager->sendEvent(1002, &w);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            m_pManager->sendEvent(2, nullptr);
    }

    std::vector<std::string> m_log;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    QV::KGL::FormManager* m_pManager = nullptr;
    std::unique_ptr<LogForm> m_pForm;
    MenuListener m_listener;
};

} // namespace

TEST_F(PopupMenuTest, PlacementSizesScrollBarsAndEdges)
{
    struct Case
    {
        int entries;
        int fixedWidth;
        int maxHeight;
        Point at;
        Rect expected;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {0, -1, -1, Point(10, 10), Rect(10, 10, 19, 19), false},   // empty: margins and shadow only
        {3, 109, -1, Point(10, 10), Rect(10, 10, 119, 55), false}, // 3 rows of 12
        {40, 60, 100, Point(10, 10), Rect(10, 10, 70, 110), true}, // the fixed width already holds the bar
        {40, -1, 100, Point(10, 10), Rect(10, 10, 47, 110), true}, // 9 + 12 (text insets) + 16 wide with its bar
        {40, -1, -1, Point(10, 10), Rect(10, 0, 47, 150), true},   // taller than the window: cut to it
        {3, 109, -1, Point(150, 130), Rect(91, 105, 200, 150), false}, // moved in from the edges
        {3, 500, -1, Point(10, 10), Rect(0, 10, 200, 55), false},      // wider than the window: cut
    };
    for (const Case& c : cases)
    {
        PopupMenu menu;
        fill(menu, c.entries);
        menu.m_iFixedWidth = c.fixedWidth;
        menu.m_iMaxHeight = c.maxHeight;
        open(menu, c.at);
        EXPECT_EQ(menu.getPopupRect(), c.expected) << c.entries << " entries at " << c.at.x;
        EXPECT_EQ(menu.hasScrollBar(), c.scrolls);
        EXPECT_EQ(menu.getRect(), c.expected);
        PopupMenu::closeCascade();
        EXPECT_FALSE(m_pManager->getOverlayForm().isVisible());
    }
}

TEST_F(PopupMenuTest, FrameShadowRowsAndSeparatorDrawWhereTheyBelong)
{
    PopupMenu menu;
    fill(menu, 3);
    menu.setSeparator(1);
    menu.m_iFixedWidth = 109;
    open(menu, Point(10, 10));
    mouse(1001, 20, 16); // highlights row 0
    ticks(1);
    const QV::UIA::Picture& pic = m_pManager->getDrawPicture();
    EXPECT_EQ(menu.getContentRect(), Rect(14, 14, 115, 50));
    EXPECT_EQ(pic.getPixel(10, 10), 0xFF000000u); // cut corner
    EXPECT_EQ(pic.getPixel(11, 10), PopupMenu::s_colorBackground);
    EXPECT_EQ(pic.getPixel(118, 11), 0xFF000000u);
    EXPECT_EQ(pic.getPixel(118, 12), PopupMenu::s_colorShadow);
    EXPECT_EQ(pic.getPixel(12, 54), PopupMenu::s_colorShadow);
    EXPECT_EQ(pic.getPixel(117, 54), PopupMenu::s_colorShadow);
    EXPECT_EQ(pic.getPixel(118, 54), 0xFF000000u);
    EXPECT_EQ(pic.getPixel(20, 20), PopupMenu::s_colorSelection); // the highlighted row
    EXPECT_EQ(pic.getPixel(20, 32), PopupMenu::s_colorContent);   // the separator line (row 1, y 26 + 6)
    EXPECT_EQ(pic.getPixel(20, 33), PopupMenu::s_colorBackground);
    EXPECT_EQ(pic.getPixel(150, 100), 0xFF000000u); // the form outside the menu

    // Closing redraws the form under it.
    PopupMenu::closeCascade();
    ticks(1);
    EXPECT_EQ(pic.getPixel(20, 20), 0xFF000000u);
}

TEST_F(PopupMenuTest, ReleaseGuardChoiceEventsAndEntriesThatCannotBeChosen)
{
    PopupMenu menu;
    fill(menu, 4);
    menu.setSeparator(1);
    menu.disableEntry(2, true);
    menu.setState(3, 1);
    menu.m_iFixedWidth = 100;
    open(menu, Point(10, 10));
    // The release of the click that opened the menu is ignored for 7 control timer events.
    EXPECT_TRUE(mouse(1000, 20, 16, 2));
    EXPECT_TRUE(menu.isOpen());
    ticks(13);
    EXPECT_EQ(menu.getReleaseGuard(), 1);
    ticks(1);
    EXPECT_EQ(menu.getReleaseGuard(), 0);
    // Separator and disabled entry: used, nothing chosen, still open.
    EXPECT_TRUE(mouse(1000, 20, 28, 1));
    EXPECT_TRUE(mouse(1000, 20, 40, 1));
    EXPECT_TRUE(menu.isOpen());
    EXPECT_TRUE(m_listener.m_events.empty());
    // The marked entry: its state turns before the listeners hear of it.
    EXPECT_TRUE(mouse(1000, 20, 52, 2));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(menu.getState(3), 2);
    EXPECT_EQ(menu.m_iSelected, 3);
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100001/1000:3", "100101/1000"}));
    EXPECT_EQ(PopupMenu::m_pMasterPopup, nullptr);
    EXPECT_FALSE(m_pManager->getOverlayForm().isVisible());

    // A press outside closes with 100101; losing the capture closes with 100101 of 100001.
    m_listener.m_events.clear();
    menu.popup(Point(10, 10), m_pForm.get(), true, true);
    mouse(1000, 180, 140, 1);
    EXPECT_FALSE(menu.isOpen());
    menu.popup(Point(10, 10), m_pForm.get(), true, true);
    m_pManager->sendEvent(QV::UIA::kEventWindowCaptureCancelled, nullptr);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101/1000", "100101/100001"}));
}

// A menu lies over the form: a press only points at an entry and its release chooses it, so the
// form under the menu gets neither; a press outside closes the menu and still reaches the form;
// Escape closes the menu without a choice and goes no further.
TEST_F(PopupMenuTest, TheReleaseChoosesPressesOutsideGoThroughEscapeCloses)
{
    PopupMenu menu;
    fill(menu, 4);
    menu.m_iFixedWidth = 100;
    const auto formMouse = [this]
    {
        std::vector<std::string> seen;
        for (const std::string& entry : m_log)
            if (entry.rfind("a:1000", 0) == 0 || entry.rfind("a:1100", 0) == 0)
                seen.push_back(entry);
        return seen;
    };
    menu.setID(50);
    menu.addEventListener(&m_listener);
    for (const uint32_t button : {1u, 2u})
    {
        m_listener.m_events.clear();
        menu.popup(Point(10, 10), m_pForm.get(), true, true);
        ticks(14);
        m_log.clear();
        EXPECT_TRUE(mouse(1000, 20, 28, 1, button));
        EXPECT_TRUE(menu.isOpen()) << button;
        EXPECT_EQ(menu.getHighlighted(), 1);
        EXPECT_TRUE(m_listener.m_events.empty());
        EXPECT_TRUE(mouse(1000, 20, 28, 2, button));
        EXPECT_FALSE(menu.isOpen());
        EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100001/1000:1", "100101/1000"}));
        EXPECT_EQ(formMouse(), std::vector<std::string>{}) << button;
    }

    for (const uint32_t button : {1u, 2u})
    {
        m_listener.m_events.clear();
        menu.popup(Point(10, 10), m_pForm.get(), true, true);
        m_log.clear();
        mouse(1000, 180, 140, 1, button);
        EXPECT_FALSE(menu.isOpen());
        EXPECT_EQ(m_listener.m_events, std::vector<std::string>{"100101/1000"});
        EXPECT_EQ(formMouse(), std::vector<std::string>{"a:1000@180,140"}) << button;
        mouse(1000, 180, 140, 2, button);
    }

    m_listener.m_events.clear();
    menu.popup(Point(10, 10), m_pForm.get(), true, true);
    m_log.clear();
    QV::UIA::KeyDownEventData escape;
    escape.m_uKey = PopupMenu::kKeyEscape;
    EXPECT_TRUE(m_pManager->sendEvent(QV::UIA::kEventKeyDown, &escape));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(PopupMenu::m_pMasterPopup, nullptr);
    EXPECT_FALSE(m_pManager->getOverlayForm().isVisible());
    EXPECT_EQ(m_listener.m_events, std::vector<std::string>{"100101/1100"});
    EXPECT_EQ(formMouse(), std::vector<std::string>{});
    // With no menu open Escape is the form's.
    m_pManager->sendEvent(QV::UIA::kEventKeyDown, &escape);
    EXPECT_EQ(formMouse(), std::vector<std::string>{"a:1100"});
}

TEST_F(PopupMenuTest, CascadesOpenOnHoverCloseOnLeavingAndScrollTheRoot)
{
    PopupMenu menu;
    fill(menu, 3);
    menu.m_iFixedWidth = 60;
    auto* sub = new PopupMenu();
    fill(*sub, 2);
    sub->m_iFixedWidth = 50;
    auto* deeper = new PopupMenu();
    fill(*deeper, 1);
    ASSERT_TRUE(sub->setSubMenu(1, deeper));
    ASSERT_TRUE(menu.setSubMenu(1, sub));
    m_listener.m_pSub = sub;
    // Cycles and a menu held twice are refused.
    EXPECT_FALSE(deeper->setSubMenu(0, &menu));
    EXPECT_FALSE(deeper->setSubMenu(0, sub));
    EXPECT_FALSE(menu.setSubMenu(2, deeper));
    EXPECT_FALSE(menu.setSubMenu(0, &menu));

    open(menu, Point(10, 10));
    mouse(1001, 20, 28); // over the entry with the sub-menu
    ASSERT_TRUE(sub->isOpen());
    EXPECT_EQ(sub->getPopupRect().left(), 71);
    EXPECT_EQ(sub->getPopupRect().top(), 26);
    EXPECT_EQ(menu.getRect(), Rect(10, 10, 121, 59)); // the root covers the cascade
    mouse(1001, 80, 44);                              // into the sub-menu, over its sub-menu entry
    EXPECT_TRUE(deeper->isOpen());
    EXPECT_EQ(menu.getHighlighted(), 1); // the parent keeps its highlight
    mouse(1001, 20, 16);                 // back to another entry of the root: both close
    EXPECT_FALSE(sub->isOpen());
    EXPECT_FALSE(deeper->isOpen());

    // Choosing in a sub-menu reports that sub-menu; one entry is selected in the whole tree.
    mouse(1001, 20, 28);
    ticks(14);
    mouse(1000, 80, 32, 2);
    EXPECT_EQ(m_listener.m_events.front(), "100001/1000:0sub");
    EXPECT_EQ(menu.getSelectedMenu(), sub);
    std::string path;
    menu.getSelectedMenuAsPath(path);
    EXPECT_EQ(path, ":e1:e0");
    EXPECT_TRUE(menu.selectCascadeEntryFromUserData(100));
    EXPECT_EQ(menu.getSelectedMenu(), &menu);
    EXPECT_EQ(sub->m_iSelected, -1);
    EXPECT_EQ(menu.findIdxFromUserData(100), 0);
    EXPECT_EQ(sub->findIdxFromUserData(101), 1);
    EXPECT_EQ(menu.findIdxFromUserData(102), 2);
    EXPECT_EQ(menu.findIdxFromUserData(999), -1);
}

TEST_F(PopupMenuTest, WheelAndHandleScrollTheRows)
{
    PopupMenu menu;
    fill(menu, 30); // 360 pixels of rows
    menu.m_iFixedWidth = 80;
    menu.m_iMaxHeight = 129; // content 120 high: a third of the rows
    open(menu, Point(10, 10));
    ticks(1);
    EXPECT_TRUE(wheel(20, 20, -2));
    EXPECT_EQ(menu.getScrollOffset().y, -24);
    EXPECT_TRUE(wheel(20, 20, 5));
    EXPECT_EQ(menu.getScrollOffset().y, 0);
    EXPECT_TRUE(wheel(20, 20, -100));
    EXPECT_EQ(menu.getScrollOffset().y, -240); // never past the last row
    wheel(20, 20, 100);
    ticks(1);

    // The handle moves the rows three pixels per pixel of mouse movement; a short handle is hit
    // through a 16-pixel box around its centre.
    const Rect handle = menu.getHandleRect();
    ASSERT_FALSE(handle.isEmpty());
    const int x = (handle.left() + handle.right()) / 2;
    EXPECT_TRUE(mouse(1000, x, handle.top() + 1, 1));
    EXPECT_TRUE(mouse(1001, x, handle.top() + 11));
    EXPECT_EQ(menu.getScrollOffset().y, -30);
    mouse(1000, x, handle.top() + 11, 2);
    EXPECT_TRUE(menu.isOpen());
}

TEST_F(PopupMenuTest, AChoiceWhoseListenerDeletesTheMenuEndsCleanly)
{
    auto* menu = new PopupMenu();
    fill(*menu, 2);
    menu->m_iFixedWidth = 60;
    m_listener.m_bDeleteOnChoice = true;
    m_listener.m_pDelete = menu;
    open(*menu, Point(10, 10));
    ticks(14);
    EXPECT_TRUE(mouse(1000, 20, 16, 2));
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100001/1000:0"}));
    EXPECT_EQ(PopupMenu::m_pMasterPopup, nullptr);
    EXPECT_FALSE(m_pManager->getOverlayForm().isVisible());
}

TEST_F(PopupMenuTest, RecordsKeepLabelsAndDataAndTurnDisabledEntriesIntoSeparators)
{
    PopupMenu menu;
    menu.addEntry("Fine", nullptr, 0);
    EXPECT_EQ(menu.getEntry(0)->caption, "Fine");
    const int disabled = menu.addEntry("Off", nullptr, 9);
    menu.disableEntry(disabled, true);
    menu.addSeparator();
    menu.addEntry("Coarse", "C", 4);
    WriteStream out;
    ASSERT_TRUE(menu.write(out.get()));
    PopupMenu back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    ASSERT_EQ(back.getEntryCount(), 4);
    EXPECT_TRUE(back.getEntry(1)->disabled);
    EXPECT_TRUE(back.getEntry(1)->text.empty());
    EXPECT_EQ(back.getEntry(3)->text, "Coarse");
    EXPECT_EQ(back.getEntry(3)->caption, "Coarse");
    EXPECT_EQ(back.getEntry(3)->userData, 4);

    Bytes newer;
    control6(newer, 0, 0, 1, 1, false, 0, 7).u32(2).u32(0);
    ReadStream bad(newer.str());
    EXPECT_FALSE(back.read(bad.get()));
    Bytes huge;
    control6(huge, 0, 0, 1, 1, false, 0, 7).u32(1).u32(0x7FFFFFFF);
    ReadStream lying(huge.str());
    EXPECT_FALSE(back.read(lying.get()));
}

// A key pressed while a menu is open reaches it with the key's own small event data: the menu
// reads no mouse fields from it (the sanitizer build catches a read past its end).
TEST_F(PopupMenuTest, AKeyWhileOpenIsNoMouseEvent)
{
    PopupMenu menu;
    fill(menu, 3);
    open(menu, Point(10, 10));
    QV::UIA::KeyEventData key;
    key.m_uKey = 27;
    m_pManager->sendEvent(QV::UIA::kEventKeyDown, &key);
    m_pManager->sendEvent(QV::UIA::kEventKeyUp, &key);
    EXPECT_TRUE(menu.isOpen()) << "a key is no click outside the menu";
}
