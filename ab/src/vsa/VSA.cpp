/*
 * Forwards plain functions to the single engine held in gVSAEngine. VSAInit creates it and VSAFree
 * deletes it; the calls in between return the engine's own result. Without an engine they return
 * 0, which is also what VSAInit returns on success, so 0 alone does not show that a device was
 * reached.
 */
#include "ab/src/vsa/VSA.h"

#include "ab/src/vsa/VSAudioEngine.h"

namespace QV::AB
{

long VSAInit(long, void* context)
{
    // A second call keeps the existing engine and ignores the new context.
    if (gVSAEngine != nullptr)
        return kVSAAlreadyInitialised;
    gVSAEngine = new VSAudioEngine(context);
    return 0;
}

long VSAFree()
{
    // Unpublished first: nothing finds the engine while its devices go.
    VSAudioEngine* engine = gVSAEngine;
    gVSAEngine = nullptr;
    delete engine;
    return 0;
}

long GetVSAVersion()
{
    return 0;
}

// The macro contains the return, so it forms the whole body of a function. Without an engine the
// call is not evaluated, and output parameters such as id or value stay untouched; callers should
// set them beforehand.
#define VSA_FORWARD(call) return gVSAEngine != nullptr ? gVSAEngine->call : 0

long VSAGetDefaultDevice(long* id)
{
    VSA_FORWARD(getDefaultDevice(id));
}
long VSASetAudioIOProc(long deviceID, VSAAudioIOProc proc, void* user1, void* user2)
{
    VSA_FORWARD(setAudioIOProc(deviceID, proc, user1, user2));
}
long VSASetMidiIOProc(VSAMidiIOProc proc)
{
    VSA_FORWARD(setMidiIOProc(proc));
}
long VSASetPropertyNotify(VSANotifyProc proc, const char* name, void* user1, void* user2)
{
    VSA_FORWARD(setPropertyNotify(proc, name, user1, user2));
}
long VSAWriteEvent(VSAEvent* event)
{
    VSA_FORWARD(WriteEvent(event));
}
long VSAAcquire(long deviceID, long flag)
{
    VSA_FORWARD(doAcquire(deviceID, flag));
}
long VSAIsAcquire(long deviceID)
{
    VSA_FORWARD(isAcquire(deviceID));
}
long VSAPrime(long deviceID, long flag)
{
    VSA_FORWARD(doPrime(deviceID, flag));
}
long VSAIsPrimed(long deviceID)
{
    VSA_FORWARD(isPrimed(deviceID));
}
long VSAGetPropertyInfo(const char* name, long* size, long* settable)
{
    VSA_FORWARD(getPropertyInfo(name, size, settable));
}
long VSASetProperty(const char* name, void* value, long size)
{
    VSA_FORWARD(setProperty(name, value, size));
}
long VSAGetProperty(const char* name, void* value, long* size)
{
    VSA_FORWARD(getProperty(name, value, size));
}
long VSAGetDevicePropertyInfo(const char* name, long deviceID, long* size, long* settable)
{
    VSA_FORWARD(getDevicePropertyInfo(name, deviceID, size, settable));
}
long VSASetDeviceProperty(const char* name, long deviceID, void* value, long size)
{
    VSA_FORWARD(setDeviceProperty(name, deviceID, value, size));
}
long VSAGetDeviceProperty(const char* name, long deviceID, void* value, long* size)
{
    VSA_FORWARD(getDeviceProperty(name, deviceID, value, size));
}
long VSASetCallback(QV::VSA::VSACallback* callback)
{
    VSA_FORWARD(setVSACallback(callback));
}
long VSACheckDevices()
{
    VSA_FORWARD(checkDevices());
}

#undef VSA_FORWARD

} // namespace QV::AB
