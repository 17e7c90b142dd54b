// Start-up of the audio host library: checks the caller was built against this library and the
// libraries it builds on, and starts the signal-processing library whose converter it uses.
#pragma once

namespace QV::AB
{

// Main thread, once at start-up and once at shutdown.
class Lib
{
public:
    static constexpr int s_iCompiledVersion = 0x02010000;
    static constexpr int s_iCompiledFlavour = 69;

    static int getCompiledVersion() { return s_iCompiledVersion; }
    static int getCompiledFlavour() { return s_iCompiledFlavour; }
    static bool isInitialized() { return s_bInitialized; }

    // A mismatch fails an assertion (which ends the program).
    static void checkVersionAndFlavour(int version, int flavour);
    // A second init fails an assertion. False when the signal-processing library cannot start.
    static bool init(int version, int flavour);
    static void deInit();

private:
    static bool s_bInitialized;
};

} // namespace QV::AB
