/*
 * Keeps one list of audio and MIDI device objects and passes each client call to the device whose
 * id it names. The constructor fills the list from the system; checkDevices later adds and removes
 * audio devices, while the MIDI device stays until the engine goes. Calls that name a device take
 * the recursive lock, look it up with getDeviceFromId and use the pointer only while the lock is
 * held. Handlers in m_notifyTable are called on the calling thread. The event ring and the MIDI
 * procedure belong to the engine, and devices hold pointers to them.
 */
#include "ab/src/vsa/VSAudioEngine.h"

#include "ab/src/vsa/VSAAudioDevice.h"
#include "ab/src/vsa/VSAMidiDevice.h"
#include "foundation/Log.h"
#include "platform/audio/DeviceList.h"
#include "platform/events/EventLoop.h"

#include <algorithm>
#include <cstring>

namespace QV::AB
{

VSAudioEngine* gVSAEngine = nullptr;

namespace
{
constexpr int c_iHotPlugPeriodMs = 500;
} // namespace

VSAudioEngine::VSAudioEngine(void* context) : m_context(context)
{
    // The list is filled before the timer exists, so the first check has something to compare
    // with.
    RegisterDevices();
    // Hot-plug work runs on the main thread: the loop's timer, or a caller of VSACheckDevices.
    if (plat::EventLoop::isInitialised())
        m_iTimer = plat::EventLoop::addTimer(c_iHotPlugPeriodMs, c_iHotPlugPeriodMs,
                                             [this](int) { checkDevices(); });
}

VSAudioEngine::~VSAudioEngine()
{
    // No timer may reach the engine once it is going.
    if (m_iTimer >= 0)
        plat::EventLoop::removeTimer(m_iTimer);
    std::lock_guard lock(m_mutex);
    // The list owns its devices. m_midiDevice is also in it, so this loop deletes that one too and
    // it needs no delete of its own.
    for (VSADevice* device : m_devices)
        delete device;
    m_devices.clear();
    m_notifyTable.clear();
}

void VSAudioEngine::RegisterDevices()
{
    // The system's list is kept whole, including entries for which no device can be created, so
    // checkDevices does not take those for new ones each time.
    m_halDevices = plat::audio::listDevices();
    const std::string defaultUid = plat::audio::defaultDeviceUid(m_halDevices);
    for (const plat::audio::DeviceInfo& info : m_halDevices)
        AddAudioDevice(info, defaultUid);
    m_midiDevice = new VSAMidiDevice(kVSAMidiDevice, "MIDI", &m_midiIOProc);
    registerDevice(m_midiDevice);
    m_devices.push_back(m_midiDevice);
}

void VSAudioEngine::AddAudioDevice(const plat::audio::DeviceInfo& info, const std::string& defaultUid)
{
    std::unique_ptr<plat::audio::Device> platform = plat::audio::createDevice(info);
    if (platform == nullptr)
        return;
    auto* device = new VSAAudioDevice(kVSAAudioDevice, std::move(platform));
    registerDevice(device);
    m_devices.push_back(device);
    // The default is remembered by the id just assigned, so this must follow registerDevice.
    if (info.uid == defaultUid)
        m_defaultDevice = device->m_id;
}

// Must run before the device is put in m_devices, so that the search for a free id does not meet
// the device itself. The ring and the notify table are members of the engine and have to outlive
// the device.
void VSAudioEngine::registerDevice(VSADevice* device)
{
    device->m_id = nextFreeId();
    device->m_eventRing = &m_eventRing;
    device->setPropertyNotifyInfo(&m_notifyTable);
}

long VSAudioEngine::nextFreeId() const
{
    // Ids stay within 1 to 65,535 and never collide with a live device's; counting on from the
    // last one keeps an unplugged device's id from coming back at once.
    for (long tries = 0; tries < 65535; ++tries)
    {
        // The remainder wraps the count: 0 gives 1, 65534 gives 65535 and 65535 gives 1 again, so
        // 0 is never handed out as a free id.
        m_lastId = m_lastId % 65535 + 1;
        if (getDeviceFromId(m_lastId) == nullptr)
            return m_lastId;
    }
    // Reached only when all 65,535 ids are in use.
    return 0;
}

// Takes the lock again although many callers hold it, which works because the mutex is recursive.
// The pointer is good only until the device is removed, so a caller should keep the lock while
// using it.
VSADevice* VSAudioEngine::getDeviceFromId(long id) const
{
    std::lock_guard lock(m_mutex);
    for (VSADevice* device : m_devices)
        if (device->m_id == id)
            return device;
    return nullptr;
}

void VSAudioEngine::notify(const char* name, long deviceID) const
{
    const auto it = m_notifyTable.find(name);
    // Nothing reads the iterator after the call, so a handler may replace or remove its own entry
    // while it runs.
    if (it != m_notifyTable.end() && it->second.proc != nullptr)
        it->second.proc(name, deviceID, it->second.user1, it->second.user2);
}

long VSAudioEngine::getDefaultDevice(long* id) const
{
    if (id != nullptr)
        *id = m_defaultDevice;
    return 0;
}

long VSAudioEngine::setAudioIOProc(long deviceID, VSAAudioIOProc proc, void* user1, void* user2)
{
    std::lock_guard lock(m_mutex);
    // An unknown id is ignored, and the call still returns 0.
    if (VSADevice* device = getDeviceFromId(deviceID))
        device->setAudioIOProc(proc, user1, user2);
    return 0;
}

// The MIDI device reads this member through its address at each event, so the new procedure counts
// from the next event on and null turns the calls off.
long VSAudioEngine::setMidiIOProc(VSAMidiIOProc proc)
{
    m_midiIOProc = proc;
    return 0;
}

// Holds one handler per name: setting another replaces it together with its user values, and a
// null procedure removes it.
long VSAudioEngine::setPropertyNotify(VSANotifyProc proc, const char* name, void* user1, void* user2)
{
    if (name == nullptr)
        return 0;
    std::lock_guard lock(m_mutex);
    const auto it = m_notifyTable.find(name);
    if (proc == nullptr)
    {
        if (it != m_notifyTable.end())
            m_notifyTable.erase(it);
        return 0;
    }
    m_notifyTable[name] = VSANotifyEntry{proc, user1, user2};
    return 0;
}

long VSAudioEngine::WriteEvent(VSAEvent* event)
{
    // The MIDI device lives as long as the engine: no lookup, no lock on the audio thread.
    return m_midiDevice != nullptr ? m_midiDevice->WriteEvent(event) : kVSANoDevice;
}

long VSAudioEngine::doAcquire(long deviceID, long flag)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    if (device == nullptr)
        return kVSANoDevice;
    // setVSACallback reaches only audio devices already acquired; the others get the current
    // callback here, before they open.
    device->setVSACallback(m_callback);
    const long result = device->doAcquire(flag != 0);
    // Sent for acquire and release alike and also when the device failed, so a handler has to ask
    // for the state itself.
    notify("Acquire", deviceID);
    return result;
}

// Gives 1 or 0 for a known device and kVSANoDevice for an unknown id, so the result should not be
// read as a plain truth value.
long VSAudioEngine::isAcquire(long deviceID)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    return device == nullptr ? kVSANoDevice : (device->isAcquired() ? 1 : 0);
}

long VSAudioEngine::doPrime(long deviceID, long flag)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    if (device == nullptr)
        return kVSANoDevice;
    const long result = device->doPrime(flag != 0);
    notify("Prime", deviceID);
    return result;
}

long VSAudioEngine::isPrimed(long deviceID)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    return device == nullptr ? kVSANoDevice : (device->isPrimed() ? 1 : 0);
}

long VSAudioEngine::listInfo(long kind, long* size, long* settable) const
{
    if (m_devices.empty())
    {
        *size = 0;
        return 0;
    }
    *settable = 0;
    *size = 4 * static_cast<long>(std::count_if(m_devices.begin(), m_devices.end(),
                                                [kind](const VSADevice* d) { return d->m_kind == kind; }));
    return 0;
}

long VSAudioEngine::listRead(long kind, void* value, long* size) const
{
    auto* ids = static_cast<int32_t*>(value);
    // Only whole ids are written: a 10-byte buffer takes two. The room is used up only by devices
    // of the wanted kind, because the kind is tested first.
    long room = *size / 4;
    for (const VSADevice* d : m_devices)
        if (d->m_kind == kind && room-- > 0)
            *ids++ = static_cast<int32_t>(d->m_id);
    return 0;
}

long VSAudioEngine::activeInfo(long kind, long* size, long* settable) const
{
    *settable = 1;
    *size = 0;
    for (const VSADevice* d : m_devices)
        if (d->m_kind == kind && d->isAcquired())
            *size = 4;
    return 0;
}

// Reports the first acquired device of the kind in list order. *size becomes 4 or 0 by whether
// there is one, while the value is written only if the caller had room for 4 bytes; with none
// acquired, that value is 0.
long VSAudioEngine::activeRead(long kind, void* value, long* size) const
{
    // Saved first, because *size serves as both input and output and is overwritten next.
    const long room = *size;
    int32_t id = 0;
    *size = 0;
    for (const VSADevice* d : m_devices)
        if (d->m_kind == kind && d->isAcquired())
        {
            id = static_cast<int32_t>(d->m_id);
            *size = 4;
            break;
        }
    if (room >= 4)
        std::memcpy(value, &id, 4);
    return 0;
}

long VSAudioEngine::getPropertyInfo(const char* name, long* size, long* settable)
{
    if (name == nullptr || size == nullptr || settable == nullptr)
        return kVSAUnknownProperty;
    std::lock_guard lock(m_mutex);
    const std::string n = name;
    if (n == "AudioDeviceList")
        return listInfo(kVSAAudioDevice, size, settable);
    if (n == "MIDIDeviceList")
        return listInfo(kVSAMidiDevice, size, settable);
    if (n == "ActiveAudioDevice")
        return activeInfo(kVSAAudioDevice, size, settable);
    if (n == "ActiveMIDIDevice")
        return activeInfo(kVSAMidiDevice, size, settable);
    return kVSAUnknownProperty;
}

// No layer-wide property can be set, so every name is refused.
long VSAudioEngine::setProperty(const char*, void*, long)
{
    return kVSAUnknownProperty;
}

long VSAudioEngine::getProperty(const char* name, void* value, long* size)
{
    if (name == nullptr || value == nullptr || size == nullptr)
        return kVSAUnknownProperty;
    std::lock_guard lock(m_mutex);
    const std::string n = name;
    if (n == "AudioDeviceList")
        return listRead(kVSAAudioDevice, value, size);
    if (n == "MIDIDeviceList")
        return listRead(kVSAMidiDevice, value, size);
    if (n == "ActiveAudioDevice")
        return activeRead(kVSAAudioDevice, value, size);
    if (n == "ActiveMIDIDevice")
        return activeRead(kVSAMidiDevice, value, size);
    return kVSAUnknownProperty;
}

long VSAudioEngine::getDevicePropertyInfo(const char* name, long deviceID, long* size, long* settable)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    return device == nullptr ? kVSANoDevice : device->getPropertyInfo(name, size, settable);
}

long VSAudioEngine::setDeviceProperty(const char* name, long deviceID, void* value, long size)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    if (device == nullptr)
        return 0;
    const long result = device->setProperty(name, value, size);
    // The property's own name serves as the notification name, so a handler registered under it
    // hears of each set on an audio device, whatever the result. MIDI devices send none.
    if (device->m_kind == kVSAAudioDevice && name != nullptr)
        notify(name, deviceID);
    return result;
}

long VSAudioEngine::getDeviceProperty(const char* name, long deviceID, void* value, long* size)
{
    std::lock_guard lock(m_mutex);
    VSADevice* device = getDeviceFromId(deviceID);
    return device == nullptr ? kVSANoDevice : device->getProperty(name, value, size);
}

long VSAudioEngine::setVSACallback(QV::VSA::VSACallback* callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
    for (VSADevice* d : m_devices)
        if (d->m_kind == kVSAAudioDevice && d->isAcquired())
            d->setVSACallback(callback);
    return 0;
}

// Works in three steps: drop devices that vanished or died, add those not yet known, then notify.
// Handlers run last, so one that asks for the device list gets the finished one.
long VSAudioEngine::checkDevices()
{
    std::lock_guard lock(m_mutex);
    const std::vector<plat::audio::DeviceInfo> current = plat::audio::listDevices();
    const auto known = [](const std::vector<plat::audio::DeviceInfo>& list, const std::string& uid)
    {
        return std::any_of(list.begin(), list.end(),
                           [&](const plat::audio::DeviceInfo& d) { return d.uid == uid; });
    };

    // A device that died (a JACK server that stopped) is gone even when its name is back: the
    // returning one is a new device.
    bool removed = false;
    for (size_t i = 0; i < m_halDevices.size();)
    {
        const std::string uid = m_halDevices[i].uid;
        VSAAudioDevice* device = getOSXDevFromID(uid, false);
        // A listed entry without a device object is kept: it is one that createDevice refused, and
        // dropping it would have it tried again at every check.
        if (known(current, uid) && (device == nullptr || device->isAlive()))
        {
            ++i;
            continue;
        }
        Log::log(Log::eInfo, String(("Audio device \"" + m_halDevices[i].name + "\" removed").c_str()));
        removeAudioDevice(uid);
        // The index stays put, since the next entry has moved into this place.
        m_halDevices.erase(m_halDevices.begin() + static_cast<long>(i));
        removed = true;
    }
    bool added = false;
    const std::string defaultUid = plat::audio::defaultDeviceUid(current);
    for (const plat::audio::DeviceInfo& info : current)
    {
        // A dead device whose uid is still listed was dropped above, so it is added here in the
        // same check, under a new id. Entries join m_halDevices at once, so a uid that appears
        // twice in the system's list is added once.
        if (known(m_halDevices, info.uid))
            continue;
        Log::log(Log::eInfo, String(("Audio device \"" + info.name + "\" added").c_str()));
        m_halDevices.push_back(info);
        // A new device can become the default only if there is none or the old one's id is no
        // longer listed; a default that still exists is never displaced.
        AddAudioDevice(info,
                       m_defaultDevice == 0 || getDeviceFromId(m_defaultDevice) == nullptr ? defaultUid : "");
        added = true;
    }
    if (added || removed)
        notify("AudioDeviceList", 0);
    if (added)
        notify("DeviceAdd", 0);
    if (removed)
        notify("DeviceRemoved", 0);
    return 0;
}

VSAAudioDevice* VSAudioEngine::getOSXDevFromID(const std::string& uid, bool take)
{
    std::lock_guard lock(m_mutex);
    // The kind is tested before the cast, because the MIDI device shares this list.
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        if ((*it)->m_kind == kVSAAudioDevice && static_cast<VSAAudioDevice*>(*it)->isSameDevice(uid))
        {
            auto* device = static_cast<VSAAudioDevice*>(*it);
            if (take)
                m_devices.erase(it);
            return device;
        }
    return nullptr;
}

bool VSAudioEngine::removeAudioDevice(const std::string& uid)
{
    std::lock_guard lock(m_mutex);
    // Off the list first, so no lookup can find the device while it is being stopped; it is then
    // unprimed, released and deleted in that order.
    VSAAudioDevice* device = getOSXDevFromID(uid, true);
    if (device == nullptr)
        return false;
    device->doPrime(false);
    device->doAcquire(false);
    delete device;
    return true;
}

} // namespace QV::AB
