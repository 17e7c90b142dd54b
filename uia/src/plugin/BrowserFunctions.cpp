/*
 * Implements the browser half of the plug-in interface as plain C functions, which
 * fillBrowserFunctions hands to the plug-in as a table of pointers. Names and integers become
 * identifiers by being stored once in two process-wide sets, and the other identifier functions
 * work on the addresses of those elements. Objects carry a reference count that NPN_CreateObject
 * starts and NPN_ReleaseObject ends, while property and method calls pass through callable before
 * they reach the object's class. Memory that crosses the border belongs to the NPN_MemAlloc and
 * NPN_MemFree pair. Stream requests are answered with an error.
 */
#include "uia/src/plugin/BrowserFunctions.h"

#include "gp/src/DebugTrace.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace
{

// Identifiers are the addresses of set elements: stable for the life of the process, equal for
// equal names. Not locked: plug-ins call on the user-interface thread only.
std::set<std::string>& strIdentMap()
{
    // Built on first use, so an identifier can be asked for at any time, whatever the order in
    // which other globals are initialised.
    static std::set<std::string> s_map;
    return s_map;
}

std::set<int32_t>& intIdentMap()
{
    static std::set<int32_t> s_map;
    return s_map;
}

// An object call reaches the class only with an instance, an object, its class and the entry.
template <typename Entry> bool callable(NPP npp, const NPObject* obj, Entry NPClass::*entry)
{
    // The entry is a pointer to a member of NPClass, so one template tests whichever slot the
    // caller names. The tests run left to right; each pointer is known to be non-null before the
    // next one is read through it.
    return npp && obj && obj->_class && obj->_class->*entry;
}

} // namespace

extern "C" {

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList)
{
    if (!stream || !rangeList || !stream->ndata)
        return NPERR_INVALID_PARAM;
    return NPERR_GENERIC_ERROR;
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* /*target*/, NPStream** /*stream*/)
{
    // A null type is traced as empty text, because %s needs a valid string.
    QV::GP::DebugTrace::outputString("NPN_NewStream, type: %s\n", type ? type : "");
    return instance ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t NPN_Write(NPP instance, NPStream* /*stream*/, int32_t /*len*/, void* /*buffer*/)
{
    QV::GP::DebugTrace::outputString("NPN_Write\n");
    return instance ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NPN_DestroyStream(NPP instance, NPStream* /*stream*/, NPReason /*reason*/)
{
    return instance ? NPERR_GENERIC_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

const char* NPN_UserAgent(NPP /*instance*/)
{
    // A literal: the pointer stays valid for the whole process and must not be passed to
    // NPN_MemFree.
    return "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en-US; rv:1.9a1) Gecko/20060316 Firefox/1.6a1";
}

void* NPN_MemAlloc(uint32_t size)
{
    // Must stay the counterpart of NPN_MemFree, because either side may free what the other
    // allocated: the plug-in frees texts from NPN_UTF8FromIdentifier, and the host frees the
    // plug-in's saved data.
    return std::malloc(size);
}

void NPN_MemFree(void* ptr)
{
    std::free(ptr);
}

uint32_t NPN_MemFlush(uint32_t /*size*/)
{
    return 0;
}

void NPN_ReloadPlugins(NPBool /*reloadPages*/) {}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name)
{
    if (!name)
        return nullptr;
    // insert yields the element whether it was just added or already there, so asking twice for
    // "play" gives the same address. A set does not move its elements when it grows.
    const std::string& stored = *strIdentMap().insert(name).first;
    // The cast only fits the handle type. Writing through it would break the order of the set.
    return const_cast<std::string*>(&stored);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers)
{
    if (!names || !identifiers)
        return;
    // A null name yields a null identifier in its own place, so the two arrays stay aligned. A
    // count of zero or less writes nothing.
    for (int32_t i = 0; i < nameCount; ++i)
        identifiers[i] = NPN_GetStringIdentifier(names[i]);
}

NPIdentifier NPN_GetIntIdentifier(int32_t intid)
{
    // Integers have a set of their own, so 5 and "5" are different identifiers.
    const int32_t& stored = *intIdentMap().insert(intid).first;
    return const_cast<int32_t*>(&stored);
}

bool NPN_IdentifierIsString(NPIdentifier identifier)
{
    // Compares addresses and does not read through the identifier, so null or an integer
    // identifier simply gives false. The cost grows with the number of stored names.
    for (const std::string& name : strIdentMap())
        if (&name == identifier)
            return true;
    return false;
}

NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier)
{
    // An integer identifier or none has no text.
    if (!NPN_IdentifierIsString(identifier))
        return nullptr;
    const std::string& name = *static_cast<const std::string*>(identifier);
    // The caller owns the copy and releases it with NPN_MemFree. The extra byte holds the
    // terminator: "play" takes 5 bytes.
    auto* copy = static_cast<NPUTF8*>(NPN_MemAlloc(static_cast<uint32_t>(name.size() + 1)));
    if (copy)
        std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

int32_t NPN_IntFromIdentifier(NPIdentifier identifier)
{
    // A string identifier or none has no number.
    if (!identifier || NPN_IdentifierIsString(identifier))
        return 0;
    // The identifier must come from NPN_GetIntIdentifier. A result of 0 may also be the stored
    // number 0; NPN_IdentifierIsString tells a name apart.
    return *static_cast<const int32_t*>(identifier);
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass)
{
    // Without a class or its allocate, a bare NPObject comes from malloc. NPN_ReleaseObject
    // mirrors this with deallocate or free, so a class with its own allocate needs a matching
    // deallocate.
    NPObject* object = aClass && aClass->allocate ? aClass->allocate(npp, aClass)
                                                  : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
    if (!object)
        return nullptr;
    object->_class = aClass;
    // Set after allocate has run, so it replaces any count written there. The one reference
    // belongs to the caller.
    object->referenceCount = 1;
    return object;
}

NPObject* NPN_RetainObject(NPObject* obj)
{
    if (obj)
        ++obj->referenceCount;
    return obj;
}

void NPN_ReleaseObject(NPObject* obj)
{
    // The count is 0 while deallocate runs, so a release of the same object from inside it ends
    // here instead of starting a second deallocation.
    if (!obj || obj->referenceCount == 0)
        return;
    if (--obj->referenceCount != 0)
        return;
    if (obj->_class && obj->_class->deallocate)
        obj->_class->deallocate(obj);
    else
        std::free(obj);
}

bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    // On a refusal result is left unwritten, so the caller must not read it after false unless it
    // was initialised beforehand.
    if (!callable(npp, obj, &NPClass::invokeDefault))
        return false;
    return obj->_class->invokeDefault(obj, args, argCount, result);
}

bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result)
{
    if (!callable(npp, obj, &NPClass::getProperty))
        return false;
    return obj->_class->getProperty(obj, propertyName, result);
}

bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value)
{
    if (!callable(npp, obj, &NPClass::setProperty))
        return false;
    return obj->_class->setProperty(obj, propertyName, value);
}

bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName)
{
    if (!callable(npp, obj, &NPClass::removeProperty))
        return false;
    return obj->_class->removeProperty(obj, propertyName);
}

bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName)
{
    if (!callable(npp, obj, &NPClass::hasProperty))
        return false;
    return obj->_class->hasProperty(obj, propertyName);
}

bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName)
{
    if (!callable(npp, obj, &NPClass::hasMethod))
        return false;
    return obj->_class->hasMethod(obj, methodName);
}

void NPN_ReleaseVariantValue(NPVariant* variant)
{
    if (!variant)
        return;
    // Strings and objects own something; the other types need no release. A string must therefore
    // come from NPN_MemAlloc, and an object loses one reference.
    if (variant->type == NPVariantType_String)
        NPN_MemFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    else if (variant->type == NPVariantType_Object)
        NPN_ReleaseObject(variant->value.objectValue);
    // Leaves an empty value behind, so releasing the same variant twice frees nothing twice. The
    // variant's own storage stays with the caller.
    variant->type = NPVariantType_Void;
    variant->value.objectValue = nullptr;
}

// The message is dropped; the calls above report failure through their false result alone.
void NPN_SetException(NPObject* /*obj*/, const NPUTF8* /*message*/) {}

} // extern "C"

namespace QV::UIA::NPH
{

void fillBrowserFunctions(NPNetscapeFuncs& table)
{
    // Writes function slots and nothing else; other fields of the table keep what the caller put
    // there.
    table.geturl = NPN_GetURL;
    table.posturl = NPN_PostURL;
    table.requestread = NPN_RequestRead;
    table.newstream = NPN_NewStream;
    table.write = NPN_Write;
    table.destroystream = NPN_DestroyStream;
    table.status = NPN_Status;
    table.uagent = NPN_UserAgent;
    table.memalloc = NPN_MemAlloc;
    table.memfree = NPN_MemFree;
    table.memflush = NPN_MemFlush;
    table.reloadplugins = NPN_ReloadPlugins;
    table.geturlnotify = NPN_GetURLNotify;
    table.posturlnotify = NPN_PostURLNotify;
    table.getvalue = NPN_GetValue;
    table.setvalue = NPN_SetValue;
    table.invalidaterect = NPN_InvalidateRect;
    table.invalidateregion = NPN_InvalidateRegion;
    table.forceredraw = NPN_ForceRedraw;
    table.getstringidentifier = NPN_GetStringIdentifier;
    table.getstringidentifiers = NPN_GetStringIdentifiers;
    table.getintidentifier = NPN_GetIntIdentifier;
    table.identifierisstring = NPN_IdentifierIsString;
    table.utf8fromidentifier = NPN_UTF8FromIdentifier;
    table.intfromidentifier = NPN_IntFromIdentifier;
    table.createobject = NPN_CreateObject;
    table.retainobject = NPN_RetainObject;
    table.releaseobject = NPN_ReleaseObject;
    table.invoke = NPN_Invoke;
    table.invokeDefault = NPN_InvokeDefault;
    table.evaluate = NPN_Evaluate;
    table.getproperty = NPN_GetProperty;
    table.setproperty = NPN_SetProperty;
    table.removeproperty = NPN_RemoveProperty;
    table.hasproperty = NPN_HasProperty;
    table.hasmethod = NPN_HasMethod;
    table.releasevariantvalue = NPN_ReleaseVariantValue;
    table.setexception = NPN_SetException;
}

} // namespace QV::UIA::NPH
