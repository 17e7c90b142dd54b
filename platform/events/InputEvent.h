// One event of the main loop, in the loop's own terms: what the window system reported (window
// changes, mouse, keys, text, dropped files), the quit request, or an event posted with
// EventLoop::post. Valid during its delivery only: `text` points into the loop's own copy.
#pragma once

#include <cstdint>

namespace plat
{

// Modifier keys held, either side.
enum : uint16_t
{
    eModShift = 0x01,
    eModCtrl = 0x02,
    eModAlt = 0x04,
    eModGui = 0x08, // the Super (Windows) key
};

enum : uint8_t
{
    eButtonLeft = 1,
    eButtonMiddle = 2,
    eButtonRight = 3,
};

// Key positions: the USB HID keyboard usages, whatever the layout. Letters, digits, keypad
// digits and function keys are consecutive: see the helpers below.
namespace scan
{
enum : int
{
    eA = 4,
    eDigit1 = 30, // 1 to 9, then 0 at 39
    eDigit0 = 39,
    eReturn = 40,
    eEscape = 41,
    eBackspace = 42,
    eTab = 43,
    eSpace = 44,
    eMinus = 45,
    eEquals = 46,
    eLeftBracket = 47,
    eRightBracket = 48,
    eBackslash = 49,
    eSemicolon = 51,
    eApostrophe = 52,
    eGrave = 53,
    eComma = 54,
    ePeriod = 55,
    eSlash = 56,
    eCapsLock = 57,
    eF1 = 58, // F1 to F12
    eHome = 74,
    ePageUp = 75,
    eDelete = 76,
    eEnd = 77,
    ePageDown = 78,
    eRight = 79,
    eLeft = 80,
    eDown = 81,
    eUp = 82,
    eNumLockClear = 83,
    eKeypadDivide = 84,
    eKeypadMultiply = 85,
    eKeypadMinus = 86,
    eKeypadPlus = 87,
    eKeypadEnter = 88,
    eKeypad1 = 89, // keypad 1 to 9, then keypad 0 at 98
    eKeypad0 = 98,
    eKeypadPeriod = 99,
    eKeypadEquals = 103,
    eCount = 512, // every position is below this
};
constexpr int letter(char upper)
{
    return eA + (upper - 'A');
}
constexpr int digit(int d)
{
    return d == 0 ? eDigit0 : eDigit1 + d - 1;
}
constexpr int keypadDigit(int d)
{
    return d == 0 ? eKeypad0 : eKeypad1 + d - 1;
}
constexpr int function(int n) // 1 to 12
{
    return eF1 + n - 1;
}
} // namespace scan

// The keys whose meaning does not depend on the layout's characters, as the layout names them
// (a key event carries it beside the position).
enum class NamedKey : uint8_t
{
    None,
    Return,
    KeypadEnter,
    Backspace,
    Tab,
    Escape,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
};

struct InputEvent
{
    enum class Kind : uint8_t
    {
        Other, // nothing the loop's users handle
        Quit,  // the window manager's close request for the program, or SIGINT
        Posted,
        Window,
        MouseMotion,
        MouseButtonDown,
        MouseButtonUp,
        MouseWheel,
        KeyDown,
        KeyUp,
        TextInput,
        DropBegin,
        DropFile,
        DropText,
        DropComplete,
    };
    enum class Change : uint8_t
    {
        Other,
        Shown,
        Exposed,
        Restored,
        FocusGained,
        FocusLost,
        SizeChanged,
        Enter,
        Leave,
        Close,
    };

    Kind kind = Kind::Other;
    // The window the event is for (NativeWindow::getId); 0 when none.
    uint32_t windowId = 0;
    Change change = Change::Other; // Window
    // Mouse position in the window (motion, buttons, wheel).
    int x = 0;
    int y = 0;
    uint8_t button = 0; // eButton...
    uint8_t clicks = 0; // the clicks of a series so far, 1 for a single click
    int wheel = 0;      // notches, positive away from the user, natural scrolling undone
    int scancode = 0;   // scan::..., below scan::eCount
    NamedKey key = NamedKey::None;
    uint16_t modifiers = 0; // eMod... held with the key
    bool repeat = false;    // a key-down of auto-repeat
    const char* text = nullptr; // UTF-8: TextInput; the POSIX path (DropFile) or text (DropText)
    // Posted: the three words given to EventLoop::post.
    uint32_t code = 0;
    uint32_t value = 0;
    const void* marker = nullptr;
};

} // namespace plat
