/*
 * Collects CPUID answers and decodes them into a Caps record. The decoder takes its answers from a
 * query function, so it works the same on the real instruction, supplied by realQuery, as on any
 * other source. Leaf 0 yields the vendor text and the highest standard leaf, which limits the
 * later queries; family, model and feature bits follow, and the vendor then decides how processor
 * type and core counts are derived. Leaves that are not queried keep their zeroed registers, so
 * their feature bits read as absent.
 */
#include "gp/src/CPUID.h"

#include "gp/src/SystemInfo.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace QV::GP
{

uint32_t IA32::CPUID::Standard::uMaxCall = 0;
uint32_t IA32::CPUID::Extended::uMaxCall = 0;

void IA32::CPUID::call(Result& registers, uint32_t leaf)
{
#if defined(__x86_64__) || defined(__i386__)
    // uECX is both the sub-leaf going in and an output, so a record used twice passes its old ECX
    // on as the next sub-leaf.
    __cpuid_count(leaf, registers.uECX, registers.uEAX, registers.uEBX, registers.uECX, registers.uEDX);
#else
    (void)leaf;
    registers = Result();
#endif
}

void IA32::CPUID::Result::call(uint32_t leaf)
{
    CPUID::call(*this, leaf);
    // Only this path updates the recorded maxima; calling CPUID::call() directly leaves them
    // alone.
    if (leaf == 0)
        Standard::uMaxCall = uEAX;
    else if (leaf == 0x80000000u)
        Extended::uMaxCall = uEAX;
}

namespace
{

uint32_t bits(uint32_t value, unsigned low, unsigned high)
{
    // Both ends are inclusive: bits(0x306A9, 4, 7) gives 0xA. The range must be narrower than 32
    // bits, as a shift by the full width is undefined.
    return (value >> low) & ((1u << (high - low + 1)) - 1);
}

bool bit(uint32_t value, unsigned index)
{
    return (value >> index) & 1u;
}

void appendRegister(std::string& text, uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // the characters sit in the register's byte order
    text.append(bytes, 4);
}

void realQuery(IA32::CPUID::Result& registers, uint32_t leaf)
{
    registers.call(leaf);
}

} // namespace

void IA32::getCPUCaps(Caps& caps)
{
    getCPUCaps(caps, realQuery);
}

void IA32::getCPUCaps(Caps& caps, Query query)
{
    caps = Caps();
    std::string vendor;
    std::string brand;

    CPUID::Result leaf0;
    query(leaf0, 0);
    const uint32_t maxStandard = leaf0.uEAX;
    // The vendor text runs through EBX, EDX, ECX and not in register order: "Genu", "ineI",
    // "ntel".
    appendRegister(vendor, leaf0.uEBX);
    appendRegister(vendor, leaf0.uEDX);
    appendRegister(vendor, leaf0.uECX);

    CPUID::Result leaf1;
    if (maxStandard != 0)
    {
        query(leaf1, 1);
        // For a signature of 0x306A9 this gives family 6, model 10 and revision 9. Each field is
        // four bits wide, so none exceeds 15.
        caps.uProcessorFamilyCode = bits(leaf1.uEAX, 8, 11);
        caps.uProcessorModelNumber = bits(leaf1.uEAX, 4, 7);
        caps.uProcessorRevision = bits(leaf1.uEAX, 0, 3);
        if (bit(leaf1.uEDX, 23))
            caps.eSIMDSupport |= SystemInfo::eSIMD_MMX;
        if (bit(leaf1.uEDX, 25))
            caps.eSIMDSupport |= SystemInfo::eSIMD_SSE;
        if (bit(leaf1.uEDX, 26))
            caps.eSIMDSupport |= SystemInfo::eSIMD_SSE2;
        if (bit(leaf1.uECX, 0))
            caps.eSIMDSupport |= SystemInfo::eSIMD_SSE3;
    }

    CPUID::Result extended;
    query(extended, 0x80000000u);
    // Processors without extended leaves may echo a standard leaf here, so only values
    // in the extended range count.
    const uint32_t maxExtended = extended.uEAX >= 0x80000000u ? extended.uEAX : 0;
    CPUID::Result leafExt1;
    if (maxExtended >= 0x80000001u)
    {
        query(leafExt1, 0x80000001u);
        if (bit(leafExt1.uEDX, 29))
            caps.eProcessorFeatures |= SystemInfo::eFeature64Bit;
        if (bit(leafExt1.uEDX, 20))
            caps.eProcessorFeatures |= SystemInfo::eFeatureNoExecute;
        // Each leaf adds 16 characters, 48 for all three; the second bound stops early when the
        // processor reports fewer leaves.
        for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u && leaf <= maxExtended; ++leaf)
        {
            CPUID::Result part;
            query(part, leaf);
            appendRegister(brand, part.uEAX);
            appendRegister(brand, part.uEBX);
            appendRegister(brand, part.uECX);
            appendRegister(brand, part.uEDX);
        }
    }

    const uint32_t family = caps.uProcessorFamilyCode;
    if (vendor == "GenuineIntel")
    {
        caps.uProcessorVendor = SystemInfo::eVendorIntel;
        if (family == 6)
            caps.uProcessorType = caps.uProcessorModelNumber <= 12 ? 1 : 3;
        else if (family == 15)
            caps.uProcessorType = 2;
        // Without this bit the counts keep their defaults of one core and one unit.
        if (bit(leaf1.uEDX, 28))
        {
            const uint32_t unitsPerPackage = bits(leaf1.uEBX, 16, 23);
            // Stands when leaf 4 is unavailable: all units are then counted on a single core.
            caps.uNumberOfUnitsPerCore = unitsPerPackage > 0 ? unitsPerPackage : 1;
            if (maxStandard >= 4)
            {
                CPUID::Result leaf4;
                query(leaf4, 4);
                // The field holds the count minus one. A field of 3 means 4 cores, and with 8
                // units per package the division below gives 2 units per core, which sets the
                // hyper-threading feature.
                caps.uNumberOfCoresPerPackage = bits(leaf4.uEAX, 26, 31) + 1;
                if (caps.uNumberOfCoresPerPackage > 1)
                    caps.eProcessorFeatures |= SystemInfo::eFeatureMultiCore;
                caps.uNumberOfUnitsPerCore = unitsPerPackage / caps.uNumberOfCoresPerPackage;
                // The division gives 0 when the package reports fewer units than cores.
                if (caps.uNumberOfUnitsPerCore == 0)
                    caps.uNumberOfUnitsPerCore = 1;
                if (caps.uNumberOfUnitsPerCore > 1)
                    caps.eProcessorFeatures |= SystemInfo::eFeatureHyperThreading;
            }
        }
    }
    else if (vendor == "AuthenticAMD")
    {
        caps.uProcessorVendor = SystemInfo::eVendorAMD;
        if (family == 6)
            caps.uProcessorType = 4;
        else if (family == 15)
            caps.uProcessorType = 5;
        if (bit(leafExt1.uEDX, 30))
            caps.eSIMDSupport |= SystemInfo::eSIMD_3DNowExt;
        if (maxExtended > 0x80000007u)
        {
            CPUID::Result leafExt8;
            query(leafExt8, 0x80000008u);
            const uint32_t coreIdBits = bits(leafExt8.uECX, 12, 15);
            // A nonzero width gives a power of two, so 3 bits mean 8 cores; otherwise the low byte
            // holds the count minus one, so 5 means 6.
            caps.uNumberOfCoresPerPackage =
                coreIdBits != 0 ? 1u << coreIdBits : bits(leafExt8.uECX, 0, 7) + 1;
            if (caps.uNumberOfCoresPerPackage > 1)
                caps.eProcessorFeatures |= SystemInfo::eFeatureMultiCore;
        }
    }
    else if (vendor == "CyrixInstead")
        caps.uProcessorVendor = SystemInfo::eVendorCyrix;
    else if (vendor == "GenuineTMx86")
        caps.uProcessorVendor = SystemInfo::eVendorTransmeta;

    // The brand text is NUL-padded to 48 bytes and often starts with blanks.
    brand.resize(std::strlen(brand.c_str()));
    const size_t first = brand.find_first_not_of(' ');
    // An empty or all-blank brand has no first character to start from and gets the placeholder.
    caps.strProcessorName = first == std::string::npos ? "<Unkown>" : brand.substr(first);
}

} // namespace QV::GP
