// Facts about the processor and the system, collected once at library start-up and read-only
// afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace QV::GP
{

class SystemInfo
{
public:
    enum eSIMD : uint32_t
    {
        eSIMD_MMX = 1,
        eSIMD_SSE = 2,
        eSIMD_3DNowExt = 4,
        eSIMD_SSE2 = 8,
        eSIMD_SSE3 = 0x10
    };

    enum eFeature : uint32_t
    {
        eFeatureHyperThreading = 1, // more than one logical unit per core
        eFeature64Bit = 2,
        eFeatureNoExecute = 4,
        eFeatureMultiCore = 8 // more than one core per package
    };

    enum eVendor : uint32_t
    {
        eVendorOther = 0,
        eVendorIntel = 1,
        eVendorAMD = 2,
        eVendorCyrix = 5,
        eVendorTransmeta = 6
    };

    enum eLanguage : uint32_t
    {
        eLangEnglish = 0,
        eLangFrench = 1,
        eLangGerman = 2,
        eLangJapanese = 3,
        eLangSpanish = 4,
        eLangOther = 5,
        eLangItalian = 6
    };

    // Runs on the main thread before any other thread starts. Always true.
    static bool init();
    static bool deInit() { return true; }

    static uint64_t getTotalPhysicalMemKB();

    // The language code of a locale identifier such as "it_CH" (its first two letters).
    static uint32_t languageOf(const char* localeIdentifier);
    // The installed memory in kilobytes from the byte count: above 2,046 megabytes
    // the whole megabytes times 1,024.
    static uint64_t memKBFromBytes(uint64_t bytes);

    static uint32_t s_eSIMDSupport;
    static uint32_t s_eProcessorFeatures;
    static uint32_t s_uNumberOfCoresPerPackage;
    static uint32_t s_uNumberOfUnitsPerCore;
    static uint32_t s_uProcessorVendor;
    static uint32_t s_uProcessorType;
    static uint32_t s_uProcessorFamilyCode;
    static uint32_t s_uProcessorModelNumber;
    static uint32_t s_uProcessorRevision;
    static std::string s_strProcessorName;
    static uint32_t s_uNumberOfProcessingUnits;
    static uint32_t s_uNumberOfCores;
    static uint32_t s_uNumberOfPackages;
    static uint32_t s_uMajorVersion; // kernel major number
    static uint32_t s_uMinorVersion; // kernel minor number
    static uint32_t s_eOSType;       // 9: the current system family
    static uint32_t s_eOSLanguage;
};

} // namespace QV::GP
