/*
 * Copies one scalar into all four lanes of each shared vector when init is called.
 */
#include "dsp/src/SIMDVars.h"

namespace QV::DSP
{

SIMDVars::Vector SIMDVars::s_SIMDVars[6] = {};

int SIMDVars::init()
{
    const float values[6] = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    for (int i = 0; i < 6; ++i)
        for (float& f : s_SIMDVars[i].f)
            f = values[i];
    return 0;
}

} // namespace QV::DSP
