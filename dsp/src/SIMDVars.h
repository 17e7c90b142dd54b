// Shared vector constants of the DSP library.
#pragma once

namespace QV::DSP
{

class SIMDVars
{
public:
    struct alignas(16) Vector
    {
        float f[4];
    };
    // 0.0, 0.5, 1.0, 2.0, 3.0 and 4.0 in all four lanes; zero until init.
    static Vector s_SIMDVars[6];

    static int init();
};

} // namespace QV::DSP
