/*
 * Gathers the JACK, ALSA and Null devices into one list, picks a default uid from such a list, and
 * turns an entry back into a device object. The uid prefix ties these steps together, since
 * creation strips or matches it.
 */
#include "platform/audio/DeviceList.h"

#include "platform/audio/AlsaDevice.h"
#include "platform/audio/JackDevice.h"
#include "platform/audio/JackOpen.h"
#include "platform/audio/NullDevice.h"

namespace plat::audio
{

std::vector<DeviceInfo> listDevices()
{
    std::vector<DeviceInfo> devices;
    const std::string server = jackServerName();
    // A server that has not answered an open is not there until it does.
    if (isJackServerRunning(server) && !isJackOpenPending(server))
        devices.push_back(JackDevice(server).getInfo());
    for (const DeviceInfo& d : listAlsaDevices())
        devices.push_back(d);
    for (const NullSpec& spec : listNullDevices())
        devices.push_back(DeviceInfo{Kind::Null, "null:" + spec.name, spec.name});
    return devices;
}

std::string defaultDeviceUid(const std::vector<DeviceInfo>& devices)
{
    // Kind outranks list position. Among ALSA entries the first wins, which is "alsa:default"
    // because listAlsaDevices puts it in front.
    for (Kind kind : {Kind::Jack, Kind::Alsa})
        for (const DeviceInfo& d : devices)
            if (d.kind == kind)
                return d.uid;
    return "null:Null";
}

std::unique_ptr<Device> createDevice(const DeviceInfo& info)
{
    switch (info.kind)
    {
    case Kind::Jack:
        // "jack:" and "alsa:" are both five characters, so "alsa:plughw:1,0" becomes "plughw:1,0".
        return std::make_unique<JackDevice>(info.uid.substr(5));
    case Kind::Alsa:
        return std::make_unique<AlsaDevice>(info.uid.substr(5), info.name);
    case Kind::Null:
        for (const NullSpec& spec : listNullDevices())
            if ("null:" + spec.name == info.uid)
                return std::make_unique<NullDevice>(spec);
        return nullptr;
    }
    return nullptr;
}

} // namespace plat::audio
