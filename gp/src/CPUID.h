// The processor identification instruction and the decoding of its answers into the
// processor's vendor, type, vector extensions and core layout.
#pragma once

#include <cstdint>
#include <string>

namespace QV::GP
{

class IA32
{
public:
    class CPUID
    {
    public:
        // The four registers of one query, in the order EAX, EBX, ECX, EDX.
        struct Result
        {
            uint32_t uEAX = 0;
            uint32_t uEBX = 0;
            uint32_t uECX = 0; // also the sub-leaf going in
            uint32_t uEDX = 0;

            // Queries the leaf; leaves 0 and 0x80000000 record the highest leaf numbers.
            void call(uint32_t leaf);
        };

        struct Standard
        {
            static uint32_t uMaxCall;
        };
        struct Extended
        {
            static uint32_t uMaxCall;
        };

        // Runs the instruction with the leaf in EAX and the record's ECX as sub-leaf.
        // Leaves every register 0 on processors without the instruction.
        static void call(Result& registers, uint32_t leaf);
    };

    struct Caps
    {
        uint32_t eSIMDSupport = 0;
        uint32_t eProcessorFeatures = 0;
        uint32_t uNumberOfCoresPerPackage = 1;
        uint32_t uNumberOfUnitsPerCore = 1;
        uint32_t uProcessorVendor = 0;
        uint32_t uProcessorType = 0;
        uint32_t uProcessorFamilyCode = 0;
        uint32_t uProcessorModelNumber = 0;
        uint32_t uProcessorRevision = 0;
        std::string strProcessorName;
    };

    // The source of the answers; the real one is the instruction itself.
    using Query = void (*)(CPUID::Result& registers, uint32_t leaf);

    static void getCPUCaps(Caps& caps);
    static void getCPUCaps(Caps& caps, Query query);
};

} // namespace QV::GP
