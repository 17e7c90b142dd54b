/*
 * Gathers host facts into static fields: init takes counts, kernel version and locale from the
 * platform layer and processor details from the CPU query, then derives the package count and
 * language code. The fields are plain statics without a lock, so reading them during init is a
 * race. Physical memory is not stored but queried on each call.
 */
#include "gp/src/SystemInfo.h"

#include "gp/src/CPUID.h"
#include "platform/sysinfo/HostInfo.h"

namespace QV::GP
{

uint32_t SystemInfo::s_eSIMDSupport = 0;
uint32_t SystemInfo::s_eProcessorFeatures = 0;
uint32_t SystemInfo::s_uNumberOfCoresPerPackage = 1;
uint32_t SystemInfo::s_uNumberOfUnitsPerCore = 1;
uint32_t SystemInfo::s_uProcessorVendor = 0;
uint32_t SystemInfo::s_uProcessorType = 0;
uint32_t SystemInfo::s_uProcessorFamilyCode = 0;
uint32_t SystemInfo::s_uProcessorModelNumber = 0;
uint32_t SystemInfo::s_uProcessorRevision = 0;
std::string SystemInfo::s_strProcessorName;
uint32_t SystemInfo::s_uNumberOfProcessingUnits = 0;
uint32_t SystemInfo::s_uNumberOfCores = 0;
uint32_t SystemInfo::s_uNumberOfPackages = 0;
uint32_t SystemInfo::s_uMajorVersion = 0;
uint32_t SystemInfo::s_uMinorVersion = 0;
uint32_t SystemInfo::s_eOSType = 0;
uint32_t SystemInfo::s_eOSLanguage = 0;

bool SystemInfo::init()
{
    s_eSIMDSupport = 0;
    s_uProcessorRevision = 0;

    s_uNumberOfProcessingUnits = plat::sysinfo::logicalProcessors();
    s_uNumberOfCores = plat::sysinfo::physicalCores();

    IA32::Caps caps;
    IA32::getCPUCaps(caps);
    s_eSIMDSupport = caps.eSIMDSupport;
    s_eProcessorFeatures = caps.eProcessorFeatures;
    // Serves as the divisor for the package count below, so it must not be 0.
    s_uNumberOfCoresPerPackage = caps.uNumberOfCoresPerPackage;
    s_uNumberOfUnitsPerCore = caps.uNumberOfUnitsPerCore;
    s_uProcessorVendor = caps.uProcessorVendor;
    s_uProcessorType = caps.uProcessorType;
    s_uProcessorFamilyCode = caps.uProcessorFamilyCode;
    s_uProcessorModelNumber = caps.uProcessorModelNumber;
    s_uProcessorRevision = caps.uProcessorRevision;
    s_strProcessorName = caps.strProcessorName;

    // A virtual machine may offer fewer cores than its processor's package reports;
    // it still has one package.
    s_uNumberOfPackages = s_uNumberOfCores / s_uNumberOfCoresPerPackage;
    // Integer division gives 0 for 2 cores at 8 per package, which becomes 1 here; 16 cores at 8
    // per package stay 2.
    if (s_uNumberOfPackages == 0)
        s_uNumberOfPackages = 1;

    plat::sysinfo::kernelVersion(s_uMajorVersion, s_uMinorVersion);
    s_eOSType = 9;

    // languageOf keeps no pointer to the text, so the string need not outlive this statement.
    s_eOSLanguage = languageOf(plat::sysinfo::localeIdentifier().c_str());
    return true;
}

uint64_t SystemInfo::getTotalPhysicalMemKB()
{
    return memKBFromBytes(plat::sysinfo::physicalMemoryBytes());
}

uint64_t SystemInfo::memKBFromBytes(uint64_t bytes)
{
    // The shift drops any part of a megabyte: 2,047.5 megabytes give 2,096,128, while 512.5 take
    // the other branch and give 524,800.
    const uint64_t megabytes = bytes >> 20;
    return megabytes > 2046 ? megabytes * 1024 : bytes / 1024;
}

uint32_t SystemInfo::languageOf(const char* localeIdentifier)
{
    static const struct
    {
        const char* prefix;
        uint32_t language;
    } table[] = {{"en", eLangEnglish},  {"fr", eLangFrench},  {"de", eLangGerman},
                 {"ja", eLangJapanese}, {"es", eLangSpanish}, {"it", eLangItalian}};
    // The order matters: the second character is read only if the first is not the terminator.
    if (localeIdentifier == nullptr || localeIdentifier[0] == '\0' || localeIdentifier[1] == '\0')
        return eLangOther;
    for (const auto& entry : table)
    {
        // The comparison is case-sensitive: "de_AT" gives eLangGerman, "DE" gives eLangOther.
        if (localeIdentifier[0] == entry.prefix[0] && localeIdentifier[1] == entry.prefix[1])
            return entry.language;
    }
    return eLangOther;
}

} // namespace QV::GP
