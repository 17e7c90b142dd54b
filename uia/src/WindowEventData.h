// The events a window receives and their data records: window state events, mouse, keys,
// characters and command updates.
#pragma once

#include "uia/src/CommandUpdateEventData.h"
#include "uia/src/events/EventData.h"

#include <cstdint>

namespace QV::UIA
{

enum : uint32_t
{
    kEventMouseButton = 1000,
    kEventMouseMove = 1001,
    kEventMouseWheel = 1002,
    kEventKeyDown = 1100,
    kEventKeyUp = 1101,
    kEventChar = 1102,

    kEventWindowCreated = 1000000, // dialogs: data is a 32-bit -1
    kEventWindowClosed = 1000001,
    kEventWindowPaint = 1000002,   // WindowBase::PaintEventData
    kEventWindowResized = 1000003, // a 32-bit 0
    kEventWindowMoved = 1000004,
    kEventWindowActivated = 1000005,
    kEventWindowDeactivated = 1000006,
    kEventWindowCaptureCancelled = 1000007,
    kEventWindowFocusLost = 1000008,
    kEventWindowSizeLimits = 1000009,   // SizeLimitsEventData
    kEventWindowIdealSize = 1000010,    // IdealSizeEventData
    kEventWindowCloseRequest = 1000011, // bool, true on entry
    kEventWindowCancelQuery = 1000012,  // bool, true on entry
    // The pointer came into or left the window's content.
    kEventWindowMouseEntered = 1000013,
    kEventWindowMouseExited = 1000014,
};

// Modifier bits of key values and mouse records.
enum : uint32_t
{
    kModShift = 0x10000000,
    kModCommand = 0x20000000, // Ctrl
    kModControl = 0x40000000, // Super (the logo key)
    kModOption = 0x80000000,  // Alt
    kModMask = 0xF0000000,
};

// Mouse buttons.
enum : uint32_t
{
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseMiddle = 4,
};

// Mouse button actions.
enum : uint32_t
{
    kMousePress = 1,
    kMouseRelease = 2,
    kMouseDoublePress = 3,
};

// Positions are window content coordinates (origin at the content's top-left).
struct MouseEventData : EventData
{
    int32_t m_iX = 0;
    int32_t m_iY = 0;
    uint32_t m_uModifiers = 0;
};

struct MouseMoveEventData : MouseEventData
{
};

struct MouseButtonEventData : MouseEventData
{
    uint32_t m_uButton = kMouseLeft;
    uint32_t m_uAction = kMousePress;
    // The clicks of the series so far on a press: 1 for a single click, 3 for a triple click.
    uint32_t m_uClickCount = 1;
};

struct MouseWheelEventData : MouseEventData
{
    int32_t m_iDelta = 0; // steps; positive away from the user
    static constexpr int32_t getDeltaUnit() { return 1; }
};

// Key up (1101): the framework key code (low 16 bits) with the modifier bits, and the key code
// the key has at its position on a US keyboard.
struct KeyEventData : EventData
{
    uint32_t m_uKey = 0;
    uint32_t m_uScanCode = 0;
};

// Key down (1100); false in m_bFirstPress for an auto-repeat.
struct KeyDownEventData : KeyEventData
{
    bool m_bFirstPress = true;
};

// A typed character (1102). The first byte is the character when it lies below 256 (Unicode
// and Latin-1 agree there), else '?'; m_uChar is the whole Unicode character.
struct CharEventData : EventData
{
    unsigned char m_cChar = 0;
    uint32_t m_uChar = 0;
};

// 1000009: answered by filling fields and returning true.
struct SizeLimitsEventData : EventData
{
    enum : uint32_t
    {
        eMinimumValid = 0x1,
        eMaximumValid = 0x2,
    };
    uint32_t m_uFlags = 0;
    int32_t m_iMinWidth = 0;
    int32_t m_iMinHeight = 0;
    int32_t m_iMaxWidth = 0;
    int32_t m_iMaxHeight = 0;
};

// 1000010: answered by filling both and returning true.
struct IdealSizeEventData : EventData
{
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
};

} // namespace QV::UIA
