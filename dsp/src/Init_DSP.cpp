#include "dsp/src/Lib.h"

#include "dsp/src/SIMDVars.h"
#include "gp/src/Assertion.h"
#include "gp/src/Common/Init_GP.h"

namespace QV::DSP
{

namespace
{

// Failures name this source and a fixed line per check, so reports stay comparable.
const char* const c_pSource = "dsp/src/Init_DSP";

void fail(int iLine, const char* pMessage)
{
    QV::GP::Assertion::DoFail(c_pSource, iLine, pMessage);
}

} // namespace

bool Lib::s_bInitialized = false;

void Lib::checkVersionAndFlavour(int iVersion, int iFlavour)
{
    if (iVersion != s_iCompiledVersion)
        fail(96, "DSP library version mismatch");
    if ((iFlavour & 0xFFFF) != s_iCompiledFlavour)
        fail(99, "DSP library flavour mismatch");
    if ((static_cast<unsigned>(iFlavour) >> 16) != 0)
        fail(102, "unknown DSP library flavour bits");
}

bool Lib::init(int iVersion, int iFlavour)
{
    if (s_bInitialized)
        fail(56, "DSP library started twice");
    // The foundation this library was built against.
    QV::GP::Lib::checkVersionAndFlavour(0x1050001, 69);
    checkVersionAndFlavour(iVersion, iFlavour);
    SIMDVars::init();
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    s_bInitialized = false;
}

} // namespace QV::DSP
