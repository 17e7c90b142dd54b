// Event data records of the framework's own events. An event is an unsigned id and a pointer to a
// record whose type the id implies; the records have no virtual operations.
#pragma once

#include <cstdint>

namespace QV::UIA
{

namespace DETAIL
{
class EventTimerSubscription;
}
// The handle of a master-timer subscription: the subscription's address.
using HEventTimer = DETAIL::EventTimerSubscription*;

// Framework event ids.
enum : uint32_t
{
    kEventTimer = 2,
    kEventCommandExecute = 1200,
    kEventAppActivated = 10000,
    kEventAppDeactivated = 10001,
    kEventAppMayQuit = 10002,   // data: bool, true on entry; a handler sets false to refuse
    kEventOpenDocument = 10003, // data: FileName** (a pointer to the name's address)
};

struct EventData
{
};

struct CommandEventData : EventData
{
    explicit CommandEventData(uint32_t commandId) : m_uCommandId(commandId) {}
    uint32_t m_uCommandId;
};

// The command to execute, event 1200.
struct CommandExecuteEventData : CommandEventData
{
    explicit CommandExecuteEventData(uint32_t commandId) : CommandEventData(commandId) {}
};

// Event 2: the subscription and its interval in milliseconds.
struct TimerEventData : EventData
{
    TimerEventData(HEventTimer timer, int interval) : m_hTimer(timer), m_iInterval(interval) {}
    HEventTimer m_hTimer;
    int m_iInterval;
};

} // namespace QV::UIA
