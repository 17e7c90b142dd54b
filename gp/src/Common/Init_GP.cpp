/*
 * Starts and stops the foundation's static parts in a fixed order. init checks the caller's
 * version and flavour before it starts a part, and sets s_bInitialized only after the last one has
 * started; deInit clears it after the last one has stopped.
 */
#include "gp/src/Common/Init_GP.h"

#include "gp/src/Assertion.h"
#include "gp/src/Common/CommonAllocator.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"
#include "gp/src/SystemInfo.h"
#include "gp/src/Thread.h"
#include "gp/src/VolumeManager.h"

namespace QV::GP
{

bool Lib::s_bInitialized = false;

bool Lib::init(int32_t version, int32_t flavour)
{
    if (s_bInitialized)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "foundation library started twice");
    checkVersionAndFlavour(version, flavour);
    SystemInfo::init();
    if (!CommonAllocator::init() || !CriticalSection::staticInit() || !Thread::staticInit())
    {
        // Also calls deInit on parts whose start was not reached, such as FileTypeManager, so each
        // must accept that.
        deInit();
        return false;
    }
    FileTypeManager::init();
    VolumeManager::init();
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    // The registry is started by the application, but stopped here, last of its users.
    Registry::deInit();
    FileTypeManager::deInit();
    VolumeManager::deInit();
    Thread::staticDeInit();
    CriticalSection::staticDeInit();
    CommonAllocator::deInit();
    SystemInfo::deInit();
    s_bInitialized = false;
}

void Lib::checkVersionAndFlavour(int32_t version, int32_t flavour)
{
    // Three separate tests, so that the report says which one failed.
    if (version != s_iCompiledVersion)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "library version mismatch");
    // The low 16 bits hold the flavour: 0x00010045 passes here, as 0x45 is 69, but fails the next
    // test because its upper half is 1.
    if ((flavour & 0xFFFF) != s_iCompiledFlavour)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "library flavour mismatch");
    if ((static_cast<uint32_t>(flavour) >> 16) != 0)
        Assertion::DoFail("gp/src/Common/Init_GP", __LINE__, "unknown library flavour bits");
}

} // namespace QV::GP
