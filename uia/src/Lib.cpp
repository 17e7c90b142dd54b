#include "uia/src/Lib.h"

#include "gp/src/Assertion.h"
#include "gp/src/Common/Init_GP.h"
#include "uia/src/AsyncEventTargetImpl.h"
#include "uia/src/CursorManager.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/draw/Font.h"
#include "uia/src/Keys.h"
#include "uia/src/Menu.h"
#include "uia/src/Window.h"

#include <openssl/conf.h>
#include <openssl/crypto.h>

namespace QV::UIA
{

bool Lib::s_bInitialized = false;

void Lib::checkVersionAndFlavour(int32_t version, int32_t flavour)
{
    if (version != getCompiledVersion())
        GP::Assertion::DoFail("uia/src/Lib", __LINE__, "library version mismatch");
    if ((flavour & 0xFFFF) != getCompiledFlavour())
        GP::Assertion::DoFail("uia/src/Lib", __LINE__, "library flavour mismatch");
    if ((static_cast<uint32_t>(flavour) >> 16) != 0)
        GP::Assertion::DoFail("uia/src/Lib", __LINE__, "unknown library flavour bits");
}

bool Lib::tryInit()
{
    return DETAIL::Keys::init() && HMenu::globalInit() && DeviceContext::globalInit() && Font::globalInit() &&
           Window::globalInit() && CursorManager::init() && AsyncEventTargetImpl::init();
}

bool Lib::init(int32_t version, int32_t flavour)
{
    GP::Lib::checkVersionAndFlavour(0x01050001, 69);
    checkVersionAndFlavour(version, flavour);
    if (!tryInit())
    {
        deInit();
        return false;
    }
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    AsyncEventTargetImpl::deInit();
    CursorManager::deInit();
    Window::globalDeinit();
    Font::globalDeinit();
    DeviceContext::globalDeinit();
    HMenu::globalDeinit();
    DETAIL::Keys::deInit();
    deInitSSL();
    s_bInitialized = false;
}

void Lib::deInitSSL()
{
    // The older releases' engine, error-string, table and extra-data clean-ups are done by the
    // library's own exit handler now; a full OPENSSL_cleanup could not be undone, and the
    // sockets of a framework started again need the library.
    OPENSSL_thread_stop();
    CONF_modules_unload(1);
}

} // namespace QV::UIA
