// The browser functions bound to a plug-in instance: URL requests, status, values and repaint
// requests. Each finds its host context through the instance's browser data.
#include "uia/src/Window.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/HostContext.h"
#include "uia/src/plugin/JScriptObject.h"

#include "gp/src/DebugTrace.h"

using QV::UIA::NPH::HostContext;

namespace
{

// Null comes back both for a null instance and for one whose ndata is not set, so callers need a
// single test. The cast is unchecked: ndata must have been stored as a HostContext pointer.
HostContext* contextOf(NPP instance)
{
    return instance ? static_cast<HostContext*>(instance->ndata) : nullptr;
}

// The result is a temporary that lives until the end of the calling statement, so c_str() stays
// valid throughout the trace call.
std::string traced(const char* url)
{
    return QV::UIA::NPH::traceableURL(url);
}

} // namespace

std::string QV::UIA::NPH::traceableURL(const char* url)
{
    std::string text = url ? url : "";
    text = text.substr(0, text.find_first_of("?#"));
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
    {
        const size_t hostEnd = text.find('/', scheme + 3);
        // Searching backwards from the first slash after the host finds the last '@' before the
        // path, so one inside the path is not mistaken for the end of the credentials.
        const size_t at = text.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
        if (at != std::string::npos && at > scheme)
            text.erase(scheme + 3, at + 1 - (scheme + 3));
    }
    if (text.size() > 200)
        text.resize(200);
    // A line break in the address would otherwise split the trace line. The unsigned cast keeps
    // bytes from 0x80 up out of the test where char is signed.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}

extern "C" {

NPError NPN_GetURL(NPP instance, const char* url, const char* target)
{
    QV::GP::DebugTrace::outputString("NPN_GetURL: %s\n", traced(url).c_str());
    HostContext* context = contextOf(instance);
    // The cast gives both arms of the conditional the type NPError; a null body with length 0
    // marks a request without post data.
    return context ? context->OpenURL(url, target, nullptr, nullptr, 0, false) : NPError(NPERR_INVALID_INSTANCE_ERROR);
}

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData)
{
    QV::GP::DebugTrace::outputString("NPN_GetURLNotify: %s\n", traced(url).c_str());
    HostContext* context = contextOf(instance);
    return context ? context->OpenURL(url, target, notifyData, nullptr, 0, false)
                   : NPError(NPERR_INVALID_INSTANCE_ERROR);
}

// Hands body, length and file flag on unread; with no notifyData to pass, null takes its place.
NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32_t len, const char* buf, NPBool file)
{
    QV::GP::DebugTrace::outputString("NPN_PostURL: %s\n", traced(url).c_str());
    HostContext* context = contextOf(instance);
    return context ? context->OpenURL(url, target, nullptr, buf, len, file != 0)
                   : NPError(NPERR_INVALID_INSTANCE_ERROR);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len, const char* buf,
                          NPBool file, void* notifyData)
{
    QV::GP::DebugTrace::outputString("NPN_PostURLNotify: %s\n", traced(url).c_str());
    HostContext* context = contextOf(instance);
    return context ? context->OpenURL(url, target, notifyData, buf, len, file != 0)
                   : NPError(NPERR_INVALID_INSTANCE_ERROR);
}

void NPN_Status(NPP instance, const char* message)
{
    if (HostContext* context = contextOf(instance))
        context->setStatus(message);
}

// The type that value points to depends on the variable: a void pointer, a one-byte NPBool or an
// NPObject pointer. Writing the wrong width would damage the plug-in's memory.
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value)
{
    HostContext* context = contextOf(instance);
    if (!context)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (!value)
        return NPERR_INVALID_PARAM;
    switch (variable)
    {
    case NPNVnetscapeWindow:
        if (!context->getWindow())
            return NPERR_GENERIC_ERROR;
        *static_cast<void**>(value) = context->getWindow()->getOSHandle();
        return NPERR_NO_ERROR;
    case NPNVjavascriptEnabledBool:
    case NPNVasdEnabledBool:
        *static_cast<NPBool*>(value) = false;
        return NPERR_NO_ERROR;
    case NPNVisOfflineBool:
        *static_cast<NPBool*>(value) = true;
        return NPERR_NO_ERROR;
    // The plug-in receives a reference of its own, which it has to release.
    case NPNVWindowNPObject:
        *static_cast<NPObject**>(value) = NPN_RetainObject(context->m_scriptObject);
        return context->m_scriptObject ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
    case NPNVPluginElementNPObject:
        *static_cast<NPObject**>(value) = nullptr;
        return NPERR_GENERIC_ERROR;
    default:
        return NPERR_GENERIC_ERROR;
    }
}

// The setting travels in the pointer itself and is never dereferenced: null means false, anything
// else true. A null window flag therefore switches windowless mode on.
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value)
{
    HostContext* context = contextOf(instance);
    if (!context)
        return NPERR_INVALID_INSTANCE_ERROR;
    if (variable == NPPVpluginWindowBool)
    {
        context->setPlugInWindowless(value == nullptr);
        return NPERR_NO_ERROR;
    }
    if (variable == NPPVpluginTransparentBool)
    {
        context->setPlugInTransparent(value != nullptr);
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

void NPN_InvalidateRect(NPP instance, NPRect* rect)
{
    HostContext* context = contextOf(instance);
    if (!context || !rect)
        return;
    // NPRect declares top before left, while this call passes left first, so the fields are named
    // one by one.
    context->invalidateRect(QV::GP::Rect(rect->left, rect->top, rect->right, rect->bottom));
}

// The region is not looked at; the context is told without any bounds.
void NPN_InvalidateRegion(NPP instance, NPRegion /*region*/)
{
    if (HostContext* context = contextOf(instance))
        context->invalidateRegion();
}

void NPN_ForceRedraw(NPP instance)
{
    if (HostContext* context = contextOf(instance))
        context->invalidate();
}

} // extern "C"
