// Drag data objects and the records that the drag-and-drop events 1300 to 1304 carry.
#pragma once

#include "uia/src/CursorManager.h"
#include "uia/src/events/EventData.h"

#include <cstdint>

namespace QV::UIA
{

class EventTarget;

// The base of every drag data object; the drag-and-drop manager deletes a drag's data through it
// when the drag owns its data.
class DragDropData
{
public:
    virtual ~DragDropData() = default;
};

using DragDropFormat = uint32_t;

enum : uint32_t
{
    kEventDragRequest = 1300,  // DragDropRequestEventData: may it be dropped here?
    kEventDragReceive = 1301,  // DragDropReceiveEventData: the drop, to the target
    kEventDragGetData = 1302,  // DragDropGetDataEventData: the provider supplies the data
    kEventDragLeave = 1303,    // DragDropEventData: the drag left the previous target
    kEventDragFinished = 1304, // DragDropFinishedEventData
};

struct DragDropEventData : EventData
{
    DragDropEventData(DragDropFormat format, DragDropData* data, bool flag)
        : m_uFormat(format), m_pData(data), m_bFlag(flag)
    {
    }
    DragDropFormat m_uFormat;
    DragDropData* m_pData;
    bool m_bFlag;
};

struct DragDropGetDataEventData : DragDropEventData
{
    using DragDropEventData::DragDropEventData;
};

struct DragDropFinishedEventData : DragDropEventData
{
    using DragDropEventData::DragDropEventData;
};

// The shared drag state: a window, form or control that takes the drop at this position sets
// itself as the target on event 1300, and may ask for a cursor.
struct DragDropRequestEventData : EventData
{
    DragDropFormat m_uFormat = 0;
    DragDropData* m_pData = nullptr;
    bool m_bFlag = false;
    int32_t m_iX = 0;
    int32_t m_iY = 0;
    EventTarget* m_pTarget = nullptr;
    HCursor m_hCursor = nullptr;
};

struct DragDropReceiveEventData : DragDropRequestEventData
{
    DragDropReceiveEventData() = default;
    explicit DragDropReceiveEventData(const DragDropRequestEventData& state) : DragDropRequestEventData(state)
    {
    }
};

} // namespace QV::UIA
