// The root of every accessor: how an input drives the control it is assigned to.
#pragma once

#include <cstdint>

namespace mapping
{

class ControlAccessorBase
{
public:
    enum eAccessType : uint32_t
    {
        eAccessNone = 0,
        eAccessTrigger = 1,   // a press sets the control to 1
        eAccessHold = 2,      // maximum while held, minimum otherwise
        eAccessToggle = 3,    // each press flips between minimum and maximum
        eAccessDirect = 4,    // the input's position sets the control's position
        eAccessIncrement = 5, // each press (and each auto-repeat) steps up
        eAccessDecrement = 6, // each press (and each auto-repeat) steps down
        eAccessReset = 7,     // a press sets the default
        eAccessOutput = 128,  // not an input: the control's state goes back to a MIDI device
    };
};

} // namespace mapping
