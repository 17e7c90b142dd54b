// The browser plug-in API as plug-ins on this platform are built against: the published Unix
// layouts of the instance, window, stream, variant, object and function tables, with the sizes
// the compiler gives them (pointers are 64 bits wide here). Only what the host calls or answers
// is declared. C linkage and layout: a plug-in is a separately built shared library.
#pragma once

#include <cstdint>

extern "C" {

// Results cross the library boundary by value, so the 16-bit width is part of the interface; the
// enums for errors and reasons are based on the same width.
typedef int16_t NPError;
typedef int16_t NPReason;
// One byte, with any nonzero value counting as true; compare with 0 rather than with 1. The
// scripting functions further down use the language's bool instead.
typedef unsigned char NPBool;
// Points to writable characters, so a string literal cannot be passed without a copy or a cast.
typedef char* NPMIMEType;
typedef char NPUTF8;

// Only zero means success, so test against NPERR_NO_ERROR; failures are positive numbers, not
// negative ones.
enum : NPError
{
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
    NPERR_INVALID_PARAM = 9,
    NPERR_INVALID_URL = 10,
    NPERR_FILE_NOT_FOUND = 11,
    NPERR_NO_DATA = 12,
    NPERR_STREAM_NOT_SEEKABLE = 13,
};

// Zero is the normal end here too, so a reason and an error code must not be mixed up: 1 is a
// network failure here but a generic error above.
enum : NPReason
{
    NPRES_DONE = 0,
    NPRES_NETWORK_ERR = 1,
    NPRES_USER_BREAK = 2,
};

// Instance modes of NPP_New.
enum : uint16_t
{
    NP_EMBED = 1,
    NP_FULL = 2,
};

// Stream types a plug-in chooses in NPP_NewStream.
enum : uint16_t
{
    NP_NORMAL = 1,
    NP_SEEK = 2,
    NP_ASFILE = 3,
    NP_ASFILEONLY = 4,
};

// Each side keeps its own pointer here and leaves the other's alone. The browser functions find
// their context through ndata, so it must be set before the plug-in can call back.
typedef struct _NPP
{
    void* pdata; // the plug-in's
    void* ndata; // the browser's: the host context
} NPP_t;
// The handle is the address of the structure, so the structure must stay in place for as long as
// the plug-in may use it.
typedef NPP_t* NPP;

// The two 32-bit fields share one eight-byte slot: url lies at offset 16, end at 24, lastmodified
// at 28 and notifyData at 32, 48 bytes in all. Widening end for longer streams would shift
// everything after it.
typedef struct _NPStream
{
    void* pdata;
    void* ndata;
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
} NPStream;

// Ranges form a chain through next, with null after the last one. The offset is signed while the
// length is not.
typedef struct _NPByteRange
{
    int32_t offset;
    uint32_t length;
    struct _NPByteRange* next;
} NPByteRange;

// Four bytes of padding follow len, which puts buf at offset 8.
typedef struct _NPSavedData
{
    int32_t len;
    void* buf;
} NPSavedData;

// Top comes before left, so a positional initialiser reads top, left, bottom, right. The fields
// are unsigned 16-bit: a negative coordinate wraps, for example -1 to 65535, so clip before
// storing.
typedef struct _NPRect
{
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

// Opaque to this host; NPN_InvalidateRegion takes one and ignores it.
typedef void* NPRegion;

typedef enum
{
    NPWindowTypeWindow = 1,
    NPWindowTypeDrawable = 2,
} NPWindowType;

// The clip rectangle fills offsets 24 to 31, so ws_info falls at 32 and type at 40; four bytes of
// padding bring the size to 48. Keep ws_info before type, as the plug-in reads both by offset.
typedef struct _NPWindow
{
    void* window;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    void* ws_info;
    NPWindowType type;
} NPWindow;

// Declared without a body, so it can only be handled through a pointer.
typedef struct _NPPrint NPPrint;

// Numbers are written out because the set has gaps. They overlap with NPNVariable, where 3 is the
// browser window instead of the windowed flag, so the two sets must never be exchanged.
typedef enum
{
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVpluginScriptableNPObject = 15,
} NPPVariable;

// What the plug-in may ask of the host. NPN_GetValue answers only some of these; others, such as
// NPNVxDisplay, end in its default branch with a generic error.
typedef enum
{
    NPNVxDisplay = 1,
    NPNVxtAppContext = 2,
    NPNVnetscapeWindow = 3,
    NPNVjavascriptEnabledBool = 4,
    NPNVasdEnabledBool = 5,
    NPNVisOfflineBool = 6,
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
} NPNVariable;

// Scripting.
typedef void* NPIdentifier;

// A counted string with no promise of a terminating zero: setLocation allocates exactly as many
// bytes as the text has. Read it by UTF8Length, never with strlen.
typedef struct _NPString
{
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
} NPString;

// Tells which member of the variant's union is valid; Void and Null have none.
typedef enum
{
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6,
} NPVariantType;

// Named ahead of their definitions because variants, function types and the two structures refer
// to each other.
typedef struct NPObject NPObject;
typedef struct NPClass NPClass;

// The tag takes four bytes, padding four more and the union 16, so a variant has 24 bytes. Plain
// assignment copies only the pointers of a string or object; deepCloneProperty has to follow where
// both copies will be released.
typedef struct _NPVariant
{
    NPVariantType type;
    union
    {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
} NPVariant;

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
// The return value tells whether the call was handled, and the outcome itself goes to result. On
// false the result may be unwritten, as in JScriptObject::Invoke.
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
// Both the array of identifiers and its length come back through pointers.
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

// Entries are found by position: structVersion and padding take eight bytes, allocate lies at
// offset 8 and construct at 96. Adding, removing or reordering a member breaks every separately
// built user of the table.
struct NPClass
{
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

// The common head of host and plug-in objects, through which either side finds the class entries.
// It must not gain a virtual function, since the hidden table pointer would push _class away from
// offset 0.
struct NPObject
{
    NPClass* _class;
    uint32_t referenceCount;
};

// The plug-in's entries.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
// The second argument is an output: the plug-in can leave a pointer to saved data there.
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
// The plug-in writes its choice of stream type through stype, which is 16 bits wide like the
// stream type enum.
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
// Offset and length are signed 32-bit values, so a position beyond 2 GiB - 1 cannot be expressed,
// although the stream's end field reaches 4 GiB - 1.
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* ret_value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);

// The plug-in's half of the exchange. The two 16-bit fields and four bytes of padding precede newp
// at offset 8, and the table has 120 bytes. The javaClass slot at 96 must stay even if unused,
// because getvalue and setvalue follow it.
typedef struct _NPPluginFuncs
{
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
} NPPluginFuncs;

// The browser's functions, in the published order of the table.
typedef NPError (*NPN_GetURLProcPtr)(NPP instance, const char* url, const char* window);
// The length comes before the buffer. The body is counted, so it may contain zero bytes.
typedef NPError (*NPN_PostURLProcPtr)(NPP instance, const char* url, const char* window, uint32_t len,
                                      const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
typedef int32_t (*NPN_WriteProcPtr)(NPP instance, NPStream* stream, int32_t len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP instance, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP instance);
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32_t (*NPN_MemFlushProcPtr)(uint32_t size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
// notifyData is the plug-in's own value, which it gets back to recognise the request, so the host
// must not interpret it.
typedef NPError (*NPN_GetURLNotifyProcPtr)(NPP instance, const char* url, const char* window, void* notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP instance, const char* url, const char* window, uint32_t len,
                                            const char* buf, NPBool file, void* notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP instance, NPNVariable variable, void* ret_value);
typedef NPError (*NPN_SetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef void (*NPN_InvalidateRectProcPtr)(NPP instance, NPRect* rect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP instance, NPRegion region);
typedef void (*NPN_ForceRedrawProcPtr)(NPP instance);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef void (*NPN_GetStringIdentifiersProcPtr)(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
typedef NPIdentifier (*NPN_GetIntIdentifierProcPtr)(int32_t intid);
typedef bool (*NPN_IdentifierIsStringProcPtr)(NPIdentifier identifier);
// The caller owns the returned text and frees it with the browser's memfree, as nameOf does.
typedef NPUTF8* (*NPN_UTF8FromIdentifierProcPtr)(NPIdentifier identifier);
typedef int32_t (*NPN_IntFromIdentifierProcPtr)(NPIdentifier identifier);
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP npp, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* obj);
typedef bool (*NPN_InvokeProcPtr)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args,
                                  uint32_t argCount, NPVariant* result);
typedef bool (*NPN_InvokeDefaultProcPtr)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                                         NPVariant* result);
typedef bool (*NPN_EvaluateProcPtr)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
typedef bool (*NPN_GetPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
typedef bool (*NPN_SetPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
typedef bool (*NPN_RemovePropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasPropertyProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasMethodProcPtr)(NPP npp, NPObject* obj, NPIdentifier propertyName);
// Releases what the variant holds, not the variant itself. String characters must therefore come
// from the browser's memalloc and objects must carry a reference, which is what deepCloneProperty
// provides.
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant* variant);
typedef void (*NPN_SetExceptionProcPtr)(NPObject* obj, const NPUTF8* message);

// The browser's half of the exchange, 40 pointers after an eight-byte head, 328 bytes in all. A
// plug-in calls through fixed offsets, so a new function may only go at the end.
typedef struct _NPNetscapeFuncs
{
    uint16_t size;
    uint16_t version;
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
    // This slot and the next carry no function type but hold offsets 104 and 112, which keeps
    // geturlnotify at 120.
    void* getJavaEnv;
    void* getJavaPeer;
    NPN_GetURLNotifyProcPtr geturlnotify;
    NPN_PostURLNotifyProcPtr posturlnotify;
    NPN_GetValueProcPtr getvalue;
    NPN_SetValueProcPtr setvalue;
    NPN_InvalidateRectProcPtr invalidaterect;
    NPN_InvalidateRegionProcPtr invalidateregion;
    NPN_ForceRedrawProcPtr forceredraw;
    NPN_GetStringIdentifierProcPtr getstringidentifier;
    NPN_GetStringIdentifiersProcPtr getstringidentifiers;
    NPN_GetIntIdentifierProcPtr getintidentifier;
    NPN_IdentifierIsStringProcPtr identifierisstring;
    NPN_UTF8FromIdentifierProcPtr utf8fromidentifier;
    NPN_IntFromIdentifierProcPtr intfromidentifier;
    NPN_CreateObjectProcPtr createobject;
    NPN_RetainObjectProcPtr retainobject;
    NPN_ReleaseObjectProcPtr releaseobject;
    NPN_InvokeProcPtr invoke;
    NPN_InvokeDefaultProcPtr invokeDefault;
    NPN_EvaluateProcPtr evaluate;
    NPN_GetPropertyProcPtr getproperty;
    NPN_SetPropertyProcPtr setproperty;
    NPN_RemovePropertyProcPtr removeproperty;
    NPN_HasPropertyProcPtr hasproperty;
    NPN_HasMethodProcPtr hasmethod;
    NPN_ReleaseVariantValueProcPtr releasevariantvalue;
    NPN_SetExceptionProcPtr setexception;
} NPNetscapeFuncs;

// The library's exported entries, as the host looks them up.
typedef const char* (*NP_GetMIMEDescriptionFunc)();
// Both tables are exchanged in this one call: the host passes its own functions and the plug-in
// fills in the other table.
typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
typedef NPError (*NP_ShutdownFunc)();
typedef void (*Flash_DisableLocalSecurityFunc)();

} // extern "C"

// The table's version: the minor version of the last functions it carries (the scripting set).
constexpr uint16_t c_NPVersMinor = 14;
