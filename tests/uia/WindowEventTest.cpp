/*
 * Feeds platform input into the event loop and checks which framework events reach the window and
 * the application. A test pushes events for the window's native id, calls pump to have them
 * delivered, and compares the records made by the window's handler. Whether the window takes a key
 * press decides if the application, the accelerators and the text that follows come into play. The
 * modifier state belongs to the loop and not to a window, so the tear-down clears it.
 */
#include "WindowTestSupport.h"

#include "gp/src/FourCharCode.h"
#include "uia/src/Menu.h"
#include "uia/src/Window.h"

#include <gtest/gtest.h>

using namespace QV::UIA;
using windowtest::Recording;
using windowtest::WindowFixture;

namespace
{

// One delivered event, with its data copied so that it can be checked after the handler has
// returned. Just the part that belongs to the id is filled; the others keep their initial values.
struct Captured
{
    uint32_t id;
    MouseButtonEventData button;
    KeyDownEventData key;
    CharEventData character;
    uint32_t command = 0;
};

// Gives each test a created window whose handler records buttons, keys, characters and commands.
// Tests that need other events replace the handler, and then the record stays empty.
class WindowEvents : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Set before the window is created, so the handler is in place from the first event on.
        // Kinds that are not listed return false and leave no record.
        window.handler = [this](uint32_t id, EventData* data)
        {
            // A key release carries the plain KeyEventData, so just that base part of the key
            // record is assigned; reading it as KeyDownEventData would go past what was sent.
            Captured c{id, {}, {}, {}};
            if (id == kEventMouseButton)
                c.button = *static_cast<MouseButtonEventData*>(data);
            else if (id == kEventKeyDown)
                c.key = *static_cast<KeyDownEventData*>(data);
            else if (id == kEventKeyUp)
                static_cast<KeyEventData&>(c.key) = *static_cast<KeyEventData*>(data);
            else if (id == kEventChar)
                c.character = *static_cast<CharEventData*>(data);
            else if (id == kEventCommandExecute)
                c.command = static_cast<CommandEventData*>(data)->m_uCommandId;
            else
                return false;
            got.push_back(c);
            // Commands count as taken, key presses as the test chooses, while buttons, releases
            // and characters are recorded and passed on.
            return id == kEventKeyDown ? takeKeys : id == kEventCommandExecute;
        };
        ASSERT_TRUE(window.create(WindowBase::CreateData()));
        id = nativeId(window);
    }
    void TearDown() override
    {
        // The window is a member and would outlive the base class's tear-down, so it is destroyed
        // first. The modifier state would otherwise reach the next test.
        window.destroy();
        plat::EventLoop::setModifierState(0);
        WindowFixture::TearDown();
    }

    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> out;
        for (const Captured& c : got)
            out.push_back(c.id);
        return out;
    }

    Recording<StandaloneWindow> window;
    uint32_t id = 0;
    // Makes the handler claim key presses, which stops the application, the accelerators and the
    // characters for that key.
    bool takeKeys = false;
    std::vector<Captured> got;
};

} // namespace

TEST_F(WindowEvents, MouseButtonsClicksAndModifiers)
{
    pushButton(id, plat::eButtonLeft, true, 1, 12, 34);
    pushButton(id, plat::eButtonLeft, false, 1, 12, 34);
    pushButton(id, plat::eButtonLeft, true, 2, 12, 34);
    pushButton(id, plat::eButtonLeft, true, 3, 12, 34);
    pushButton(id, plat::eButtonMiddle, true, 1, 0, 0);
    pushButton(id, plat::eButtonRight, true, 1, 0, 0);
    pump();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].button.m_iX, 12);
    EXPECT_EQ(got[0].button.m_iY, 34);
    // The entries follow the pushes in order. A click count of 2 gives a double press, while a
    // count of 3 is an ordinary press again, and the second entry is the release.
    uint32_t actions[] = {kMousePress, kMouseRelease, kMouseDoublePress,
                          kMousePress, kMousePress,   kMousePress};
    uint32_t buttons[] = {kMouseLeft, kMouseLeft, kMouseLeft, kMouseLeft, kMouseMiddle, kMouseRight};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(got[i].button.m_uAction, actions[i]) << i;
        EXPECT_EQ(got[i].button.m_uButton, buttons[i]) << i;
        EXPECT_EQ(got[i].button.m_uModifiers, 0u) << i;
    }

    // Super (the Mac control key) with the left button is the right button.
    got.clear();
    plat::EventLoop::setModifierState(plat::eModGui);
    pushButton(id, plat::eButtonLeft, true, 1, 1, 1);
    pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].button.m_uButton, kMouseRight);
    // The modifier is still reported after it has turned the button into the right one, so a
    // handler sees right button and control together.
    EXPECT_EQ(got[0].button.m_uModifiers, kModControl);
}

TEST_F(WindowEvents, WheelAndMoveCarryPositionAndDelta)
{
    int32_t delta = 0, x = -1;
    int moves = 0;
    // Replaces the recorder. The lambda refers to locals of the test, so it may touch them for
    // wheel and move events alone: the tear-down destroys the window, and its handler can be
    // called then, after the locals have gone.
    window.handler = [&](uint32_t eventId, EventData* data)
    {
        if (eventId == kEventMouseWheel)
        {
            delta = static_cast<MouseWheelEventData*>(data)->m_iDelta;
            x = static_cast<MouseWheelEventData*>(data)->m_iX;
            return true;
        }
        if (eventId == kEventMouseMove)
            ++moves;
        return false;
    };
    // Two notches towards the user (the loop has undone natural scrolling already).
    plat::InputEvent wheel;
    wheel.kind = plat::InputEvent::Kind::MouseWheel;
    wheel.windowId = id;
    // The notches arrive as they are, sign included: -2 here is a delta of -2, with no scaling.
    wheel.wheel = -2;
    wheel.x = 77;
    plat::EventLoop::push(wheel);
    pushMotion(id, 0, 0);
    pump();
    EXPECT_EQ(delta, -2);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(moves, 1);
}

TEST_F(WindowEvents, KeysTranslateWithModifiersRepeatsAndRelease)
{
    // The modifiers are added as bits to the key code: Ctrl arrives as command, Alt as option and
    // Super as control. Letters keep their capital's code, while other keys have numbers of the
    // framework's own, such as 165 for the fifth function key and 151 for the keypad's 7.
    struct Case
    {
        int scancode;
        uint16_t mod;
        uint32_t key;
    } cases[] = {
        {plat::scan::letter('A'), 0, 'A'},
        {plat::scan::letter('S'), plat::eModCtrl, 'S' | kModCommand},
        {plat::scan::function(5), plat::eModShift | plat::eModAlt, 165 | kModShift | kModOption},
        {plat::scan::eEscape, plat::eModGui, 1 | kModControl},
        {plat::scan::keypadDigit(7), 0, 151},
    };
    // With the keys taken, no command or character follows, so each known key leaves exactly one
    // record and the indices match the table.
    takeKeys = true;
    for (const Case& c : cases)
        pushKey(id, c.scancode, c.mod);
    // A key the tables do not know sends nothing.
    pushKey(id, plat::scan::eCapsLock, 0);
    pump();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].id, kEventKeyDown);
        EXPECT_EQ(got[i].key.m_uKey, cases[i].key) << i;
        EXPECT_TRUE(got[i].key.m_bFirstPress);
    }
    EXPECT_EQ(got[0].key.m_uScanCode, uint32_t('A'));

    got.clear();
    // The last argument marks the press as a repeat, which must clear m_bFirstPress; the release
    // after it still names the same key.
    pushKey(id, plat::scan::letter('B'), 0, true, 1);
    pushKey(id, plat::scan::letter('B'), 0, false);
    pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].key.m_bFirstPress);
    EXPECT_EQ(got[1].id, kEventKeyUp);
    EXPECT_EQ(got[1].key.m_uKey, uint32_t('B'));
}

TEST_F(WindowEvents, KeysNotTakenReachTheApplication)
{
    std::vector<uint32_t> appIds;
    // The window's handler takes no keys here, so press, release and character all go on to the
    // application, in the order they were pushed.
    app().handler = [&](uint32_t eventId, EventData*)
    {
        appIds.push_back(eventId);
        return false;
    };
    pushKey(id, plat::scan::letter('A'), 0);
    pushKey(id, plat::scan::letter('A'), 0, false);
    pushText(id, "a");
    pump();
    EXPECT_EQ(appIds, (std::vector<uint32_t>{kEventKeyDown, kEventKeyUp, kEventChar}));
}

TEST_F(WindowEvents, AcceleratorsOnFirstPressWhenNoWindowTookTheKey)
{
    const uint32_t save = QV::GP::fourCC("save");
    app().addAccelerator('S' | kModCommand, int(save));
    app().addAccelerator('Q' | kModCommand, int(kCommandQuit));

    // The first press gives a key-down and then the command, as nobody took the key. The repeat
    // gives a key-down alone. The quit key also leaves just its key-down in the window's record,
    // which makes four entries.
    pushKey(id, plat::scan::letter('S'), plat::eModCtrl);
    pushKey(id, plat::scan::letter('S'), plat::eModCtrl, true, 1);
    pushKey(id, plat::scan::letter('Q'), plat::eModCtrl);
    pump();
    EXPECT_EQ(ids(),
              (std::vector<uint32_t>{kEventKeyDown, kEventCommandExecute, kEventKeyDown, kEventKeyDown}));
    EXPECT_EQ(got[1].command, save);

    got.clear();
    // The same key once more, but now the window takes it, so its accelerator must not fire.
    takeKeys = true;
    pushKey(id, plat::scan::letter('S'), plat::eModCtrl);
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown}));
}

TEST_F(WindowEvents, TextArrivesAsCharactersUnlessItsKeyWasTaken)
{
    pushKey(id, plat::scan::letter('E'), 0);
    // Five bytes of UTF-8 make two character events, one for each code point: C3 A9 decodes to
    // 0xE9 and E2 82 AC to 0x20AC.
    pushText(id, "\xC3\xA9\xE2\x82\xAC"); // e acute, euro sign
    pump();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown, kEventChar, kEventChar}));
    EXPECT_EQ(got[1].character.m_cChar, 0xE9);
    EXPECT_EQ(got[1].character.m_uChar, 0xE9u);
    // m_cChar has a question mark where the code point does not fit it, so code that needs the
    // real character must read m_uChar.
    EXPECT_EQ(got[2].character.m_cChar, '?');
    EXPECT_EQ(got[2].character.m_uChar, 0x20ACu);

    got.clear();
    takeKeys = true;
    pushKey(id, plat::scan::letter('E'), 0);
    // The text is pushed as an event of its own, yet it is dropped because the key press before it
    // was taken.
    pushText(id, "e");
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown}));

    // A key without text that nobody took sends its control character.
    got.clear();
    takeKeys = false;
    // No text is pushed with this key, so the character 13 comes from the named key itself.
    pushKey(id, plat::scan::eReturn, 0, true, 0, plat::NamedKey::Return);
    pump();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown, kEventChar}));
    EXPECT_EQ(got[1].character.m_cChar, 13);
}

TEST_F(WindowEvents, FocusChangesActivateAndDeactivate)
{
    pushWindowEvent(id, plat::InputEvent::Change::FocusGained);
    pushWindowEvent(id, plat::InputEvent::Change::FocusLost);
    pump();
    std::vector<uint32_t> seen;
    // Reads the window's own list of ids, since the fixture's handler does not record focus
    // events. The range test relies on the numeric order of the event ids.
    for (uint32_t e : window.ids)
        if (e >= kEventWindowActivated && e <= kEventWindowFocusLost)
            seen.push_back(e);
    // Gaining the focus gives one event in this range. Losing it gives three, and their order
    // matters: the mouse capture is cancelled before the window is told that it is inactive.
    EXPECT_EQ(seen, (std::vector<uint32_t>{kEventWindowActivated, kEventWindowCaptureCancelled,
                                           kEventWindowDeactivated, kEventWindowFocusLost}));
}

TEST_F(WindowEvents, ModifierQueriesReadTheKeyboardState)
{
    plat::EventLoop::setModifierState(plat::eModShift | plat::eModAlt);
    // Two modifiers give two bits at the top of the word, 0x80000000 and 0x10000000, clear of the
    // key codes below.
    EXPECT_EQ(Application::getSyncModifierKeys(), 0x90000000u);
    plat::EventLoop::setModifierState(0);
    EXPECT_EQ(Application::getSyncModifierKeys(), 0u);
    EXPECT_EQ(Application::getSyncMouseButtons(), 0u);
}

// The held button is the one the events delivered so far left, whatever has come in behind them:
// a move between a click and the next press sees none held, and so drags nothing.
TEST_F(WindowEvents, TheHeldButtonFollowsTheDeliveredEvents)
{
    std::vector<uint32_t> atMoves;
    window.handler = [&](uint32_t event, EventData*)
    {
        if (event == kEventMouseMove)
            atMoves.push_back(Application::getSyncMouseButtons());
        return false;
    };
    // Everything is queued before the loop runs. The first move sees the left button held and
    // records 1. The second comes after the release and records 0, although the right press is
    // already waiting behind it.
    pushButton(id, plat::eButtonLeft, true, 1, 12, 34);
    pushMotion(id, 40, 34);
    pushButton(id, plat::eButtonLeft, false, 1, 40, 34);
    pushMotion(id, 80, 34);
    pushButton(id, plat::eButtonRight, true, 1, 80, 34);
    pump();
    EXPECT_EQ(atMoves, (std::vector<uint32_t>{1, 0}));
    // The right button reads as 1, the same as the left one did during the first move, so this
    // value does not tell the buttons apart.
    EXPECT_EQ(Application::getSyncMouseButtons(), 1u);
    pushButton(id, plat::eButtonRight, false, 1, 80, 34);
    pump();
    EXPECT_EQ(Application::getSyncMouseButtons(), 0u);
}

TEST_F(WindowEvents, MenuKeyEquivalentsBecomeAccelerators)
{
    HPopupMenu file;
    file.create(300);
    HPopupMenu recent;
    recent.create(301);
    const uint32_t save = QV::GP::fourCC("save"), open = QV::GP::fourCC("open");
    file.insertCommandAt(-1, "Save", int(save), 0, 'S' | kModCommand);
    // An item with key 0 has no equivalent; it sits between the others to show that it does not
    // disturb them.
    file.insertCommandAt(-1, "No key", 7, 0, 0);
    recent.insertCommandAt(-1, "Open recent", int(open), 0, 'O' | kModShift | kModCommand);
    file.insertSubMenuAt(-1, "Recent", recent);

    // The submenu has to be in place by now, because this call walks into it: the key for "open"
    // stands in the inner menu and is found through the outer one.
    app().addAccelerators(file);
    EXPECT_EQ(app().findAccelerator('S' | kModCommand), int(save));
    EXPECT_EQ(app().findAccelerator('O' | kModShift | kModCommand), int(open));

    // Ctrl arrives as command, so the key sent is 'O' with shift and command, the same value that
    // the menu item registered.
    pushKey(id, plat::scan::letter('O'), plat::eModCtrl | plat::eModShift);
    pump();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown, kEventCommandExecute}));
    EXPECT_EQ(got[1].command, open);
    file.destroy(true);
}
