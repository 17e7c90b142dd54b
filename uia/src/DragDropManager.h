// Runs one drag at a time, inside the program or from outside it, and talks to the windows
// involved through the events 1300 to 1304. Main thread only; the statics have no lock.
#pragma once

#include "gp/src/Point.h"
#include "uia/src/DragDropData.h"

#include <cstdint>

namespace QV::UIA
{

class EventTarget;
class WindowBase;

class DragDropManager
{
public:
    enum eDragMode : int32_t
    {
        eDM_EXTERNAL = 0,         // from outside the program; the platform tracks it
        eDM_INTERNAL = 1,         // inside the program, without mouse capture
        eDM_INTERNAL_CAPTURE = 2, // inside the program, the source window captures the mouse
        eDM_INTERNAL_CAPTURE2 = 3,
    };

    enum eStdFormat : uint32_t
    {
        eSF_FILE_NAMES = 0x8000,
    };

    struct DragProcessDescr
    {
        int32_t m_iMode = eDM_INTERNAL;
        DragDropFormat m_uFormat = 0;
        WindowBase* m_pSourceWindow = nullptr;
        EventTarget* m_pDragSource = nullptr;   // kept for the caller
        EventTarget* m_pDataProvider = nullptr; // asked for the data on drop (event 1302)
        int32_t m_iStartX = 0;
        int32_t m_iStartY = 0;
        DragDropData* m_pData = nullptr;
        uint32_t m_bDeleteData = 0; // the manager deletes the data when the drag ends
        uint32_t m_aReserved[4] = {};
        HCursor m_hDragCursor = nullptr; // null for both: the defaults
        HCursor m_hDenyCursor = nullptr;
    };

    static DragDropFormat registerFormat(const char* name);
    static DragDropFormat registerStandardFormat(eStdFormat format);
    static DragDropFormat getStandardFormat(eStdFormat format) { return format; }
    static bool hasFormats() { return s_uFormats != 0; }
    static void unregisterAllFormats() { s_uFormats = 0; }

    static void setDefaultCursors(HCursor drag, HCursor deny);

    static void startDragProcess(const DragProcessDescr& descr);
    // The window layer's mouse events 1000 to 1099 while a drag runs; true when the drag took it.
    static bool handleDragEvent(WindowBase* window, uint32_t id, EventData* data);
    static bool onDrag(WindowBase* window, const GP::Point& position);
    static bool onDrop(WindowBase* window);
    static bool onFinish(WindowBase* window);
    static void endDragProcess();
    static void onDragOutside();
    static void cancelExtDragProcess();
    static void updateCursors(WindowBase* window, HCursor cursor);

    static bool isInExtDragProcess() { return s_bInProgress && s_processData.m_iMode == eDM_EXTERNAL; }
    static bool isInAppDragProcess() { return s_bInProgress && s_processData.m_iMode == eDM_INTERNAL; }

    static DragProcessDescr s_processData;
    static DragDropRequestEventData s_eventData;
    static bool s_bInProgress;
    static bool s_bFromExternal;
    static bool s_bInDropProcessing;
    static bool s_bExternalCancelled;
    static HCursor s_hDefaultDragCursor;
    static HCursor s_hDefaultDenyCursor;
    static WindowBase* s_pLastWindow;
    static uint32_t s_uFormats;

private:
    static bool hasPlatformWindow(WindowBase* window);
    static void releaseSourceCapture();

    static HCursor s_hDragCursor;
    static HCursor s_hDenyCursor;
};

} // namespace QV::UIA
