// The framework's mouse cursors: the table of standard cursors and cursors loaded from resources,
// kept in nested registrations. Main thread only.
//
// A cursor is a pointer-sized value: 0 to 22 are theme cursor numbers (arrow 0, I-beam 4, cross 5,
// watch 7, pointing hand 10, not allowed 18), anything larger points at a classic cursor record
// (plat::CursorRecord) that the manager owns.
#pragma once

#include "gp/src/Point.h"

#include <cstdint>
#include <vector>

namespace QV::UIA
{

using HCursor = void*;

class CursorManager
{
public:
    enum eStdCursor
    {
        eSC_ARROW = 0,
        eSC_CROSS,
        eSC_POINTING_HAND,
        eSC_IBEAM,
        eSC_NOT_ALLOWED,
        eSC_SIZE_ALL,
        eSC_SIZE_SW,
        eSC_SIZE_NS,
        eSC_SIZE_NWSE,
        eSC_SIZE_WE,
        eSC_UP_ARROW,
        eSC_WAIT,
        eSC_EMPTY,
        eSC_COUNT
    };

    struct RegistrationHandle
    {
        int32_t m_nRegistration = -1;
        int32_t m_nFirstIndex = -1;
    };

    // Once only; later calls return true at once.
    static bool init();
    static void deInit();

    static RegistrationHandle beginRegister();
    static void endRegister(const RegistrationHandle& handle);
    static void unregister(const RegistrationHandle& handle);

    // The classic cursor resource ('CURS', big-endian as stored) with that id from the program's
    // resources; null for id 0 or when it is missing or damaged.
    static HCursor registerCursor(int resourceId);

    // Moves the mouse pointer to that screen position; false where the desktop refuses (Wayland,
    // headless runs).
    static bool setCursorPos(const GP::Point& position);

    // Whether a cursor value is a theme cursor number rather than a record.
    static bool isThemeCursor(HCursor cursor) { return reinterpret_cast<uintptr_t>(cursor) <= 22; }

    static HCursor s_hStdCursors[eSC_COUNT];

private:
    static HCursor addRecord(const void* record);

    static bool s_bInit;
    static std::vector<HCursor> s_collCursors;
    static int32_t s_nCurrentRegistrationPos;
    static int32_t s_nRegistrationCount;
    static RegistrationHandle s_hStdRegistration;
};

} // namespace QV::UIA
