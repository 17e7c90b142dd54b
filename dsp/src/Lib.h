// Start-up of the DSP library: checks that a client was built against this library and
// sets up the shared vector constants. The exponent table needs no start-up.
#pragma once

namespace QV::DSP
{

class Lib
{
public:
    static constexpr int s_iCompiledVersion = 0x1000000;
    static constexpr int s_iCompiledFlavour = 69;

    static int getCompiledVersion() { return s_iCompiledVersion; }
    static int getCompiledFlavour() { return s_iCompiledFlavour; }
    static bool isInitialized() { return s_bInitialized; }

    // A mismatch fails an assertion (which ends the program).
    static void checkVersionAndFlavour(int iVersion, int iFlavour);
    static bool init(int iVersion, int iFlavour);
    static void deInit();

private:
    static bool s_bInitialized;
};

} // namespace QV::DSP
