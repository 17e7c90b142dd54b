// The host-defined records a plug-in receives on this platform in place of the old desktop's
// event records and drawing ports: an event record with the classic kinds, and a drawable over a
// 32-bit off-screen buffer. C layout: the plug-in is a separately built shared library.
#pragma once

#include <cstdint>

extern "C" {

// Event kinds, as the published plug-in API numbers them.
enum : uint16_t
{
    NPEventNull = 0,
    NPEventMouseDown = 1,
    NPEventMouseUp = 2,
    NPEventKeyDown = 3,
    NPEventKeyUp = 4,
    NPEventAutoKey = 5,
    NPEventUpdate = 6,
    NPEventActivate = 8,
    NPEventGetFocus = 31,
    NPEventLoseFocus = 32,
    NPEventAdjustCursor = 33,
};

// Modifier bits of an event record.
enum : uint16_t
{
    NPModActiveFlag = 0x0001, // an activate record: the window became active
    NPModShift = 0x0200,
    NPModAlphaLock = 0x0400,
    NPModOption = 0x0800,
    NPModControl = 0x1000,
    NPModRightControl = 0x8000,
};

// The argument of NPP_HandleEvent. The message of an update record is the window's platform
// handle, so it is pointer-wide here.
typedef struct _NPHostEvent
{
    uint16_t what;
    uint64_t message;
    uint32_t when; // ticks of 1/60 s since the host started
    int16_t v;     // mouse position in window coordinates
    int16_t h;
    uint16_t modifiers;
} NPHostEvent;

// Where a windowless plug-in draws: 0xAARRGGBB pixels, rowPixels per row. The plug-in draws only
// inside the clip (left, top, right, bottom in the buffer's coordinates).
typedef struct _NPHostDrawable
{
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t rowPixels;
    int32_t clipLeft;
    int32_t clipTop;
    int32_t clipRight;
    int32_t clipBottom;
} NPHostDrawable;

// NPWindow.window: the drawable (null while nothing is being painted) and the plug-in's origin
// offset in it; the plug-in's point (x, y) lies at (x - portx, y - porty) of the drawable.
typedef struct NP_Port
{
    NPHostDrawable* port;
    int32_t portx;
    int32_t porty;
} NP_Port;

} // extern "C"
