// The audio devices of the system now, and the default one.
#pragma once

#include "platform/audio/Device.h"

#include <memory>

namespace plat::audio
{

// Any thread. Order: the JACK server (when one runs), the ALSA devices, then the Null devices.
std::vector<DeviceInfo> listDevices();
// The JACK server when one runs, else ALSA's "default" when a card exists, else "Null".
std::string defaultDeviceUid(const std::vector<DeviceInfo>& devices);
// Null for a uid that names no device of the kinds above.
std::unique_ptr<Device> createDevice(const DeviceInfo& info);

} // namespace plat::audio
