// How SDL's window, mouse, keyboard and text events become the framework's window events.
#include "uia/src/Application.h"
#include "uia/src/Keys.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplBaseSDL.h"

#include <SDL.h>

namespace QV::UIA::DETAIL
{

namespace
{
// The character a key without text sends when no handler took it: control codes of the keys
// that have one (return, enter, backspace, tab, escape, forward delete, arrows, home, end, pages).
unsigned char controlCharacter(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_RETURN:
        return 13;
    case SDLK_KP_ENTER:
        return 3;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_DELETE:
        return 127;
    case SDLK_LEFT:
        return 28;
    case SDLK_RIGHT:
        return 29;
    case SDLK_UP:
        return 30;
    case SDLK_DOWN:
        return 31;
    case SDLK_HOME:
        return 1;
    case SDLK_END:
        return 4;
    case SDLK_PAGEUP:
        return 11;
    case SDLK_PAGEDOWN:
        return 12;
    default:
        return 0;
    }
}

// Next code point of UTF-8 text; malformed bytes are taken one by one as their own value.
uint32_t nextCodePoint(const unsigned char*& p)
{
    uint32_t c = *p++;
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF5)
        extra = 0;
    uint32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    for (int i = 0; i < extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return c;
    }
    if (extra == 0)
        return c;
    for (int i = 0; i < extra; ++i)
        value = (value << 6) | (*p++ & 0x3F);
    return value;
}
} // namespace

uint32_t WindowImplBaseSDL::getKeyModifiers(uint16_t sdlMod)
{
    uint32_t modifiers = 0;
    if (sdlMod & KMOD_CTRL)
        modifiers |= kModCommand;
    if (sdlMod & KMOD_SHIFT)
        modifiers |= kModShift;
    if (sdlMod & KMOD_ALT)
        modifiers |= kModOption;
    if (sdlMod & KMOD_GUI)
        modifiers |= kModControl;
    return modifiers;
}

uint32_t WindowImplBaseSDL::getMouseButton(uint8_t sdlButton, uint32_t modifiers)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_RIGHT:
        return kMouseRight;
    case SDL_BUTTON_MIDDLE:
        return kMouseMiddle;
    case SDL_BUTTON_LEFT:
        return (modifiers & kModControl) ? kMouseRight : kMouseLeft;
    default:
        return kMouseLeft;
    }
}

uint32_t WindowImplBaseSDL::getKeyValues(const SDL_KeyboardEvent& key, uint32_t& scanCode)
{
    unsigned scancode = unsigned(key.keysym.scancode);
    if (scancode >= Keys::c_uNumScancodes)
    {
        scanCode = 0xFFFFFFFF;
        return 0xFFFFFFFF;
    }
    int32_t scanKey;
    int32_t code = Keys::scancodeToUIA(scancode, scanKey);
    scanCode = uint32_t(scanKey);
    if (code < 0)
        return 0xFFFFFFFF;
    return uint32_t(code) | getKeyModifiers(key.keysym.mod);
}

bool WindowImplBaseSDL::handleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        return handleWindowEvent(event);
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return handleMouseEvent(event);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return handleKeyboardEvent(event);
    case SDL_TEXTINPUT:
        return handleTextInputEvent(event);
    default:
        return false;
    }
}

bool WindowImplBaseSDL::handleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        invalidate();
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        updateCursor();
        sendEvent(kEventWindowActivated, nullptr, false);
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        sendEvent(kEventWindowCaptureCancelled, nullptr, false);
        sendEvent(kEventWindowDeactivated, nullptr, false);
        // SDL's activation is the keyboard focus as well.
        sendEvent(kEventWindowFocusLost, nullptr, false);
        return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        MenuTracker::instance().updateBounds(this, getMenuArea());
        int32_t zero = 0;
        sendEvent(kEventWindowResized, reinterpret_cast<EventData*>(&zero), false);
        invalidate();
        return false;
    }
    case SDL_WINDOWEVENT_ENTER:
        updateCursor();
        return true;
    default:
        return false;
    }
}

bool WindowImplBaseSDL::handleMouseEvent(const SDL_Event& event)
{
    uint32_t modifiers = getKeyModifiers(uint16_t(SDL_GetModState()));
    // The menus this window shows take the mouse first.
    MenuTracker& tracker = MenuTracker::instance();
    if (tracker.getHost() == this)
    {
        if (event.type == SDL_MOUSEMOTION)
        {
            const GP::Point at(event.motion.x, event.motion.y);
            tracker.setMousePosition(at);
            if (tracker.mouseMove(at))
                return true;
        }
        else if (event.type == SDL_MOUSEBUTTONDOWN &&
                 tracker.mouseDown(GP::Point(event.button.x, event.button.y)))
            return true;
        else if (event.type == SDL_MOUSEBUTTONUP &&
                 tracker.mouseUp(GP::Point(event.button.x, event.button.y)))
            return true;
    }
    // SDL positions count from the top of the menu bar's strip; the content begins below it.
    const int top = getContentTop();
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // A press on the strip beside its titles is nobody's (a release still ends a drag).
        if (down && event.button.y < top)
            return true;
        if (down)
            updateCursor();
        MouseButtonEventData data;
        data.m_iX = event.button.x;
        data.m_iY = event.button.y - top;
        data.m_uModifiers = modifiers;
        data.m_uButton = getMouseButton(event.button.button, modifiers);
        // SDL counts the clicks of a series: every second one is a double press.
        data.m_uAction = !down                                                       ? kMouseRelease
                         : (event.button.clicks % 2 == 0 && event.button.clicks > 0) ? kMouseDoublePress
                                                                                     : kMousePress;
        sendEvent(kEventMouseButton, &data, false);
        if (!down)
            return false;
        if (!m_bDisposed)
            updateCursor();
        return true;
    }
    case SDL_MOUSEMOTION:
    {
        updateCursor();
        MouseMoveEventData data;
        data.m_iX = event.motion.x;
        data.m_iY = event.motion.y - top;
        data.m_uModifiers = modifiers;
        sendEvent(kEventMouseMove, &data, false);
        if (!m_bDisposed)
            updateCursor();
        return false;
    }
    case SDL_MOUSEWHEEL:
    {
        MouseWheelEventData data;
        data.m_iX = event.wheel.mouseX;
        data.m_iY = event.wheel.mouseY - top;
        data.m_uModifiers = modifiers;
        data.m_iDelta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        return sendEvent(kEventMouseWheel, &data, false);
    }
    default:
        return false;
    }
}

bool WindowImplBaseSDL::handleKeyboardEvent(const SDL_Event& event)
{
    uint32_t scanCode;
    uint32_t key = getKeyValues(event.key, scanCode);
    if (event.type == SDL_KEYUP)
    {
        if (key == 0xFFFFFFFF)
            return false;
        KeyEventData data;
        data.m_uKey = key;
        data.m_uScanCode = scanCode;
        return sendEvent(kEventKeyUp, &data, true);
    }

    m_bSuppressText = false;
    bool firstPress = event.key.repeat == 0;
    // Open menus take every key; otherwise the menu bar's key equivalents come first.
    if (key != 0xFFFFFFFF && MenuTracker::instance().getHost() == this &&
        (MenuTracker::instance().isTracking() || firstPress) &&
        MenuTracker::instance().keyDown(key & ~0x00FF0000u))
    {
        m_bSuppressText = true;
        return true;
    }
    bool taken = false;
    if (key != 0xFFFFFFFF)
    {
        KeyDownEventData data;
        data.m_uKey = key;
        data.m_uScanCode = scanCode;
        data.m_bFirstPress = firstPress;
        taken = sendEvent(kEventKeyDown, &data, true);
        if (!taken && firstPress && !m_bDisposed)
        {
            Application* app = Application::getApplication();
            int command = app ? app->findAccelerator(key & ~0x00FF0000u) : 0;
            if (command > 0 && uint32_t(command) != kCommandQuit)
            {
                CommandExecuteEventData execute{static_cast<uint32_t>(command)};
                if (sendEvent(kEventCommandExecute, &execute, false))
                {
                    m_bSuppressText = true;
                    return true;
                }
            }
        }
    }
    if (taken)
    {
        m_bSuppressText = true;
        return true;
    }
    // Printable characters follow as text input; keys without text send their control code.
    unsigned char control = controlCharacter(event.key.keysym.sym);
    if (control == 0 || m_bDisposed)
        return false;
    CharEventData data;
    data.m_cChar = control;
    data.m_uChar = control;
    return sendEvent(kEventChar, &data, true);
}

bool WindowImplBaseSDL::handleTextInputEvent(const SDL_Event& event)
{
    if (m_bSuppressText)
    {
        m_bSuppressText = false;
        return true;
    }
    bool taken = false;
    const auto* p = reinterpret_cast<const unsigned char*>(event.text.text);
    while (*p != 0 && !m_bDisposed)
    {
        CharEventData data;
        data.m_uChar = nextCodePoint(p);
        data.m_cChar = data.m_uChar < 256 ? static_cast<unsigned char>(data.m_uChar) : '?';
        taken = sendEvent(kEventChar, &data, true) || taken;
    }
    return taken;
}

} // namespace QV::UIA::DETAIL
