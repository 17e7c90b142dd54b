// The charge of the machine's batteries, from the kernel's power-supply class.
#pragma once

#include <string>

namespace plat::power
{

// The mean charge (0 to 1) of the batteries below root (normally /sys/class/power_supply; tests
// point it at a folder of their own). Each supply whose "type" is "Battery" counts with
// energy_now / energy_full, else charge_now / charge_full, else capacity / 100. A supply without
// readable, positive figures is passed over; 0 when no battery counts.
float batteryLevel(const std::string& root = "/sys/class/power_supply");

} // namespace plat::power
