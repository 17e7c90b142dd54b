#include "gp/src/Common/Init_GP.h"

#include "gp/src/Assertion.h"

namespace QV::GP
{

bool Lib::s_bInitialized = false;

void Lib::checkVersionAndFlavour(int32_t version, int32_t flavour)
{
    // Three separate tests, so that the report says which one failed.
    if (version != s_iCompiledVersion)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "library version mismatch");
    if ((flavour & 0xFFFF) != s_iCompiledFlavour)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "library flavour mismatch");
    if ((static_cast<uint32_t>(flavour) >> 16) != 0)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "unknown library flavour bits");
}

} // namespace QV::GP
