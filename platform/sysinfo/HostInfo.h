// What the host reports about itself: processor counts, memory, kernel version, locale.
#pragma once

#include <cstdint>
#include <string>

namespace plat::sysinfo
{

// Logical processors online.
uint32_t logicalProcessors();

// Physical cores online (distinct package and core ids); the logical count when the
// topology is not published.
uint32_t physicalCores();

uint64_t physicalMemoryBytes();

// Major and minor number of the running kernel's release ("6.1.0-18-amd64" gives 6 and 1).
void kernelVersion(uint32_t& major, uint32_t& minor);

// The message locale's identifier from LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8"),
// or "" when none is set.
std::string localeIdentifier();

} // namespace plat::sysinfo
