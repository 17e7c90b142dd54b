// The toolkit's library object: start-up checks and shutdown of the class registries.
#pragma once

#include <cstdint>

namespace QV::KGL
{

class Lib
{
public:
    // Toolkit version numbers, as getCompiledVersion gives them; selects the writers' layouts.
    enum eWriteVersion : uint32_t
    {
        eWriteVersion_3_0_0 = 0x3000000,
        eWriteVersion_3_0_4 = 0x3000004,
        eWriteVersionNewest = 0x7FFFF000,
    };

    // Main thread, once at start-up, before any window exists. A second call or a caller built
    // against another toolkit ends the program through the assertion service.
    static bool init(int32_t version, int32_t flavour);
    // Empties the form and control class registries and releases the region support.
    static void deInit();
    static void checkVersionAndFlavour(int32_t version, int32_t flavour);
    static int32_t getCompiledVersion() { return 0x3040000; }
    static int32_t getCompiledFlavour() { return 69; }
    static bool isInitialized() { return s_bInitialized; }

    static eWriteVersion getWriteVersion() { return s_eWriteVersion; }
    static void setWriteVersion(eWriteVersion version) { s_eWriteVersion = version; }

private:
    static bool s_bInitialized;
    static eWriteVersion s_eWriteVersion;
};

} // namespace QV::KGL
