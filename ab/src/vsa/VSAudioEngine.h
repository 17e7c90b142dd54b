// The device layer's one engine: registers a device for every audio device of the system and one
// for MIDI, routes calls by device id, answers the layer-wide properties, owns the MIDI event
// ring and follows devices that come and go.
#pragma once

#include "ab/src/vsa/VSADevice.h"
#include "platform/audio/Device.h"

#include <mutex>
#include <vector>

namespace QV::AB
{

class VSAAudioDevice;
class VSAMidiDevice;

// Main thread, except WriteEvent (any thread). The device list is guarded by a recursive lock,
// so a notification handler may call the layer again.
class VSAudioEngine
{
public:
    explicit VSAudioEngine(void* context);
    ~VSAudioEngine();
    VSAudioEngine(const VSAudioEngine&) = delete;
    VSAudioEngine& operator=(const VSAudioEngine&) = delete;

    long getVersion() const { return 0; }
    long getDefaultDevice(long* id) const;
    long setAudioIOProc(long deviceID, VSAAudioIOProc proc, void* user1, void* user2);
    long setMidiIOProc(VSAMidiIOProc proc);
    long setPropertyNotify(VSANotifyProc proc, const char* name, void* user1, void* user2);
    long WriteEvent(VSAEvent* event);
    long doAcquire(long deviceID, long flag);
    long isAcquire(long deviceID);
    long doPrime(long deviceID, long flag);
    long isPrimed(long deviceID);
    long getPropertyInfo(const char* name, long* size, long* settable);
    long setProperty(const char* name, void* value, long size);
    long getProperty(const char* name, void* value, long* size);
    long getDevicePropertyInfo(const char* name, long deviceID, long* size, long* settable);
    long setDeviceProperty(const char* name, long deviceID, void* value, long size);
    long getDeviceProperty(const char* name, long deviceID, void* value, long* size);
    long setVSACallback(QV::VSA::VSACallback* callback);
    // Hot-plug on the main thread: the system's device list now against the known one.
    long checkDevices();
    // The listed audio device of the system's device uid, or null; with take it also leaves the
    // list (not destroyed: the caller owns it then).
    VSAAudioDevice* getOSXDevFromID(const std::string& uid, bool take);
    // Takes the audio device of the uid off the list, stops and releases it and destroys it;
    // false when none is listed.
    bool removeAudioDevice(const std::string& uid);

private:
    void RegisterDevices();
    void AddAudioDevice(const plat::audio::DeviceInfo& info, const std::string& defaultUid);
    void registerDevice(VSADevice* device);
    long nextFreeId() const;
    VSADevice* getDeviceFromId(long id) const;
    void notify(const char* name, long deviceID) const;
    long listInfo(long kind, long* size, long* settable) const;
    long listRead(long kind, void* value, long* size) const;
    long activeInfo(long kind, long* size, long* settable) const;
    long activeRead(long kind, void* value, long* size) const;

    VSAMidiIOProc m_midiIOProc = nullptr;
    VSANotifyTable m_notifyTable;
    long m_defaultDevice = 0;
    VSAEventRing m_eventRing;
    VSAMidiDevice* m_midiDevice = nullptr;
    void* m_context;
    std::vector<VSADevice*> m_devices;
    QV::VSA::VSACallback* m_callback = nullptr;
    std::vector<plat::audio::DeviceInfo> m_halDevices;
    mutable std::recursive_mutex m_mutex;
    mutable long m_lastId = 0;
    int m_iTimer = -1;
};

// Null while the layer is not initialised.
extern VSAudioEngine* gVSAEngine;

} // namespace QV::AB
