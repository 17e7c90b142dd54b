// How the loop's window, mouse, keyboard and text events become the framework's window events.
#include "uia/src/Application.h"
#include "uia/src/Keys.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplBaseNative.h"

#include "platform/events/EventLoop.h"

namespace QV::UIA::DETAIL
{

namespace
{
// The character a key without text sends when no handler took it: control codes of the keys
// that have one (return, enter, backspace, tab, escape, forward delete, arrows, home, end, pages).
unsigned char controlCharacter(plat::NamedKey key)
{
    using plat::NamedKey;
    switch (key)
    {
    case NamedKey::Return:
        return 13;
    case NamedKey::KeypadEnter:
        return 3;
    case NamedKey::Backspace:
        return 8;
    case NamedKey::Tab:
        return 9;
    case NamedKey::Escape:
        return 27;
    case NamedKey::Delete:
        return 127;
    case NamedKey::Left:
        return 28;
    case NamedKey::Right:
        return 29;
    case NamedKey::Up:
        return 30;
    case NamedKey::Down:
        return 31;
    case NamedKey::Home:
        return 1;
    case NamedKey::End:
        return 4;
    case NamedKey::PageUp:
        return 11;
    case NamedKey::PageDown:
        return 12;
    default:
        return 0;
    }
}

// Next code point of UTF-8 text; malformed bytes are taken one by one as their own value.
uint32_t nextCodePoint(const unsigned char*& p)
{
    // The lead byte is consumed before any check, so each call moves the pointer on and the
    // caller's loop comes to an end even on malformed text.
    uint32_t c = *p++;
    // The lead byte tells how many continuation bytes follow: 0xC3 gives 1, 0xE2 gives 2, 0xF0
    // gives 3. ASCII, stray continuation bytes, 0xC0 and 0xC1 give 0; 0xF5 and above would pass as
    // 2 here and are reset below.
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF5)
        extra = 0;
    uint32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    for (int i = 0; i < extra; ++i)
    {
        // The bytes are only looked at here. Text that ends early stops at its terminating zero,
        // which fails this test, so nothing past the end is read and the pointer stays just behind
        // the lead byte.
        if ((p[i] & 0xC0) != 0x80)
            return c;
    }
    if (extra == 0)
        return c;
    // Six bits come from each continuation byte: E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    for (int i = 0; i < extra; ++i)
        value = (value << 6) | (*p++ & 0x3F);
    return value;
}
} // namespace

// The result uses only the top four bits, so getKeyValues can combine it with a key code. Ctrl
// becomes kModCommand and the logo key kModControl: Ctrl with Shift gives 0x30000000.
uint32_t WindowImplBaseNative::getKeyModifiers(uint16_t held)
{
    uint32_t modifiers = 0;
    if (held & plat::eModCtrl)
        modifiers |= kModCommand;
    if (held & plat::eModShift)
        modifiers |= kModShift;
    if (held & plat::eModAlt)
        modifiers |= kModOption;
    if (held & plat::eModGui)
        modifiers |= kModControl;
    return modifiers;
}

// A left click with the logo key held counts as a right click, hence the modifiers must be
// translated first. Buttons without a case of their own are reported as left.
uint32_t WindowImplBaseNative::getMouseButton(uint8_t button, uint32_t modifiers)
{
    switch (button)
    {
    case plat::eButtonRight:
        return kMouseRight;
    case plat::eButtonMiddle:
        return kMouseMiddle;
    case plat::eButtonLeft:
        return (modifiers & kModControl) ? kMouseRight : kMouseLeft;
    default:
        return kMouseLeft;
    }
}

// Returns 0xFFFFFFFF for a key the framework has no code for, which callers must test before they
// use the value. The scan code is written on each path.
uint32_t WindowImplBaseNative::getKeyValues(const plat::InputEvent& key, uint32_t& scanCode)
{
    unsigned scancode = unsigned(key.scancode);
    if (scancode >= Keys::c_uNumScancodes)
    {
        scanCode = 0xFFFFFFFF;
        return 0xFFFFFFFF;
    }
    int32_t scanKey;
    int32_t code = Keys::scancodeToUIA(scancode, scanKey);
    scanCode = uint32_t(scanKey);
    // The scan code is already stored at this point, so it may be valid although the key itself
    // has no code.
    if (code < 0)
        return 0xFFFFFFFF;
    return uint32_t(code) | getKeyModifiers(key.modifiers);
}

// Returns whether the event was taken. dispatchEvent calls this with the use count raised, so a
// handler may close the window and this object still exists afterwards; code that runs after a
// sendEvent checks m_bDisposed where it matters.
bool WindowImplBaseNative::handleEvent(const plat::InputEvent& event)
{
    using Kind = plat::InputEvent::Kind;
    switch (event.kind)
    {
    case Kind::Window:
        return handleWindowEvent(event);
    case Kind::MouseMotion:
    case Kind::MouseButtonDown:
    case Kind::MouseButtonUp:
    case Kind::MouseWheel:
        return handleMouseEvent(event);
    case Kind::KeyDown:
    case Kind::KeyUp:
        return handleKeyboardEvent(event);
    case Kind::TextInput:
        return handleTextInputEvent(event);
    default:
        return false;
    }
}

bool WindowImplBaseNative::handleWindowEvent(const plat::InputEvent& event)
{
    using Change = plat::InputEvent::Change;
    switch (event.change)
    {
    case Change::Shown:
    case Change::Exposed:
    case Change::Restored:
        invalidate();
        return true;
    case Change::FocusGained:
        updateCursor();
        sendEvent(kEventWindowActivated, nullptr, false);
        return true;
    case Change::FocusLost:
        // The capture is cancelled first, so a handler in the middle of a mouse drag can end it
        // before it hears that the window is no longer active.
        sendEvent(kEventWindowCaptureCancelled, nullptr, false);
        sendEvent(kEventWindowDeactivated, nullptr, false);
        // SDL's activation is the keyboard focus as well.
        sendEvent(kEventWindowFocusLost, nullptr, false);
        return true;
    case Change::SizeChanged:
    {
        // The menu bounds are brought up to date before the resize handlers run, so menus already
        // have the new area if a handler repaints at once.
        MenuTracker::instance().updateBounds(this, getMenuArea());
        int32_t zero = 0;
        // The data is a bare 32-bit zero behind an EventData pointer: a receiver must read it as
        // an integer, and only during the call.
        sendEvent(kEventWindowResized, reinterpret_cast<EventData*>(&zero), false);
        invalidate();
        return false;
    }
    case Change::Enter:
        updateCursor();
        sendEvent(kEventWindowMouseEntered, nullptr, false);
        return true;
    case Change::Leave:
        sendEvent(kEventWindowMouseExited, nullptr, false);
        return true;
    default:
        return false;
    }
}

bool WindowImplBaseNative::handleMouseEvent(const plat::InputEvent& event)
{
    using Kind = plat::InputEvent::Kind;
    // The modifiers are those held now, as the loop reports them, and are not read from the event.
    uint32_t modifiers = getKeyModifiers(plat::EventLoop::modifierState());
    // The menus this window shows take the mouse first.
    MenuTracker& tracker = MenuTracker::instance();
    if (tracker.getHost() == this)
    {
        if (event.kind == Kind::MouseMotion)
        {
            // The tracker gets the position unshifted, counted from the top of the strip. It is
            // told of each move, even one that mouseMove then leaves to the content.
            const GP::Point at(event.x, event.y);
            tracker.setMousePosition(at);
            if (tracker.mouseMove(at))
                return true;
        }
        else if (event.kind == Kind::MouseButtonDown && tracker.mouseDown(GP::Point(event.x, event.y)))
            return true;
        else if (event.kind == Kind::MouseButtonUp && tracker.mouseUp(GP::Point(event.x, event.y)))
            return true;
    }
    // Window positions count from the top of the menu bar's strip; the content begins below it.
    const int top = getContentTop();
    switch (event.kind)
    {
    case Kind::MouseButtonDown:
    case Kind::MouseButtonUp:
    {
        bool down = event.kind == Kind::MouseButtonDown;
        // A press on the strip beside its titles is nobody's (a release still ends a drag).
        if (down && event.y < top)
            return true;
        if (down)
            updateCursor();
        MouseButtonEventData data;
        data.m_iX = event.x;
        // With a strip 20 high, a click at y 50 reaches the content as 30. A release over the
        // strip gets a negative y.
        data.m_iY = event.y - top;
        data.m_uModifiers = modifiers;
        // A series of four presses gives press, double press, press, double press, while the click
        // count runs 1, 2, 3, 4. A reported count of 0 is sent as a single press with count 1.
        data.m_uButton = getMouseButton(event.button, modifiers);
        // The clicks of a series are counted: every second one is a double press.
        data.m_uAction = !down                                         ? kMouseRelease
                         : (event.clicks % 2 == 0 && event.clicks > 0) ? kMouseDoublePress
                                                                       : kMousePress;
        data.m_uClickCount = event.clicks > 0 ? event.clicks : 1;
        sendEvent(kEventMouseButton, &data, false);
        if (!down)
            return false;
        // The handler may have closed the window, and a closed window must not set the cursor any
        // more.
        if (!m_bDisposed)
            updateCursor();
        return true;
    }
    case Kind::MouseMotion:
    {
        // The window's own cursor is in place before the handler runs; the second call below
        // applies whatever cursor the handler chose.
        updateCursor();
        MouseMoveEventData data;
        data.m_iX = event.x;
        data.m_iY = event.y - top;
        data.m_uModifiers = modifiers;
        sendEvent(kEventMouseMove, &data, false);
        if (!m_bDisposed)
            updateCursor();
        return false;
    }
    case Kind::MouseWheel:
    {
        MouseWheelEventData data;
        data.m_iX = event.x;
        data.m_iY = event.y - top;
        data.m_uModifiers = modifiers;
        data.m_iDelta = event.wheel;
        return sendEvent(kEventMouseWheel, &data, false);
    }
    default:
        return false;
    }
}

bool WindowImplBaseNative::handleKeyboardEvent(const plat::InputEvent& event)
{
    uint32_t scanCode;
    uint32_t key = getKeyValues(event, scanCode);
    if (event.kind == plat::InputEvent::Kind::KeyUp)
    {
        if (key == 0xFFFFFFFF)
            return false;
        KeyEventData data;
        data.m_uKey = key;
        data.m_uScanCode = scanCode;
        return sendEvent(kEventKeyUp, &data, true);
    }

    // Each key down starts afresh. Otherwise a swallowed key that produces no text would leave the
    // flag set and the text of the next key would be lost.
    m_bSuppressText = false;
    bool firstPress = !event.repeat;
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
        // Accelerators are tried only after the window and the application declined the key, and
        // not on auto-repeat, so holding a key down runs its command once.
        if (!taken && firstPress && !m_bDisposed)
        {
            Application* app = Application::getApplication();
            // Bits 16 to 23 are cleared, which leaves the 16-bit key code and the modifier bits to
            // compare with.
            int command = app ? app->findAccelerator(key & ~0x00FF0000u) : 0;
            // The quit command is not sent from here; its key goes on as one nobody took, as does
            // a key whose command the window declines.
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
        // A key that was taken must not type its character as well, so the text input that follows
        // it is dropped.
        m_bSuppressText = true;
        return true;
    }
    // Printable characters follow as text input; keys without text send their control code.
    unsigned char control = controlCharacter(event.key);
    if (control == 0 || m_bDisposed)
        return false;
    CharEventData data;
    data.m_cChar = control;
    data.m_uChar = control;
    return sendEvent(kEventChar, &data, true);
}

bool WindowImplBaseNative::handleTextInputEvent(const plat::InputEvent& event)
{
    // The flag covers one text event and is cleared as it is used.
    if (m_bSuppressText)
    {
        m_bSuppressText = false;
        return true;
    }
    bool taken = false;
    // Missing text is treated as empty: the loop does not run and the event counts as not taken.
    const auto* p = reinterpret_cast<const unsigned char*>(event.text ? event.text : "");
    // A handler may close the window at any character; the rest of the text is then dropped.
    while (*p != 0 && !m_bDisposed)
    {
        CharEventData data;
        data.m_uChar = nextCodePoint(p);
        // U+00E9 is sent as byte 233, while U+20AC has '?' in the byte and its full value in
        // m_uChar.
        data.m_cChar = data.m_uChar < 256 ? static_cast<unsigned char>(data.m_uChar) : '?';
        // sendEvent stands first in the expression, so later characters are still sent once one
        // has been taken.
        taken = sendEvent(kEventChar, &data, true) || taken;
    }
    return taken;
}

} // namespace QV::UIA::DETAIL
