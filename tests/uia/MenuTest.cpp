/*
 * Exercises menus at two levels: building and querying menu data through handles, and choosing
 * items through the tracker with mouse and keys. HMenuBar and HPopupMenu are handles to menu data
 * that the tracker opens, lights and draws. Events go to a given target or to the application, and
 * the tests record ids with command ids so that whole sequences can be compared. A pop-up run
 * blocks until tracking ends, so a loop timer plays the input meanwhile. The tracker, the menu bar
 * and the application-menu flag are shared by the whole process, so the fixture resets them around
 * its tests.
 */
#include "ShellFixture.h"

#include "foundation/String.h"
#include "platform/events/EventLoop.h"
#include "platform/font/FontFace.h"
#include "uia/src/CommandUpdateEventData.h"
#include "uia/src/Menu.h"
#include "uia/src/MenuPlatform.h"
#include "uia/src/MenuTracker.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace QV::UIA;
using DETAIL::MenuManager;
using DETAIL::MenuTracker;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// Every menu test starts without a menu bar and with the menu statics at rest, and must leave no
// menu alive.
class Menus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HMenu::setUseAppMenuBar(false);
        // A baseline, not an assumed zero: menus that were alive before the test are not held
        // against it.
        m_live = MenuManager::liveMenuCount();
    }
    void TearDown() override
    {
        // Tracking ends before the bar is destroyed, so that the tracker is not still following
        // menus that are going away.
        MenuTracker::instance().cancel();
        // A test may leave its bar here on purpose, or by stopping at a failed ASSERT. The bar has
        // to go before the count is compared, and its submenus go with it.
        if (MenuManager::getMenuBar() != nullptr)
            HMenu(MenuManager::getMenuBar(), true).destroy(true);
        HMenu::setUseAppMenuBar(false);
        // Pop-ups that were never put into a bar are not covered by the step above: a test has to
        // destroy those itself or this comparison fails.
        EXPECT_EQ(MenuManager::liveMenuCount(), m_live);
    }
    size_t m_live = 0;
};

// Keeps command and opening events in order of arrival. With no answer set it declines each event,
// which makes the menus go on to their per-item updates.
struct MenuRecorder : EventTarget
{
    std::vector<std::pair<uint32_t, int>> events;
    std::function<bool(uint32_t, EventData*)> answer;
    bool onEvent(uint32_t id, EventData* data) override
    {
        // These ids are the ones whose data is read as CommandEventData. Another id must not be
        // added here unless its data has that type too.
        if (id == kEventCommandExecute || id == kEventCommandUpdate || id == kEventMenuOpening)
            events.emplace_back(id, static_cast<int>(static_cast<CommandEventData*>(data)->m_uCommandId));
        // Calling an empty std::function throws, so it is tested first. The event is already
        // recorded by now, whatever the answer is.
        return answer ? answer(id, data) : false;
    }
};

} // namespace

TEST(MenuText, MnemonicRule)
{
    // One ampersand is a marker and disappears, a doubled one yields a literal ampersand. In
    // "&&&x" the first two give "&", the third is a marker before x, and "&x" remains. A marker at
    // the end with nothing to mark is dropped as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&Configure Layout", "Configure Layout"},
        {"Layout #&1", "Layout #1"},
        {"Rock && Roll", "Rock & Roll"},
        {"&&&x", "&x"},
        {"trailing&", "trailing"},
        {"Caf\xc3\xa9 &Mix", "Caf\xc3\xa9 Mix"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(applyMnemonicRule(in.c_str()), out) << in;
    // The result is cut at 239 characters: 300 go in and 239 come out.
    EXPECT_EQ(applyMnemonicRule(std::string(300, 'x').c_str()), std::string(239, 'x'));
    // Characters are counted, so a two-byte letter at the cut stays whole.
    const std::string accented = std::string(238, 'x') + "\xc3\xa9\xc3\xa9";
    // The input is 238 + 2 = 240 characters in 242 bytes. The first accented letter is character
    // 239 and stays with both its bytes; the second is cut. A limit counted in bytes would have
    // split the first one.
    EXPECT_EQ(applyMnemonicRule(accented.c_str()), std::string(238, 'x') + "\xc3\xa9");

    unsigned char title[256];
    // The title form follows the same mnemonic rule, as shown by turning the buffer back into a
    // string.
    makeTitleString("&View", title);
    EXPECT_EQ(QV::GP::makeString(title), "View");
}

TEST_F(Menus, ItemsByPosition)
{
    HPopupMenu menu;
    menu.create(300);
    // Position -1 appends, and the return value is the position the item got.
    EXPECT_EQ(menu.insertCommandAt(-1, "&Open", 1, 0, kModCommand | 'O'), 0);
    // The state argument is a set of bits: 1 disables and 2 checks, so 3 makes Save both disabled
    // and checked, as the queries below confirm.
    EXPECT_EQ(menu.insertCommandAt(-1, "Save", 2, 3, kModCommand | kModShift | 'S'), 1);
    EXPECT_EQ(menu.insertSeparatorAt(-1), 2);
    // Inserting at 0 moves the others down: Kick, Open, Save, separator. Position 99 lies past the
    // end and appends, so Page lands at 4. The checks below count on this order.
    EXPECT_EQ(menu.insertCommandAt(0, "Kick", 3, 0, kModControl | 'K'), 0);
    EXPECT_EQ(menu.insertCommandAt(99, "Page", 4, 0, kModCommand | 0x0150), 4);
    // Quit gets position 1 back but is not added: the count stays at five and position 1 still
    // reads Open.
    EXPECT_EQ(menu.insertCommandAt(1, "Quit", static_cast<int>(kCommandQuit), 0, kModCommand | 'Q'), 1);
    EXPECT_EQ(menu.getItemCount(), 5);
    // Four commands and one separator make five items, while this count is 4.
    EXPECT_EQ(menu.getInsertedCount(), 4);

    std::string text;
    menu.getItemTextAt(1, text);
    EXPECT_EQ(text, "Open");
    EXPECT_EQ(menu.getCmdIdAt(2), 2);
    // A position past the last item gives -1 instead of a command id.
    EXPECT_EQ(menu.getCmdIdAt(7), -1);
    EXPECT_EQ(menu.getItemTypeAt(3), kMenuItemSeparator);
    EXPECT_FALSE(menu.getItemEnabledAt(2));
    EXPECT_TRUE(menu.getItemCheckedAt(2));
    EXPECT_TRUE(menu.getItemEnabledAt(1));
    EXPECT_FALSE(menu.getItemCheckedAt(1));

    // Key equivalents read back as given; Command alone keeps the default modifiers.
    EXPECT_EQ(menu.getItemKeyAt(1), kModCommand | 'O');
    EXPECT_EQ(menu.getItemKeyAt(2), kModCommand | kModShift | 'S');
    EXPECT_EQ(menu.getItemKeyAt(0), kModControl | 'K');
    EXPECT_EQ(menu.getItemKeyAt(4), kModCommand | 0x0150);
    EXPECT_EQ(menu.getItemKeyAt(3), 0u);
    // A reference into the menu's own data, so later edits through the handle show up in it. It
    // must not be used once the menu is destroyed.
    const auto& items = menu.getMenuData()->items;
    // Command is the default and is stored as no modifier at all; its absence is what gets a bit.
    // So Command+O stores 0, Command+Shift+S stores Shift alone, and Control+K stores the
    // no-command bit together with Control.
    EXPECT_EQ(items[1].modifiers, 0);
    EXPECT_EQ(items[2].modifiers, DETAIL::kMenuShiftModifier);
    EXPECT_EQ(items[0].modifiers, DETAIL::kMenuNoCommandModifier | DETAIL::kMenuControlModifier);
    EXPECT_EQ(items[0].keyChar, 'K');
    // This key goes into keyCode, while a letter such as K goes into keyChar.
    EXPECT_EQ(items[4].keyCode, 0x0150);

    // Texts set afterwards are stored as given; a text "-" reads as a separator.
    menu.setItemTextAt(1, "Open && Play");
    menu.getItemTextAt(1, text);
    EXPECT_EQ(text, "Open && Play");
    menu.setItemTextAt(0, "-");
    EXPECT_EQ(menu.getItemTypeAt(0), kMenuItemSeparator);
    menu.checkItemAt(1, true);
    EXPECT_EQ(items[1].mark, kMenuCheckMark);
    menu.destroyItemAt(0);
    EXPECT_EQ(menu.getItemCount(), 4);
    // Destroying through the handle also makes the handle null, and a null handle answers the
    // count with 0.
    menu.destroy(true);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(menu.getItemCount(), 0);
}

TEST_F(Menus, SubmenusCommandIdsAndTheMenuBar)
{
    HMenuBar bar;
    bar.create();
    HPopupMenu empty;
    empty.create(310);
    HPopupMenu file;
    file.create(311);
    HPopupMenu layouts;
    layouts.create(312);
    layouts.insertCommandAt(-1, "Layout #&1", 41, 0, 0);
    layouts.insertCommandAt(-1, "Layout #&2", 42, 0, 0);
    file.insertCommandAt(-1, "Load", 40, 0, 0);
    // The submenu is attached, not copied: the handle read back below refers to the same data as
    // layouts, so edits on either side are seen by both.
    file.insertSubMenuAt(-1, "&Layouts", layouts);
    file.insertSubMenuAt(-1, "Nothing", empty); // in a menu always added

    bar.insertSubMenuAt(-1, "&Empty", empty); // an empty menu stays out of the bar
    bar.insertSubMenuAt(-1, "&File", file);
    // Two inserts leave one title, because the menu without items was refused. It still belongs to
    // File, where it was added above.
    EXPECT_EQ(bar.getItemCount(), 1);
    // The menu takes the text it was inserted under as its own title, with the mnemonic removed.
    EXPECT_EQ(file.getMenuData()->title, "File");
    EXPECT_EQ(file.getItemTypeAt(1), kMenuItemSubMenu);
    EXPECT_EQ(file.getItemTypeAt(2), kMenuItemSubMenu);
    std::string text;
    file.getItemTextAt(1, text);
    EXPECT_EQ(text, "Layouts");
    EXPECT_EQ(file.getHSubMenuAt(1).getMenuData(), layouts.getMenuData());
    EXPECT_TRUE(file.getHSubMenuAt(0).isNull());

    // findItemPosId looks at this menu's own items, so 42 in the submenu is not found. findItemId
    // descends and reports both the menu that holds the item and the position there: layouts and
    // 1.
    EXPECT_EQ(file.findItemPosId(40), 0);
    EXPECT_EQ(file.findItemPosId(42), -1);
    HMenu holder;
    int position = -1;
    ASSERT_TRUE(file.findItemId(42, holder, position));
    EXPECT_EQ(holder.getMenuData(), layouts.getMenuData());
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(file.findItemId(99, holder, position));

    // By id through the bar, into submenus.
    bar.checkItemId(42, true);
    EXPECT_TRUE(bar.getItemCheckedId(42));
    EXPECT_FALSE(bar.getItemCheckedId(41));
    layouts.checkItemAt(0, true);
    // Checked means carrying the check mark itself. Item 41 was just checked, but with another
    // character as its mark it reads as unchecked.
    layouts.getMenuData()->items[0].mark = 'x';
    EXPECT_FALSE(bar.getItemCheckedId(41));
    // The change made through the bar lands on the item in the nested menu, so both ways of asking
    // agree.
    bar.enableItemId(41, false);
    EXPECT_FALSE(layouts.getItemEnabledAt(0));
    EXPECT_FALSE(bar.getItemEnabledId(41));
    // Setting a text later does not apply the mnemonic rule as inserting does: the ampersand is
    // still there when the text is read back.
    bar.setItemTextID(40, "Load &Track");
    bar.getItemTextID(40, text);
    EXPECT_EQ(text, "Load &Track");
    // The update event carries the command id and the menu to search, and its setters write
    // through to the item. Item 41 was disabled above and is enabled again here without touching
    // layouts directly.
    CommandUpdateEventData update(41, &bar);
    update.enableItem(true);
    update.setItemText("First");
    EXPECT_TRUE(layouts.getItemEnabledAt(0));
    layouts.getItemTextAt(0, text);
    EXPECT_EQ(text, "First");
    bar.destroyItemId(41);
    EXPECT_EQ(layouts.getItemCount(), 1);
    bar.checkItemId(99, true); // no such item: nothing

    // Destroying the bar takes its menus and their submenus with it.
    bar.destroy(true);
    // The bar's own record is cleared as well. No other menu is destroyed by name here, so the
    // count in TearDown shows that file, layouts and empty went too.
    EXPECT_EQ(MenuManager::getMenuBar(), nullptr);
}

TEST_F(Menus, CreateTakesAFreeIdOrTheNextOneAfterTheLast)
{
    HPopupMenu a, b, c, d;
    // Sets the counter to a known value so that the ids below can be predicted.
    HPopupMenu::s_iLastMenuID = 500;
    a.create(320);
    EXPECT_EQ(a.getMenuID(), 320);
    b.create(320);
    // 320 belongs to a, so b gets the last id plus one, 500 + 1 = 501, and the counter moves
    // along. Then c asks for 501, which b now holds, and gets 502.
    EXPECT_EQ(b.getMenuID(), 501);
    EXPECT_EQ(HPopupMenu::s_iLastMenuID, 501);
    c.create(501);
    EXPECT_EQ(c.getMenuID(), 502);
    {
        // A temporary pop-up keeps the id it asks for even while a holds 320. The flag is set
        // while it lives and cleared by its end, and its destructor also destroys the menu.
        PopupMenu temp;
        temp.create(320);
        EXPECT_EQ(temp.getMenuID(), 320);
        EXPECT_TRUE(HPopupMenu::s_bIsTempPopUp);
    }
    EXPECT_FALSE(HPopupMenu::s_bIsTempPopUp);
    // The next number would be 16000, which is not handed out: d keeps the requested 320 although
    // a still has it.
    HPopupMenu::s_iLastMenuID = 15999;
    d.create(320);
    EXPECT_EQ(d.getMenuID(), 320);
    // The counter is static and outlives the test. Left at its limit, it would make later menus
    // share ids.
    HPopupMenu::s_iLastMenuID = 1;
    for (HPopupMenu* m : {&a, &b, &c, &d})
        m->destroy(true);
}

TEST_F(Menus, ApplicationMenuTakesAboutPreferencesAndQuit)
{
    // Must be on before the inserts: with it, About, Preferences and Quit are sent to the
    // application menu and not to the menu named in the call.
    HMenu::setUseAppMenuBar(true);
    HMenuBar bar;
    bar.create();
    HPopupMenu help;
    help.create(330);
    // Help stays empty through the first two inserts, which is why each of the three calls returns
    // position 0 and the count is 1 at the end.
    EXPECT_EQ(help.insertCommandAt(-1, "&Preferences...", static_cast<int>(kCommandPreferences), 0, 0), 0);
    EXPECT_EQ(help.insertCommandAt(-1, "&About...", static_cast<int>(kCommandAbout), 0, 0), 0);
    EXPECT_EQ(help.insertCommandAt(-1, "Manual", 50, 0, 0), 0);
    EXPECT_EQ(help.getItemCount(), 1);
    bar.insertSubMenuAt(-1, "&Help", help);

    HMenu app = HMenuBar::getApplicationMenu();
    EXPECT_EQ(app.getMenuData()->id, kApplicationMenuID);
    // The application menu takes the bar's first place although Help is the only menu the test
    // inserts, so Help comes second.
    EXPECT_EQ(bar.getMenuData()->items[0].submenuId, kApplicationMenuID);
    EXPECT_EQ(app.getCmdIdAt(0), static_cast<int>(kCommandAbout));
    std::string text;
    app.getItemTextAt(0, text);
    EXPECT_EQ(text, "About...");
    EXPECT_TRUE(app.getItemEnabledId(static_cast<int>(kCommandPreferences)));
    // Quit is present without having been inserted. Its place is left open, since the check needs
    // only that it is found.
    EXPECT_GE(app.findItemPosId(static_cast<int>(kCommandQuit)), 0);
    // A second request finds the same menu.
    EXPECT_EQ(HMenuBar::getApplicationMenu().getMenuData(), app.getMenuData());
    // Still two, so asking again did not add the menu a second time. The bar is left for TearDown
    // to destroy, and Help goes with it.
    EXPECT_EQ(bar.getItemCount(), 2);
}

namespace
{

// Runs the steps one after the other from a loop timer while a pop-up is tracked; a last timer
// ends tracking after a generous time so that a fault fails instead of hanging.
struct Script
{
    // One step runs per timer tick, so the tracker handles each input before the next one is made
    // up.
    std::vector<std::function<void(MenuTracker&)>> steps;
    size_t next = 0;
    int timer = 0;
    int watchdog = 0;
    bool watchdogFired = false;

    // Call this after the steps are set and just before the blocking run. Both callbacks hold a
    // pointer to this object, so it must stay in place until run has returned.
    void start()
    {
        timer = plat::EventLoop::addTimer(5, 5,
                                          [this](int)
                                          {
                                              MenuTracker& t = MenuTracker::instance();
                                              // Ticks that come before the menu is open or after
                                              // it has closed are skipped, so the first step finds
                                              // something to act on. The index moves on before the
                                              // step's body runs.
                                              if (t.isTracking() && next < steps.size())
                                                  steps[next++](t);
                                          });
        watchdog = plat::EventLoop::addTimer(10000, 10000,
                                             [this](int)
                                             {
                                                 // A cancelled run returns -1, the same as a menu
                                                 // closed by Escape. The flag lets a test that
                                                 // expects -1 tell the two apart.
                                                 watchdogFired = true;
                                                 MenuTracker::instance().cancel();
                                             });
    }
    ~Script()
    {
        // The timers would otherwise go on calling into a destroyed object. The tests put each
        // script in its own block so that its timers are gone before the next one starts.
        plat::EventLoop::removeTimer(timer);
        plat::EventLoop::removeTimer(watchdog);
    }
};

} // namespace

TEST_F(Menus, PopupIsTrackedWithInjectedMouseEvents)
{
    ASSERT_TRUE(plat::EventLoop::init());
    // No window hosts the menus here; the rectangle stands in for the area they may use.
    MenuTracker::instance().setHost(nullptr, Rect(0, 0, 800, 600));
    HPopupMenu deep;
    deep.create(340);
    deep.insertCommandAt(-1, "Deep", 20, 0, 0);
    HPopupMenu menu;
    menu.create(341);
    // Positions used by the scripts: 0 Cut, 1 separator, 2 More, 3 Off, the last disabled by state
    // 1.
    menu.insertCommandAt(-1, "Cut", 10, 0, 0);
    menu.insertSeparatorAt(-1);
    menu.insertSubMenuAt(-1, "More", deep);
    menu.insertCommandAt(-1, "Off", 30, 1, 0);

    MenuRecorder target;
    const Point at(100, 80);
    {
        // Into the submenu and release on its item.
        Script script;
        // getItemRect takes the depth of the open menu and the item's position: (0, 2) is More,
        // (1, 0) is Deep inside the submenu. The second rectangle exists only once the first step
        // has opened the submenu, so each one is looked up inside its step.
        script.steps = {
            [](MenuTracker& t) { t.mouseMove(t.getItemRect(0, 2).centre()); },
            [](MenuTracker& t) { t.mouseMove(t.getItemRect(1, 0).centre()); },
            [](MenuTracker& t) { t.mouseUp(t.getItemRect(1, 0).centre()); },
        };
        script.start();
        EXPECT_EQ(menu.run(&target, nullptr, true, &at), 20);
        EXPECT_FALSE(script.watchdogFired);
    }
    // Updating walks the items in order and enters a submenu where it stands: opening, Cut, then
    // the submenu's opening and Deep, then Off. The separator sends nothing, and the command comes
    // last.
    const std::vector<std::pair<uint32_t, int>> expected = {
        {kEventMenuOpening, -1},   {kEventCommandUpdate, 10}, {kEventMenuOpening, -1},
        {kEventCommandUpdate, 20}, {kEventCommandUpdate, 30}, {kEventCommandExecute, 20}};
    EXPECT_EQ(target.events, expected);
    EXPECT_EQ(HPopupMenu::getSelectedCmdID(), 20);
    EXPECT_EQ(HPopupMenu::getSelectedMenuWord(), 0); // read from the choice, not recorded
    EXPECT_EQ(HMenu::s_guardPopupMenu, 0);

    // A target that updates the whole menu gets no per-item updates.
    target.events.clear();
    // Answering true to the opening covers the nested menu too: neither its opening event nor an
    // update for any item follows.
    target.answer = [](uint32_t id, EventData*) { return id == kEventMenuOpening; };
    {
        // A release before the pointer moved keeps the menu open; Escape then cancels.
        Script script;
        script.steps = {
            [&at](MenuTracker& t) { t.mouseUp(at); },
            [](MenuTracker& t) { t.keyDown(1); },
        };
        script.start();
        EXPECT_EQ(menu.run(&target, nullptr, true, &at), -1);
        EXPECT_FALSE(script.watchdogFired);
    }
    EXPECT_EQ(target.events, (std::vector<std::pair<uint32_t, int>>{{kEventMenuOpening, -1}}));

    target.events.clear();
    {
        // A disabled item and a separator do not choose; a click outside cancels.
        Script script;
        // The menu opens around (100, 80), so the last press at (5, 5) is outside it. The two
        // releases before must leave it open, or the last step would never get its tick.
        script.steps = {
            [](MenuTracker& t) { t.mouseMove(t.getItemRect(0, 3).centre()); },
            [](MenuTracker& t) { t.mouseUp(t.getItemRect(0, 3).centre()); },
            [](MenuTracker& t) { t.mouseUp(t.getItemRect(0, 1).centre()); },
            [](MenuTracker& t) { t.mouseDown(Point(5, 5)); },
        };
        script.start();
        EXPECT_EQ(menu.run(&target, nullptr, true, &at), -1);
    }
    // Just the opening event: nothing was chosen, so no command was sent.
    EXPECT_EQ(target.events.size(), 1u);

    target.events.clear();
    {
        // Without sending the command only the id comes back.
        Script script;
        // A press on the item makes the following release a choice even without a move first,
        // unlike the early release above.
        script.steps = {
            [](MenuTracker& t) { t.mouseDown(t.getItemRect(0, 0).centre()); },
            [](MenuTracker& t) { t.mouseUp(t.getItemRect(0, 0).centre()); },
        };
        script.start();
        EXPECT_EQ(menu.run(&target, nullptr, false, &at), 10);
    }
    EXPECT_EQ(target.events.size(), 1u);

    // With the application menu bar the choice is the one recorded while tracking, with its menu word.
    HMenu::setUseAppMenuBar(true);
    {
        Script script;
        script.steps = {
            [](MenuTracker& t) { t.mouseDown(t.getItemRect(0, 0).centre()); },
            [](MenuTracker& t) { t.mouseUp(t.getItemRect(0, 0).centre()); },
        };
        script.start();
        EXPECT_EQ(menu.run(&target, nullptr, false, &at), 10);
    }
    // The menu's id is in the high word and the item's position counted from one in the low word:
    // Cut in menu 341 gives 341 * 65536 + 1 = 22347777.
    EXPECT_EQ(HPopupMenu::getSelectedMenuWord(), (341 << 16) | 1);
    // Deep goes along as a submenu. The loop is shut down after the scripts have removed their
    // timers.
    menu.destroy(true);
    plat::EventLoop::deInit();
}

TEST_F(Menus, MenuBarKeyEquivalentsAndClicksReachTheApplication)
{
    shelltest::TestModule module;
    ASSERT_TRUE(module.create());
    shelltest::TestApplication& app = *module.app;
    std::vector<std::pair<uint32_t, int>> events;
    app.handler = [&events](uint32_t id, EventData* data)
    {
        if (id == kEventCommandExecute || id == kEventCommandUpdate || id == kEventMenuOpening)
            events.emplace_back(id, static_cast<int>(static_cast<CommandEventData*>(data)->m_uCommandId));
        // Each update enables its command except 102, so whether Record can be run is decided when
        // the event arrives and not when the item is inserted.
        if (id == kEventCommandUpdate)
            static_cast<CommandUpdateEventData*>(data)->enableItem(
                static_cast<CommandEventData*>(data)->m_uCommandId != 102);
        // Quit is declined on purpose: the application's own quit handling is what runs further
        // down.
        return id == kEventCommandExecute &&
               static_cast<CommandEventData*>(data)->m_uCommandId != kCommandQuit;
    };
    HMenu::setUseAppMenuBar(true);
    MenuTracker& tracker = MenuTracker::instance();
    tracker.setHost(nullptr, Rect(0, 0, 640, 480));

    HMenuBar bar;
    bar.create();
    HPopupMenu file;
    file.create(350);
    file.insertCommandAt(-1, "&Load", 100, 0, kModCommand | 'L');
    file.insertCommandAt(-1, "&Eject", 101, 0, kModCommand | kModShift | 'E');
    file.insertCommandAt(-1, "&Record", 102, 0, kModCommand | 'R');
    // Quit and About move to the application menu, so File holds Load, Eject and Record at 0, 1
    // and 2, and File itself is title 1 in the bar.
    file.insertCommandAt(-1, "&Quit", static_cast<int>(kCommandQuit), 0, kModCommand | 'Q');
    file.insertCommandAt(-1, "&About Disqora", static_cast<int>(kCommandAbout), 0, 0);
    bar.insertSubMenuAt(-1, "&File", file);
    ASSERT_EQ(bar.getItemCount(), 2); // the application menu came first with About

    EXPECT_TRUE(tracker.keyDown(kModCommand | 'L'));
    // All modifiers have to match: an extra Shift or a missing Command finds no item, even though
    // L is in the menu.
    EXPECT_FALSE(tracker.keyDown(kModCommand | kModShift | 'L'));
    EXPECT_FALSE(tracker.keyDown('L'));
    EXPECT_TRUE(tracker.keyDown(kModCommand | kModShift | 'E'));
    EXPECT_FALSE(tracker.keyDown(kModCommand | 'R')); // disabled by the update
    ASSERT_FALSE(events.empty());
    std::vector<int> executed;
    // The updates sent before each key's command are in the list as well, so the executed ones are
    // picked out. Record never gets that far.
    for (const auto& [id, command] : events)
        if (id == kEventCommandExecute)
            executed.push_back(command);
    EXPECT_EQ(executed, (std::vector<int>{100, 101}));

    // Press on the title, drag to an item, release.
    events.clear();
    const Rect title = tracker.getBarTitleRect(1);
    EXPECT_TRUE(tracker.mouseDown(title.centre()));
    ASSERT_TRUE(tracker.isTracking());
    EXPECT_EQ(tracker.getBarHighlighted(), 1);
    EXPECT_EQ(events.front(), (std::pair<uint32_t, int>{kEventMenuOpening, -1}));
    // Position 1 is Eject, so the release below must run 101 and end tracking.
    tracker.mouseMove(tracker.getItemRect(0, 1).centre());
    EXPECT_EQ(tracker.getHighlighted(0), 1);
    tracker.mouseUp(tracker.getItemRect(0, 1).centre());
    EXPECT_FALSE(tracker.isTracking());
    EXPECT_EQ(events.back(), (std::pair<uint32_t, int>{kEventCommandExecute, 101}));

    // A press beside an open menu closes it and is left for the window; Escape closes one too.
    tracker.mouseDown(title.centre());
    // Press and release on the title leave the menu open, so it can also be used by separate
    // clicks instead of one drag.
    tracker.mouseUp(title.centre());
    ASSERT_TRUE(tracker.isTracking());
    EXPECT_FALSE(tracker.mouseDown(Point(600, 150)));
    EXPECT_FALSE(tracker.isTracking());
    tracker.mouseDown(title.centre());
    tracker.mouseUp(title.centre());
    EXPECT_TRUE(tracker.keyDown(1));
    EXPECT_FALSE(tracker.isTracking());

    // Click on the application menu's title, then on its Quit item: the quit protocol runs.
    EXPECT_TRUE(tracker.mouseDown(tracker.getBarTitleRect(0).centre()));
    tracker.mouseUp(tracker.getBarTitleRect(0).centre());
    ASSERT_TRUE(tracker.isTracking());
    // Looked up instead of written as a number, because the application menu also holds About and
    // its order is not this test's concern.
    const int quitAt = HMenuBar::getApplicationMenu().findItemPosId(static_cast<int>(kCommandQuit));
    tracker.mouseDown(tracker.getItemRect(0, quitAt).centre());
    tracker.mouseUp(tracker.getItemRect(0, quitAt).centre());
    EXPECT_TRUE(app.isQuitSet());
    // A click on the strip's empty part and one below it are not the menus' business when closed.
    EXPECT_TRUE(tracker.mouseDown(Point(600, 5)));
    // A true answer means the press was taken: the strip does so even where no title lies, while y
    // = 100 is below it and left to the window.
    EXPECT_FALSE(tracker.mouseDown(Point(600, 100)));
    bar.destroy(true);
    module.destroy();
}

TEST_F(Menus, StripAndOpenMenuAreDrawnIntoThePort)
{
    if (plat::font::Face::standard(plat::font::Family::Sans) == nullptr)
        GTEST_SKIP() << "no DejaVu Sans font installed";
    MenuTracker& tracker = MenuTracker::instance();
    tracker.setHost(nullptr, Rect(0, 0, 400, 200));
    HMenuBar bar;
    bar.create();
    HPopupMenu file, edit;
    file.create(360);
    edit.create(361);
    file.insertCommandAt(-1, "Open", 1, 0, kModCommand | 'O');
    file.insertSeparatorAt(-1);
    file.insertCommandAt(-1, "Record", 2, 2, 0);
    edit.insertCommandAt(-1, "Undo", 3, 0, 0);
    bar.insertSubMenuAt(-1, "File", file);
    bar.insertSubMenuAt(-1, "Edit", edit);

    Picture port;
    ASSERT_TRUE(port.setSize(400, 200, true));
    // White tells untouched pixels from drawn ones in the checks below.
    port.clear(0xFFFFFFFF);
    // File is opened and its first item lit before the one draw call, so a single picture shows
    // the strip, the frame and the highlight together.
    tracker.mouseDown(tracker.getBarTitleRect(0).centre());
    tracker.mouseMove(tracker.getItemRect(0, 0).centre());
    tracker.draw(port);

    // At x = 390 no title is in the way: strip colour at the top, a darker line in the strip's
    // last row, and untouched white in the row below.
    EXPECT_EQ(port.getPixel(390, 3), 0xFFE6E6E6u);
    EXPECT_EQ(port.getPixel(390, MenuTracker::kBarHeight - 1), 0xFFB4B4B4u);
    EXPECT_EQ(port.getPixel(390, MenuTracker::kBarHeight), 0xFFFFFFFFu);
    const Rect fileTitle = tracker.getBarTitleRect(0);
    const Rect editTitle = tracker.getBarTitleRect(1);
    EXPECT_EQ(port.getPixel(fileTitle.left() + 1, 2), 0xFF2F6FCFu); // the open menu's title is lit
    // Counts pixels whose lowest byte is below 0x80. The strip's 0xE6 background is above that and
    // does not count, so what remains is the text.
    int editInk = 0;
    for (int y = 0; y < MenuTracker::kBarHeight - 1; ++y)
        for (int x = editTitle.left(); x < editTitle.right(); ++x)
            editInk += (port.getPixel(x, y) & 0xFF) < 0x80;
    EXPECT_GT(editInk, 10);

    const Rect frame = tracker.getMenuFrame(0);
    EXPECT_EQ(frame.top(), MenuTracker::kBarHeight);
    EXPECT_EQ(frame.left(), fileTitle.left());
    EXPECT_EQ(port.getPixel(frame.left(), frame.top() + 5), 0xFF8C8C8Cu);
    // Right and bottom are exclusive: the frame's last pixel is one less in each direction, and
    // the pixel at the corner values themselves must still be white.
    EXPECT_EQ(port.getPixel(frame.right() - 1, frame.bottom() - 1), 0xFF8C8C8Cu);
    EXPECT_EQ(port.getPixel(frame.right(), frame.bottom()), 0xFFFFFFFFu);
    const Rect lit = tracker.getItemRect(0, 0);
    EXPECT_EQ(port.getPixel(lit.left() + 2, lit.top() + 1), 0xFF2F6FCFu);
    const Rect separator = tracker.getItemRect(0, 1);
    // The separator's line runs through the middle of its height.
    EXPECT_EQ(port.getPixel(separator.centre().x, separator.top() + MenuTracker::kSeparatorHeight / 2),
              0xFFD0D0D0u);
    const Rect record = tracker.getItemRect(0, 2);
    // The same dark-pixel count over the whole row. Record was inserted with state 2, so its check
    // mark adds to the text.
    int recordInk = 0;
    for (int y = record.top(); y < record.bottom(); ++y)
        for (int x = record.left(); x < record.right(); ++x)
            recordInk += (port.getPixel(x, y) & 0xFF) < 0x80;
    EXPECT_GT(recordInk, 20); // text and check mark

    // Moving along the strip switches menus; a menu near the edge stays inside the bounds.
    tracker.mouseMove(editTitle.centre());
    // File was still open from before the drawing, so the move alone is enough, without a new
    // press.
    EXPECT_EQ(tracker.getBarHighlighted(), 1);
    tracker.cancel();
    HPopupMenu popup;
    popup.create(362);
    popup.insertCommandAt(-1, "Near the corner", 5, 0, 0);
    // Opens the menu without blocking, unlike run. The point is 10 pixels from both edges of the
    // 400 by 200 area, so the frame has to be shifted to fit.
    tracker.openPopup(popup.getMenuData(), Point(390, 190));
    EXPECT_LE(tracker.getMenuFrame(0).right(), 400);
    EXPECT_LE(tracker.getMenuFrame(0).bottom(), 200);
    popup.destroy(true);
    // Destroying a menu that is open ends its tracking, so the tracker does not go on with a menu
    // that no longer exists.
    EXPECT_FALSE(tracker.isTracking());
    bar.destroy(true);
}
