// The device layer's function interface. Every function answers 0 and does nothing while the
// layer is not initialised (VSAInit). Main thread, but VSAWriteEvent (any thread, the audio
// thread too) and the notifications, which run on the thread that caused them; hot-plug runs on
// the main thread (VSACheckDevices, or the loop timer the layer installs while the loop runs).
#pragma once

#include "ab/src/VSATypes.h"

namespace QV::AB
{

long VSAInit(long version, void* context);
long VSAFree();
long GetVSAVersion();
long VSAGetDefaultDevice(long* id);
long VSASetAudioIOProc(long deviceID, VSAAudioIOProc proc, void* user1, void* user2);
long VSASetMidiIOProc(VSAMidiIOProc proc);
long VSASetPropertyNotify(VSANotifyProc proc, const char* name, void* user1, void* user2);
long VSAWriteEvent(VSAEvent* event);
long VSAAcquire(long deviceID, long flag);
long VSAIsAcquire(long deviceID);
long VSAPrime(long deviceID, long flag);
long VSAIsPrimed(long deviceID);
long VSAGetPropertyInfo(const char* name, long* size, long* settable);
long VSASetProperty(const char* name, void* value, long size);
long VSAGetProperty(const char* name, void* value, long* size);
long VSAGetDevicePropertyInfo(const char* name, long deviceID, long* size, long* settable);
long VSASetDeviceProperty(const char* name, long deviceID, void* value, long size);
long VSAGetDeviceProperty(const char* name, long deviceID, void* value, long* size);
long VSASetCallback(QV::VSA::VSACallback* callback);
// Compares the system's devices with the known ones and applies additions and removals
// ("AudioDeviceList", then "DeviceAdd", then "DeviceRemoved"). Main thread.
long VSACheckDevices();

} // namespace QV::AB
