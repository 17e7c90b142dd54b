/*
 * Starts and stops the toolkit. init checks the versions of the libraries beneath and of the
 * caller before it sets up region support, and raises s_bInitialized last; deInit empties the
 * class registries in any case but releases region support only after a successful init.
 */
#include "kgl/src/Lib_KGL.h"

#include "gp/src/Assertion.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/Lib.h"

namespace QV::KGL
{

bool Lib::s_bInitialized = false;
Lib::eWriteVersion Lib::s_eWriteVersion = Lib::eWriteVersionNewest;

void Lib::checkVersionAndFlavour(int32_t version, int32_t flavour)
{
    if (version != getCompiledVersion())
        QV::GP::Assertion::DoFail("kgl/src/Lib_KGL", __LINE__, nullptr);
    // The low 16 bits must be the flavour and the high 16 bits zero: 69 passes both tests, while
    // 0x10045 passes this one and fails the next.
    if ((flavour & 0xFFFF) != getCompiledFlavour())
        QV::GP::Assertion::DoFail("kgl/src/Lib_KGL", __LINE__, nullptr);
    if ((static_cast<uint32_t>(flavour) >> 16) != 0)
        QV::GP::Assertion::DoFail("kgl/src/Lib_KGL", __LINE__, nullptr);
}

bool Lib::init(int32_t version, int32_t flavour)
{
    if (s_bInitialized)
        QV::GP::Assertion::DoFail("kgl/src/Lib_KGL", __LINE__, nullptr);
    QV::GP::Lib::checkVersionAndFlavour(0x1050001, 69);
    QV::UIA::Lib::checkVersionAndFlavour(0x2040000, 69);
    checkVersionAndFlavour(version, flavour);
    if (!QV::GP::Region::init())
    {
        // Nothing can draw without region support: leave the toolkit empty and uninitialised.
        Form::unregisterAllFormClasses();
        Control::unregisterAllControlClasses();
        return false;
    }
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    Form::unregisterAllFormClasses();
    Control::unregisterAllControlClasses();
    if (s_bInitialized)
        QV::GP::Region::deInit();
    s_bInitialized = false;
}

} // namespace QV::KGL
