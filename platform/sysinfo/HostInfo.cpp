/*
 * Each call asks sysconf, sysfs, uname or the environment afresh and keeps nothing. A source
 * without an answer gives a fallback, not an error: one processor, zero bytes, version 0.0 or an
 * empty locale. The core count falls back on the logical count, so it is never 0.
 */
#include "platform/sysinfo/HostInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace plat::sysinfo
{

namespace
{

bool readNumber(const std::string& path, long& value)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    const bool ok = std::fscanf(file, "%ld", &value) == 1;
    std::fclose(file);
    return ok;
}

} // namespace

uint32_t logicalProcessors()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 1;
}

uint32_t physicalCores()
{
    std::set<std::pair<long, long>> cores;
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // Runs over configured processors, not online ones: with cpu1 of four offline, cpu3 must still
    // be visited.
    for (long cpu = 0; cpu < configured; ++cpu)
    {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
        long online = 1;
        if (readNumber(base + "/online", online) && online == 0)
            continue; // cpu0 usually has no "online" file: it is always online
        long package = 0;
        long core = 0;
        if (!readNumber(base + "/topology/physical_package_id", package) ||
            !readNumber(base + "/topology/core_id", core))
            continue;
        // Hardware threads of one core share this pair and count once; core ids can repeat between
        // packages, hence both numbers.
        cores.insert({package, core});
    }
    return cores.empty() ? logicalProcessors() : static_cast<uint32_t>(cores.size());
}

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

void kernelVersion(uint32_t& major, uint32_t& minor)
{
    major = 0;
    minor = 0;
    utsname name{};
    if (uname(&name) != 0)
        return;
    unsigned a = 0;
    unsigned b = 0;
    // One number is enough: "6" gives 6 and 0.
    if (std::sscanf(name.release, "%u.%u", &a, &b) >= 1)
    {
        major = a;
        minor = b;
    }
}

std::string localeIdentifier()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // An empty value counts as unset, so the next variable is tried.
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "";
}

} // namespace plat::sysinfo
