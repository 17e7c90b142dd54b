/*
 * Drives a single drag from start to end through shared static state. startDragProcess fills that
 * state and picks the cursors; for drags inside the program handleDragEvent then turns mouse moves
 * into onDrag, and a button release into onDrop, onFinish and endDragProcess, in that order.
 * onDrag lets the window under the mouse name a target in s_eventData, and onDrop later delivers
 * to that target. Without a target there is no drop, but the drag still ends.
 */
#include "uia/src/DragDropManager.h"

#include "uia/src/WindowBase.h"
#include "uia/src/WindowEventData.h"

namespace QV::UIA
{

DragDropManager::DragProcessDescr DragDropManager::s_processData;
DragDropRequestEventData DragDropManager::s_eventData;
bool DragDropManager::s_bInProgress = false;
bool DragDropManager::s_bFromExternal = false;
bool DragDropManager::s_bInDropProcessing = false;
bool DragDropManager::s_bExternalCancelled = false;
HCursor DragDropManager::s_hDefaultDragCursor = nullptr;
HCursor DragDropManager::s_hDefaultDenyCursor = nullptr;
// The last window other than the source that updateCursors handled, kept so that its cursor can be
// reset when the drag moves on.
WindowBase* DragDropManager::s_pLastWindow = nullptr;
uint32_t DragDropManager::s_uFormats = 0;
HCursor DragDropManager::s_hDragCursor = nullptr;
HCursor DragDropManager::s_hDenyCursor = nullptr;

bool DragDropManager::hasPlatformWindow(WindowBase* window)
{
    return window && !window->isNull();
}

void DragDropManager::releaseSourceCapture()
{
    if (s_processData.m_pSourceWindow)
        s_processData.m_pSourceWindow->releaseMouseCapture();
}

DragDropFormat DragDropManager::registerFormat(const char* /*name*/)
{
    // Starting from no formats the results are 1, 2 and 4, since s_uFormats holds 0, 1 and 3 at
    // those calls.
    const DragDropFormat format = (s_uFormats & 0xFFFFFF) + 1;
    s_uFormats |= format;
    return format;
}

DragDropFormat DragDropManager::registerStandardFormat(eStdFormat format)
{
    s_uFormats |= format;
    return format;
}

void DragDropManager::setDefaultCursors(HCursor drag, HCursor deny)
{
    s_hDefaultDragCursor = drag;
    s_hDefaultDenyCursor = deny;
}

void DragDropManager::startDragProcess(const DragProcessDescr& descr)
{
    s_processData = descr;
    s_bInProgress = true;
    s_bInDropProcessing = false;
    s_bExternalCancelled = false;
    s_bFromExternal = descr.m_iMode == eDM_EXTERNAL;

    // The drag's own cursor wins, then the default one, then the standard one.
    s_hDragCursor = descr.m_hDragCursor    ? descr.m_hDragCursor
                    : s_hDefaultDragCursor ? s_hDefaultDragCursor
                                           : CursorManager::s_hStdCursors[CursorManager::eSC_POINTING_HAND];
    s_hDenyCursor = descr.m_hDenyCursor    ? descr.m_hDenyCursor
                    : s_hDefaultDenyCursor ? s_hDefaultDenyCursor
                                           : CursorManager::s_hStdCursors[CursorManager::eSC_NOT_ALLOWED];

    s_eventData = DragDropRequestEventData{};
    s_eventData.m_uFormat = descr.m_uFormat;
    s_eventData.m_pData = descr.m_pData;
    s_eventData.m_iX = descr.m_iStartX;
    s_eventData.m_iY = descr.m_iStartY;

    if (descr.m_iMode != eDM_EXTERNAL && descr.m_pSourceWindow)
    {
        descr.m_pSourceWindow->setCursor(s_hDragCursor);
        if (descr.m_iMode != eDM_INTERNAL)
            descr.m_pSourceWindow->setMouseCapture();
    }
    s_pLastWindow = nullptr;
}

bool DragDropManager::handleDragEvent(WindowBase* window, uint32_t id, EventData* data)
{
    if (!window || !s_bInProgress || s_processData.m_iMode == eDM_EXTERNAL || !data)
        return false;
    // In the capture modes only the source window's events count; in eDM_INTERNAL any window may
    // report.
    if (s_processData.m_iMode != eDM_INTERNAL && window != s_processData.m_pSourceWindow)
        return false;
    if (id == kEventMouseMove)
    {
        auto* mouse = static_cast<MouseMoveEventData*>(data);
        return onDrag(window, GP::Point(mouse->m_iX, mouse->m_iY));
    }
    if (id == kEventMouseButton)
    {
        if (static_cast<MouseButtonEventData*>(data)->m_uAction == kMouseRelease)
        {
            // Dropping comes first because it may fetch the data that the finish event then
            // carries, and endDragProcess last because it may delete the drag's data.
            onDrop(window);
            onFinish(window);
            endDragProcess();
        }
        return true; // the button is the drag's in every case
    }
    return false;
}

bool DragDropManager::onDrag(WindowBase* window, const GP::Point& position)
{
    if (!hasPlatformWindow(window))
        return false;
    EventTarget* previous = s_eventData.m_pTarget;
    s_eventData.m_iX = position.x;
    s_eventData.m_iY = position.y;
    // The target is cleared before asking, so it must be claimed again on each move; if nobody
    // claims it, the deny cursor is shown.
    s_eventData.m_pTarget = nullptr;
    s_eventData.m_hCursor = nullptr;

    const bool result = window->sendEvent(kEventDragRequest, &s_eventData);

    // The old target hears of the leave only after the new one is known, so moving within one
    // target sends none.
    if (previous && previous != s_eventData.m_pTarget)
    {
        DragDropEventData leave(s_eventData.m_uFormat, s_eventData.m_pData, false);
        previous->sendEvent(kEventDragLeave, &leave);
    }
    HCursor cursor = s_eventData.m_pTarget ? (s_eventData.m_hCursor ? s_eventData.m_hCursor : s_hDragCursor)
                                           : s_hDenyCursor;
    updateCursors(window, cursor);
    return result;
}

bool DragDropManager::onDrop(WindowBase* window)
{
    if (!hasPlatformWindow(window) || !s_eventData.m_pTarget)
        return false;
    // The provider may replace the data pointer; it goes into the shared state, so both the
    // receive and the finished events carry it.
    if (s_processData.m_pDataProvider)
    {
        DragDropGetDataEventData get(s_eventData.m_uFormat, s_eventData.m_pData, false);
        s_processData.m_pDataProvider->sendEvent(kEventDragGetData, &get);
        s_eventData.m_pData = get.m_pData;
        s_eventData.m_bFlag = get.m_bFlag;
    }
    updateCursors(window, CursorManager::s_hStdCursors[CursorManager::eSC_WAIT]);
    if (s_processData.m_iMode == eDM_INTERNAL_CAPTURE || s_processData.m_iMode == eDM_INTERNAL_CAPTURE2)
        releaseSourceCapture();
    s_bInDropProcessing = true;
    // The target gets a copy, so what its handler writes into the record does not reach the shared
    // state.
    DragDropReceiveEventData receive(s_eventData);
    s_eventData.m_pTarget->sendEvent(kEventDragReceive, &receive);
    return true;
}

bool DragDropManager::onFinish(WindowBase* window)
{
    if (s_bExternalCancelled || !hasPlatformWindow(window))
        return false;
    DragDropFinishedEventData finished(s_eventData.m_uFormat, s_eventData.m_pData, false);
    window->sendEvent(kEventDragFinished, &finished);
    WindowBase* source = s_processData.m_pSourceWindow;
    // Window, source and provider may be the same object; the comparisons keep it from being told
    // twice.
    if (source && source != window)
        source->sendEvent(kEventDragFinished, &finished);
    EventTarget* provider = s_processData.m_pDataProvider;
    if (provider && provider != window && provider != source)
        provider->sendEvent(kEventDragFinished, &finished);
    return true;
}

void DragDropManager::endDragProcess()
{
    if (!s_bInProgress)
        return;
    // onDrop releases the capture only when there is a target, so a button release over nothing
    // depends on this one.
    if (s_processData.m_iMode == eDM_INTERNAL_CAPTURE || s_processData.m_iMode == eDM_INTERNAL_CAPTURE2)
        releaseSourceCapture();
    s_bInProgress = false;
    s_bFromExternal = false;
    s_bInDropProcessing = false;
    // A null cursor resets the source window and, through s_pLastWindow, the last other window.
    if (!s_bExternalCancelled)
        updateCursors(s_processData.m_pSourceWindow, nullptr);
    if (s_processData.m_bDeleteData && s_processData.m_pData)
    {
        // The shared state must not keep pointing at the deleted object.
        if (s_eventData.m_pData == s_processData.m_pData)
            s_eventData.m_pData = nullptr;
        // Only the descriptor's data is deleted; an object that a provider put in its place is
        // left alone.
        delete s_processData.m_pData;
        s_processData.m_pData = nullptr;
    }
}

void DragDropManager::updateCursors(WindowBase* window, HCursor cursor)
{
    if (s_bExternalCancelled)
        return;
    WindowBase* previous = s_pLastWindow;
    if (window != s_processData.m_pSourceWindow)
        s_pLastWindow = window;
    if (previous && previous != window)
        previous->resetCursor();
    if (!window)
        return;
    if (cursor)
        window->setCursor(cursor);
    else
        window->resetCursor();
}

void DragDropManager::onDragOutside()
{
    // With the target cleared, onDrop delivers nothing until a window claims the drag again.
    s_eventData.m_pTarget = nullptr;
    if (s_processData.m_pSourceWindow)
        s_processData.m_pSourceWindow->setCursor(s_hDenyCursor);
}

// Only marks the drag: s_bInProgress stays set until endDragProcess, while onFinish and
// updateCursors do nothing until another drag starts.
void DragDropManager::cancelExtDragProcess()
{
    if (s_processData.m_pSourceWindow)
        s_processData.m_pSourceWindow->resetCursor();
    s_bExternalCancelled = true;
}

} // namespace QV::UIA
