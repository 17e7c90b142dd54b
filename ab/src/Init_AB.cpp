/*
 * Starts and stops the library together with the signal-processing library beneath it. The version
 * checks run before anything is started, and s_bInitialized records the outcome.
 */
#include "ab/src/Init_AB.h"

#include "dsp/src/Lib.h"
#include "gp/src/Assertion.h"
#include "gp/src/Common/Init_GP.h"

namespace QV::AB
{

bool Lib::s_bInitialized = false;

namespace
{
void fail(int line, const char* message)
{
    GP::Assertion::DoFail("ab/src/Init_AB", line, message);
}
} // namespace

void Lib::checkVersionAndFlavour(int version, int flavour)
{
    if (version != s_iCompiledVersion)
        fail(99, "audio host library version mismatch");
    // The low 16 bits carry the flavour and the high 16 must be zero: 0x00010045 passes this test,
    // as 0x45 is 69, but fails the next.
    if ((flavour & 0xFFFF) != s_iCompiledFlavour)
        fail(102, "audio host library flavour mismatch");
    if ((static_cast<unsigned int>(flavour) >> 16) != 0)
        fail(105, "audio host library flavour mismatch");
}

bool Lib::init(int version, int flavour)
{
    if (s_bInitialized)
        fail(48, "audio host library initialised twice");
    GP::Lib::checkVersionAndFlavour(0x01050001, 69);
    DSP::Lib::checkVersionAndFlavour(0x01000000, 69);
    checkVersionAndFlavour(version, flavour);
    try
    {
        // An exception from here is turned into a false return, after a deInit of the same
        // library.
        DSP::Lib::init(0x01000000, 69);
    }
    catch (...)
    {
        DSP::Lib::deInit();
        s_bInitialized = false;
        return false;
    }
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    DSP::Lib::deInit();
    s_bInitialized = false;
}

} // namespace QV::AB
