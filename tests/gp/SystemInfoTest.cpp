/*
 * Compares the detected processor and memory data with what Linux reports, and feeds the CPUID
 * decoding with invented processors. The first group calls SystemInfo on the real machine and
 * checks its static fields against /proc and nproc. The second group fills the shared table
 * s_leaves, passes fakeQuery to getCPUCaps and checks the decoded Caps. As that table is global, a
 * CPUID test has to clear it before describing its own processor.
 */
#include "gp/src/SystemInfo.h"
#include "gp/src/CPUID.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using QV::GP::IA32;
using QV::GP::SystemInfo;

namespace
{

// Fields of the first processor block of /proc/cpuinfo, plus every (physical id, core id).
struct CpuInfo
{
    // Filled with emplace, which keeps the first value if a key occurs twice.
    std::map<std::string, std::string> first;
    int processors = 0;
    // Logical processors on the same core yield the same pair and collapse into one entry, so the
    // size of the set is the number of physical cores.
    std::set<std::pair<std::string, std::string>> cores;
};

CpuInfo readCpuInfo()
{
    CpuInfo info;
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    std::string physical;
    // A "processor" line opens a new block. The physical id is remembered because it precedes the
    // core id within a block, and the two together name a core: core 0 of package 0 and core 0 of
    // package 1 must stay distinct.
    while (std::getline(file, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Keys are padded with tabs before the colon, so "model name\t: X" gives the key "model
        // name". The value starts two characters after the colon, and a line that ends at the
        // colon gives an empty value.
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "processor")
            ++info.processors;
        if (key == "physical id")
            physical = value;
        if (key == "core id")
            info.cores.insert({physical, value});
        if (info.processors == 1)
            info.first.emplace(key, value);
    }
    return info;
}

// Compares whole words, so asking for "sse" is not satisfied by "sse2". Without a flags line there
// are no words and the answer is false.
bool hasFlag(const CpuInfo& info, const std::string& flag)
{
    std::istringstream flags(info.first.count("flags") ? info.first.at("flags") : "");
    std::string word;
    while (flags >> word)
    {
        if (word == flag)
            return true;
    }
    return false;
}

// A processor made of a table of leaves (sub-leaf 0 only).
std::map<uint32_t, IA32::CPUID::Result> s_leaves;

void fakeQuery(IA32::CPUID::Result& registers, uint32_t leaf)
{
    // A leaf that the test did not set answers with a default Result, which is how a processor
    // without that leaf is played.
    auto found = s_leaves.find(leaf);
    registers = found != s_leaves.end() ? found->second : IA32::CPUID::Result();
}

IA32::CPUID::Result regs(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    IA32::CPUID::Result r;
    r.uEAX = a;
    r.uEBX = b;
    r.uECX = c;
    r.uEDX = d;
    return r;
}

// Copies the characters in memory order, the way CPUID packs text into registers: on x86 the first
// character lands in the lowest byte. The argument must have at least four characters.
uint32_t text4(const char* four)
{
    uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

void setVendor(const char* vendor, uint32_t maxStandard)
{
    // CPUID returns the vendor text in the order EBX, EDX, ECX. For "GenuineIntel" that is "Genu",
    // "ineI", "ntel", so the last four characters are passed before the middle ones. The text must
    // be 12 characters long.
    s_leaves[0] = regs(maxStandard, text4(vendor), text4(vendor + 8), text4(vendor + 4));
}

void setBrand(std::string brand)
{
    // The brand text fills three leaves of four registers, 3 * 16 = 48 bytes. Padding with zeros
    // keeps the reads below inside the string and ends the text.
    brand.resize(48, '\0');
    for (uint32_t i = 0; i < 3; ++i)
    {
        const char* p = brand.data() + 16 * i;
        s_leaves[0x80000002u + i] = regs(text4(p), text4(p + 4), text4(p + 8), text4(p + 12));
    }
}

} // namespace

TEST(SystemInfo, AgreesWithProcCpuinfoAndNproc)
{
    ASSERT_TRUE(SystemInfo::init());
    const CpuInfo info = readCpuInfo();

    EXPECT_EQ(SystemInfo::s_uNumberOfProcessingUnits, static_cast<uint32_t>(info.processors));
    if (testsupport::haveTool("nproc"))
    {
        const auto nproc = testsupport::runCommand({"nproc"});
        // nproc counts the units this process may run on, which a CPU affinity mask can reduce, so
        // the detected number may be larger but not smaller.
        EXPECT_GE(SystemInfo::s_uNumberOfProcessingUnits, std::stoul(nproc.output));
    }
    // Some kernels and virtual machines list no core ids; then there is nothing to compare with.
    if (!info.cores.empty())
    {
        EXPECT_EQ(SystemInfo::s_uNumberOfCores, info.cores.size());
    }
    EXPECT_GE(SystemInfo::s_uNumberOfCores, 1u);
    EXPECT_LE(SystemInfo::s_uNumberOfCores, SystemInfo::s_uNumberOfProcessingUnits);
    EXPECT_GE(SystemInfo::s_uNumberOfPackages, 1u);
    EXPECT_GE(SystemInfo::s_uNumberOfCoresPerPackage, 1u);
    EXPECT_GE(SystemInfo::s_uNumberOfUnitsPerCore, 1u);

#if defined(__x86_64__)
    const std::string vendor = info.first.at("vendor_id");
    const uint32_t expectedVendor = vendor == "GenuineIntel" ? 1 : vendor == "AuthenticAMD" ? 2 : 0;
    EXPECT_EQ(SystemInfo::s_uProcessorVendor, expectedVendor);
    // Hypervisors may dress up the model name in /proc/cpuinfo; the brand text is the processor's.
    EXPECT_FALSE(SystemInfo::s_strProcessorName.empty());
    // Some processors pad the brand text with leading spaces, which detection has to strip.
    EXPECT_NE(SystemInfo::s_strProcessorName[0], ' ');
    EXPECT_EQ(SystemInfo::s_uProcessorRevision, std::stoul(info.first.at("stepping")));
    // The kernel reports the model with its extended bits, while the field holds the low four:
    // model 158 is 0x9E and is expected as 14.
    EXPECT_EQ(SystemInfo::s_uProcessorModelNumber, std::stoul(info.first.at("model")) & 0xF);

    // Pairs the kernel's flag names with the detected bits. Linux lists SSE3 as "pni" and 64-bit
    // long mode as "lm".
    const struct
    {
        const char* flag;
        uint32_t mask;
        uint32_t bit;
    } flags[] = {{"mmx", SystemInfo::s_eSIMDSupport, SystemInfo::eSIMD_MMX},
                 {"sse", SystemInfo::s_eSIMDSupport, SystemInfo::eSIMD_SSE},
                 {"sse2", SystemInfo::s_eSIMDSupport, SystemInfo::eSIMD_SSE2},
                 {"pni", SystemInfo::s_eSIMDSupport, SystemInfo::eSIMD_SSE3},
                 {"lm", SystemInfo::s_eProcessorFeatures, SystemInfo::eFeature64Bit},
                 {"nx", SystemInfo::s_eProcessorFeatures, SystemInfo::eFeatureNoExecute}};
    // Checks both directions: a flag the kernel lists must be detected, and one it does not list
    // must not be.
    for (const auto& f : flags)
        EXPECT_EQ((f.mask & f.bit) != 0, hasFlag(info, f.flag)) << f.flag;
    EXPECT_NE(IA32::CPUID::Standard::uMaxCall, 0u);
    // The brand text ends in leaf 0x80000004, so a processor with a name must offer extended
    // leaves up to there.
    EXPECT_GE(IA32::CPUID::Extended::uMaxCall, 0x80000004u);
#endif
}

TEST(SystemInfo, MemoryMatchesProcMeminfo)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t totalKB = 0;
    meminfo >> key >> totalKB;
    ASSERT_EQ(key, "MemTotal:");
    const uint64_t kb = SystemInfo::getTotalPhysicalMemKB();
    // The result may be rounded down to a whole megabyte, so it can fall behind the kernel's
    // figure by up to 1023 KB but must not exceed it.
    EXPECT_LE(kb, totalKB);
    EXPECT_GT(kb + 1024, totalKB);
}

TEST(SystemInfo, MemoryAboveTwoGigabytesCountsWholeMegabytes)
{
    // 4096 MB are 4194304 KB, and the extra 1000 bytes in the next line must vanish. At 1024 MB
    // the finer unit is kept: 2048 more bytes give 1048576 + 2 KB.
    EXPECT_EQ(SystemInfo::memKBFromBytes(4096ull << 20), 4194304u);
    EXPECT_EQ(SystemInfo::memKBFromBytes((4096ull << 20) + 1000), 4194304u);
    EXPECT_EQ(SystemInfo::memKBFromBytes(1024ull << 20), 1048576u);
    EXPECT_EQ(SystemInfo::memKBFromBytes((1024ull << 20) + 2048), 1048578u);
}

TEST(SystemInfo, LanguageFromTheLocaleIdentifier)
{
    const struct
    {
        // The language part before the underscore decides, so "it_CH" counts as Italian and a bare
        // "de" is enough. "C", an empty text and a null pointer all give 5, the same code as
        // "pt_BR".
        const char* locale;
        uint32_t language;
    } cases[] = {{"en_GB", 0}, {"fr_FR.UTF-8", 1}, {"de", 2}, {"ja_JP", 3}, {"es_ES", 4},
                 {"it_CH", 6}, {"pt_BR", 5},       {"C", 5},  {"", 5},      {nullptr, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(SystemInfo::languageOf(c.locale), c.language) << (c.locale ? c.locale : "null");
}

TEST(CPUID, IntelWithoutMultiThreadingKeepsOneUnitAndOneCore)
{
    s_leaves.clear();
    setVendor("GenuineIntel", 4);
    // 0x6F6 reads from the right as stepping 6, model 15, family 6. EBX claims 8 logical units in
    // bits 16 to 23, but these count only together with EDX bit 28.
    s_leaves[1] = regs(0x6F6, 0x00080000, 0x1, (1u << 23) | (1u << 25) | (1u << 26)); // no bit 28
    // Bits 26 to 31 hold the number of cores minus one, so this says 4 cores. It must be ignored
    // too while bit 28 is clear.
    s_leaves[4] = regs(3u << 26, 0, 0, 0);
    s_leaves[0x80000000u] = regs(0x80000004u, 0, 0, 0);
    // Bit 29 announces 64-bit mode and bit 20 no-execute; they become the feature value 2 | 4
    // expected below.
    s_leaves[0x80000001u] = regs(0, 0, 0, (1u << 29) | (1u << 20));
    setBrand("       Intel(R) Core(TM)2 CPU  6600 @ 2.40GHz");

    IA32::Caps caps;
    IA32::getCPUCaps(caps, fakeQuery);
    EXPECT_EQ(caps.uProcessorVendor, 1u);
    EXPECT_EQ(caps.uProcessorType, 3u); // family 6, model 15
    EXPECT_EQ(caps.uProcessorFamilyCode, 6u);
    EXPECT_EQ(caps.uProcessorModelNumber, 15u);
    EXPECT_EQ(caps.uProcessorRevision, 6u);
    // 0x1F without 4 is 0x1B: MMX, SSE, SSE2 and SSE3 are set. The bit 4 comes from bit 30 of the
    // extended leaf, as the AMD test shows, and that is clear here.
    EXPECT_EQ(caps.eSIMDSupport, 0x1Fu & ~4u);
    EXPECT_EQ(caps.eProcessorFeatures, 2u | 4u);
    EXPECT_EQ(caps.uNumberOfUnitsPerCore, 1u);
    EXPECT_EQ(caps.uNumberOfCoresPerPackage, 1u);
    // The leading padding is gone, but the double space inside the name stays.
    EXPECT_EQ(caps.strProcessorName, "Intel(R) Core(TM)2 CPU  6600 @ 2.40GHz");
}

TEST(CPUID, IntelWithMultiThreadingSplitsUnitsOverCores)
{
    s_leaves.clear();
    setVendor("GenuineIntel", 4);
    // Family 15 with 8 logical units and bit 28 set. Leaf 4 gives 3 + 1 = 4 cores, so 8 / 4 = 2
    // units run on each.
    s_leaves[1] = regs(0x0F41, 8u << 16, 0, 1u << 28);
    s_leaves[4] = regs(3u << 26, 0, 0, 0);
    IA32::Caps caps;
    IA32::getCPUCaps(caps, fakeQuery);
    EXPECT_EQ(caps.uProcessorType, 2u); // family 15
    EXPECT_EQ(caps.uNumberOfCoresPerPackage, 4u);
    EXPECT_EQ(caps.uNumberOfUnitsPerCore, 2u);
    EXPECT_EQ(caps.eProcessorFeatures, 1u | 8u);
    EXPECT_EQ(caps.strProcessorName, "<Unkown>"); // no extended leaves
}

TEST(CPUID, AmdCoresFromTheExtendedLeaf)
{
    const struct
    {
        // Bits 12 to 15 give the size of the core id and win if not zero: 3 means 1 << 3 = 8
        // cores. Otherwise the low byte holds the count minus one: 5 means 6 cores, and 0 means
        // one.
        uint32_t ecx;
        uint32_t cores;
    } cases[] = {{3u << 12, 8}, {0x05, 6}, {0, 1}};
    for (const auto& c : cases)
    {
        s_leaves.clear();
        setVendor("AuthenticAMD", 1);
        s_leaves[1] = regs(0x0F00, 0, 0, 0);
        s_leaves[0x80000000u] = regs(0x80000008u, 0, 0, 0);
        // Bit 30 alone must produce the SIMD value 4, and nothing from the empty feature words of
        // leaf 1.
        s_leaves[0x80000001u] = regs(0, 0, 0, 1u << 30);
        s_leaves[0x80000008u] = regs(0, 0, c.ecx, 0);
        IA32::Caps caps;
        IA32::getCPUCaps(caps, fakeQuery);
        EXPECT_EQ(caps.uProcessorVendor, 2u);
        EXPECT_EQ(caps.uProcessorType, 5u);
        EXPECT_EQ(caps.eSIMDSupport, 4u);
        EXPECT_EQ(caps.uNumberOfCoresPerPackage, c.cores);
        // The feature bit 8 stands for more than one core, so the last case must leave it clear.
        EXPECT_EQ((caps.eProcessorFeatures & 8u) != 0, c.cores > 1);
        EXPECT_EQ(caps.uNumberOfUnitsPerCore, 1u);
    }
}

TEST(CPUID, OtherVendorsAndNoAnswerAtAll)
{
    const struct
    {
        const char* vendor;
        // A vendor text that is not recognised gives code 0, as the last entry shows.
        uint32_t code;
    } cases[] = {{"CyrixInstead", 5}, {"GenuineTMx86", 6}, {"HygonGenuine", 0}};
    for (const auto& c : cases)
    {
        s_leaves.clear();
        setVendor(c.vendor, 1);
        IA32::Caps caps;
        IA32::getCPUCaps(caps, fakeQuery);
        EXPECT_EQ(caps.uProcessorVendor, c.code) << c.vendor;
    }

    // With an empty table even leaf 0 answers nothing. The counts must still be 1, not 0, and the
    // name falls back to a fixed text.
    s_leaves.clear();
    IA32::Caps caps;
    IA32::getCPUCaps(caps, fakeQuery);
    EXPECT_EQ(caps.uProcessorVendor, 0u);
    EXPECT_EQ(caps.eSIMDSupport, 0u);
    EXPECT_EQ(caps.uNumberOfCoresPerPackage, 1u);
    EXPECT_EQ(caps.uNumberOfUnitsPerCore, 1u);
    EXPECT_EQ(caps.strProcessorName, "<Unkown>");
}
