// Start-up and shutdown of the foundation library, once per process on the main thread, before
// any other library starts and after every other has stopped.
#pragma once

#include <cstdint>

namespace QV::GP
{

class Lib
{
public:
    // The caller's version and flavour must be those it was built against; a mismatch or a second
    // init is an assertion failure. False when a start step fails (the library is stopped again).
    static bool init(int32_t version, int32_t flavour);
    static void deInit();
    // Every library checks the foundation it was built against this way too.
    static void checkVersionAndFlavour(int32_t version, int32_t flavour);
    static int32_t getCompiledVersion() { return s_iCompiledVersion; }
    static int32_t getCompiledFlavour() { return s_iCompiledFlavour; }
    static bool isInitialized() { return s_bInitialized; }

private:
    static bool s_bInitialized;
    static constexpr int32_t s_iCompiledVersion = 0x01050001;
    static constexpr int32_t s_iCompiledFlavour = 69;
};

} // namespace QV::GP
