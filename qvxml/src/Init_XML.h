// Starts and stops the XML library once per process, on the main thread.
#pragma once

#include <cstdint>

namespace QV::XML
{

class Lib
{
public:
    // The caller's version and flavour must be those it was built against; a mismatch or a second
    // init is an assertion failure.
    static bool init(int32_t version, int32_t flavour);
    static void deInit();
    static int32_t getCompiledVersion() { return s_iCompiledVersion; }
    static int32_t getCompiledFlavour() { return s_iCompiledFlavour; }
    static void checkVersionAndFlavour(int32_t version, int32_t flavour);

private:
    static bool s_bInitialized;
    static const int32_t s_iCompiledVersion = 0x1000002;
    static const int32_t s_iCompiledFlavour = 69;
};

} // namespace QV::XML
