#include "WindowTestSupport.h"

#include "gp/src/FourCharCode.h"
#include "uia/src/Window.h"

#include <gtest/gtest.h>

using namespace QV::UIA;
using windowtest::Recording;
using windowtest::WindowFixture;

namespace
{

struct Captured
{
    uint32_t id;
    MouseButtonEventData button;
    KeyDownEventData key;
    CharEventData character;
    uint32_t command = 0;
};

class WindowEvents : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        window.handler = [this](uint32_t id, EventData* data)
        {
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
            return id == kEventKeyDown ? takeKeys : id == kEventCommandExecute;
        };
        ASSERT_TRUE(window.create(WindowBase::CreateData()));
        id = sdlId(window);
    }
    void TearDown() override
    {
        window.destroy();
        SDL_SetModState(KMOD_NONE);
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
    bool takeKeys = false;
    std::vector<Captured> got;
};

} // namespace

TEST_F(WindowEvents, MouseButtonsClicksAndModifiers)
{
    pushButton(id, SDL_BUTTON_LEFT, true, 1, 12, 34);
    pushButton(id, SDL_BUTTON_LEFT, false, 1, 12, 34);
    pushButton(id, SDL_BUTTON_LEFT, true, 2, 12, 34);
    pushButton(id, SDL_BUTTON_LEFT, true, 3, 12, 34);
    pushButton(id, SDL_BUTTON_MIDDLE, true, 1, 0, 0);
    pushButton(id, SDL_BUTTON_RIGHT, true, 1, 0, 0);
    pump();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].button.m_iX, 12);
    EXPECT_EQ(got[0].button.m_iY, 34);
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
    SDL_SetModState(KMOD_LGUI);
    pushButton(id, SDL_BUTTON_LEFT, true, 1, 1, 1);
    pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].button.m_uButton, kMouseRight);
    EXPECT_EQ(got[0].button.m_uModifiers, kModControl);
}

TEST_F(WindowEvents, WheelAndMoveCarryPositionAndDelta)
{
    int32_t delta = 0, x = -1;
    int moves = 0;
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
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    wheel.wheel.mouseX = 77;
    SDL_PushEvent(&wheel);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    SDL_PushEvent(&motion);
    pump();
    EXPECT_EQ(delta, -2);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(moves, 1);
}

TEST_F(WindowEvents, KeysTranslateWithModifiersRepeatsAndRelease)
{
    struct Case
    {
        SDL_Scancode scancode;
        uint16_t mod;
        uint32_t key;
    } cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 'A'},
        {SDL_SCANCODE_S, KMOD_LCTRL, 'S' | kModCommand},
        {SDL_SCANCODE_F5, KMOD_LSHIFT | KMOD_RALT, 165 | kModShift | kModOption},
        {SDL_SCANCODE_ESCAPE, KMOD_RGUI, 1 | kModControl},
        {SDL_SCANCODE_KP_7, KMOD_NONE, 151},
    };
    takeKeys = true;
    for (const Case& c : cases)
        pushKey(id, c.scancode, c.mod);
    // A key the tables do not know sends nothing.
    pushKey(id, SDL_SCANCODE_CAPSLOCK, KMOD_NONE);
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
    pushKey(id, SDL_SCANCODE_B, KMOD_NONE, true, 1);
    pushKey(id, SDL_SCANCODE_B, KMOD_NONE, false);
    pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].key.m_bFirstPress);
    EXPECT_EQ(got[1].id, kEventKeyUp);
    EXPECT_EQ(got[1].key.m_uKey, uint32_t('B'));
}

TEST_F(WindowEvents, KeysNotTakenReachTheApplication)
{
    std::vector<uint32_t> appIds;
    app().handler = [&](uint32_t eventId, EventData*)
    {
        appIds.push_back(eventId);
        return false;
    };
    pushKey(id, SDL_SCANCODE_A, KMOD_NONE);
    pushKey(id, SDL_SCANCODE_A, KMOD_NONE, false);
    pushText(id, "a");
    pump();
    EXPECT_EQ(appIds, (std::vector<uint32_t>{kEventKeyDown, kEventKeyUp, kEventChar}));
}

TEST_F(WindowEvents, AcceleratorsOnFirstPressWhenNoWindowTookTheKey)
{
    const uint32_t save = QV::GP::fourCC("save");
    app().addAccelerator('S' | kModCommand, int(save));
    app().addAccelerator('Q' | kModCommand, int(kCommandQuit));

    pushKey(id, SDL_SCANCODE_S, KMOD_LCTRL);
    pushKey(id, SDL_SCANCODE_S, KMOD_LCTRL, true, 1);
    pushKey(id, SDL_SCANCODE_Q, KMOD_LCTRL);
    pump();
    EXPECT_EQ(ids(),
              (std::vector<uint32_t>{kEventKeyDown, kEventCommandExecute, kEventKeyDown, kEventKeyDown}));
    EXPECT_EQ(got[1].command, save);

    got.clear();
    takeKeys = true;
    pushKey(id, SDL_SCANCODE_S, KMOD_LCTRL);
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown}));
}

TEST_F(WindowEvents, TextArrivesAsCharactersUnlessItsKeyWasTaken)
{
    pushKey(id, SDL_SCANCODE_E, KMOD_NONE);
    pushText(id, "\xC3\xA9\xE2\x82\xAC"); // e acute, euro sign
    pump();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown, kEventChar, kEventChar}));
    EXPECT_EQ(got[1].character.m_cChar, 0xE9);
    EXPECT_EQ(got[1].character.m_uChar, 0xE9u);
    EXPECT_EQ(got[2].character.m_cChar, '?');
    EXPECT_EQ(got[2].character.m_uChar, 0x20ACu);

    got.clear();
    takeKeys = true;
    pushKey(id, SDL_SCANCODE_E, KMOD_NONE);
    pushText(id, "e");
    pump();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown}));

    // A key without text that nobody took sends its control character.
    got.clear();
    takeKeys = false;
    pushKey(id, SDL_SCANCODE_RETURN, KMOD_NONE, true, 0, SDLK_RETURN);
    pump();
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kEventKeyDown, kEventChar}));
    EXPECT_EQ(got[1].character.m_cChar, 13);
}

TEST_F(WindowEvents, FocusChangesActivateAndDeactivate)
{
    pushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    std::vector<uint32_t> seen;
    for (uint32_t e : window.ids)
        if (e >= kEventWindowActivated && e <= kEventWindowFocusLost)
            seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<uint32_t>{kEventWindowActivated, kEventWindowCaptureCancelled,
                                           kEventWindowDeactivated, kEventWindowFocusLost}));
}

TEST_F(WindowEvents, ModifierQueriesReadTheKeyboardState)
{
    SDL_SetModState(SDL_Keymod(KMOD_LSHIFT | KMOD_LALT));
    EXPECT_EQ(Application::getSyncModifierKeys(), 0x90000000u);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(Application::getSyncModifierKeys(), 0u);
    EXPECT_EQ(Application::getSyncMouseButtons(), 0u);
}
