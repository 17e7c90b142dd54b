// Start-up and shutdown of the framework library, on the main thread after the foundation's.
#pragma once

#include <cstdint>

namespace QV::UIA
{

class Lib
{
public:
    // The caller's version and flavour must be this library's (an assertion failure otherwise).
    // False when a start step fails; the library is stopped again then.
    static bool init(int32_t version, int32_t flavour);
    static void deInit();
    static bool tryInit();
    static void checkVersionAndFlavour(int32_t version, int32_t flavour);
    static int32_t getCompiledVersion() { return 0x02040000; }
    static int32_t getCompiledFlavour() { return 69; }
    static bool isInitialized() { return s_bInitialized; }
    // Releases what the TLS library keeps for the process: the calling thread's error state and
    // the loaded configuration modules; the library frees the rest itself at exit. The library
    // stays usable, so the framework can be started again.
    static void deInitSSL();

private:
    static bool s_bInitialized;
};

} // namespace QV::UIA
