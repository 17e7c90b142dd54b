#include "uia/src/DragDropManager.h"

#include "uia/src/EventTarget.h"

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
WindowBase* DragDropManager::s_pLastWindow = nullptr;
uint32_t DragDropManager::s_uFormats = 0;
const DragDropManager::WindowAccess* DragDropManager::s_pWindowAccess = nullptr;
HCursor DragDropManager::s_hDragCursor = nullptr;
HCursor DragDropManager::s_hDenyCursor = nullptr;

namespace
{
constexpr uint32_t cEventMouseButton = 1000;
constexpr uint32_t cEventMouseMove = 1001;
constexpr uint32_t cButtonReleased = 2;
} // namespace

void DragDropManager::setWindowAccess(const WindowAccess* access)
{
    s_pWindowAccess = access;
}

bool DragDropManager::hasPlatformWindow(WindowBase* window)
{
    return window && s_pWindowAccess && s_pWindowAccess->hasPlatformWindow(window);
}

bool DragDropManager::sendToWindow(WindowBase* window, uint32_t id, EventData* data)
{
    return window && s_pWindowAccess && s_pWindowAccess->sendEvent(window, id, data);
}

void DragDropManager::setWindowCursor(WindowBase* window, HCursor cursor)
{
    if (window && s_pWindowAccess)
        s_pWindowAccess->setCursor(window, cursor);
}

void DragDropManager::resetWindowCursor(WindowBase* window)
{
    if (window && s_pWindowAccess)
        s_pWindowAccess->resetCursor(window);
}

void DragDropManager::releaseSourceCapture()
{
    if (s_processData.m_pSourceWindow && s_pWindowAccess)
        s_pWindowAccess->releaseMouseCapture(s_processData.m_pSourceWindow);
}

DragDropFormat DragDropManager::registerFormat(const char* /*name*/)
{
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
        setWindowCursor(descr.m_pSourceWindow, s_hDragCursor);
        if (descr.m_iMode != eDM_INTERNAL && s_pWindowAccess)
            s_pWindowAccess->setMouseCapture(descr.m_pSourceWindow);
    }
    s_pLastWindow = nullptr;
}

bool DragDropManager::handleDragEvent(WindowBase* window, uint32_t id, EventData* data)
{
    if (!window || !s_bInProgress || s_processData.m_iMode == eDM_EXTERNAL || !s_pWindowAccess)
        return false;
    if (s_processData.m_iMode != eDM_INTERNAL && window != s_processData.m_pSourceWindow)
        return false;
    if (id == cEventMouseMove)
        return onDrag(window, s_pWindowAccess->mousePosition(data));
    if (id == cEventMouseButton)
    {
        if (s_pWindowAccess->buttonAction(data) == cButtonReleased)
        {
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
    s_eventData.m_pTarget = nullptr;
    s_eventData.m_hCursor = nullptr;

    const bool result = sendToWindow(window, kEventDragRequest, &s_eventData);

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
    DragDropReceiveEventData receive(s_eventData);
    s_eventData.m_pTarget->sendEvent(kEventDragReceive, &receive);
    return true;
}

bool DragDropManager::onFinish(WindowBase* window)
{
    if (s_bExternalCancelled || !hasPlatformWindow(window))
        return false;
    DragDropFinishedEventData finished(s_eventData.m_uFormat, s_eventData.m_pData, false);
    sendToWindow(window, kEventDragFinished, &finished);
    WindowBase* source = s_processData.m_pSourceWindow;
    if (source && source != window)
        sendToWindow(source, kEventDragFinished, &finished);
    // A window can be the provider itself (windows are event targets); it is told once.
    EventTarget* provider = s_processData.m_pDataProvider;
    if (provider && static_cast<void*>(provider) != static_cast<void*>(window) &&
        static_cast<void*>(provider) != static_cast<void*>(source))
        provider->sendEvent(kEventDragFinished, &finished);
    return true;
}

void DragDropManager::endDragProcess()
{
    if (!s_bInProgress)
        return;
    if (s_processData.m_iMode == eDM_INTERNAL_CAPTURE || s_processData.m_iMode == eDM_INTERNAL_CAPTURE2)
        releaseSourceCapture();
    s_bInProgress = false;
    s_bFromExternal = false;
    s_bInDropProcessing = false;
    if (!s_bExternalCancelled)
        updateCursors(s_processData.m_pSourceWindow, nullptr);
    if (s_processData.m_bDeleteData && s_processData.m_pData)
    {
        // The shared state must not keep pointing at the deleted object.
        if (s_eventData.m_pData == s_processData.m_pData)
            s_eventData.m_pData = nullptr;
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
        resetWindowCursor(previous);
    if (!window)
        return;
    if (cursor)
        setWindowCursor(window, cursor);
    else
        resetWindowCursor(window);
}

void DragDropManager::onDragOutside()
{
    s_eventData.m_pTarget = nullptr;
    setWindowCursor(s_processData.m_pSourceWindow, s_hDenyCursor);
}

void DragDropManager::cancelExtDragProcess()
{
    resetWindowCursor(s_processData.m_pSourceWindow);
    s_bExternalCancelled = true;
}

} // namespace QV::UIA
