/*
 * Forwards settings calls to one process-wide implementation object that init() creates and
 * deInit() destroys. While there is no such object, a get copies the default into the result and
 * answers false, and a change answers false without doing anything. init() and deInit() replace
 * the shared pointer without a lock, so callers must keep them from overlapping other calls.
 */
#include "gp/src/Registry.h"

#include "gp/src/RegistryImpl.h"

#include <string>

namespace QV::GP
{

DETAIL::IRegistryImpl* Registry::s_pImpl = nullptr;

// The object is kept even if it could not open the domain; it then refuses later calls itself, so
// the answer stays true.
bool Registry::init(const char* key, const char* applicationName)
{
    // Without this a second init() would overwrite the pointer and leak the old object.
    deInit();
    std::string domain = applicationName != nullptr && *applicationName != '\0'
                             ? std::string("com.orvane-labs.") + applicationName
                             : std::string(key != nullptr ? key : "");
    auto* impl = new DETAIL::CFRegistryImpl();
    impl->init(domain.c_str());
    s_pImpl = impl;
    return true;
}

bool Registry::deInit()
{
    if (s_pImpl != nullptr)
    {
        s_pImpl->flush();
        delete s_pImpl;
        s_pImpl = nullptr;
    }
    return true;
}

// The old domain is closed before the new name is checked, so a refused name leaves the registry
// closed, not on the old domain.
bool Registry::changeKey(const char* domain)
{
    // The interface has no init(), so the concrete class is needed; the cast gives null while the
    // registry is closed.
    auto* impl = dynamic_cast<DETAIL::CFRegistryImpl*>(s_pImpl);
    return impl != nullptr && impl->init(domain);
}

bool Registry::get(const char* key, const std::string& def, std::string& value, eGetMode mode)
{
    if (s_pImpl == nullptr)
    {
        value = def;
        return false;
    }
    return s_pImpl->get(key, def, value, mode);
}

bool Registry::get(const char* key, int def, int& value, eGetMode mode)
{
    if (s_pImpl == nullptr)
    {
        value = def;
        return false;
    }
    return s_pImpl->get(key, def, value, mode);
}

bool Registry::get(const char* key, unsigned int def, unsigned int& value, eGetMode mode)
{
    if (s_pImpl == nullptr)
    {
        value = def;
        return false;
    }
    return s_pImpl->get(key, def, value, mode);
}

bool Registry::get(const char* key, float def, float& value, eGetMode mode)
{
    if (s_pImpl == nullptr)
    {
        value = def;
        return false;
    }
    return s_pImpl->get(key, def, value, mode);
}

bool Registry::set(const char* key, const std::string& value, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->set(key, value, mode);
}

bool Registry::set(const char* key, int value, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->set(key, value, mode);
}

bool Registry::set(const char* key, unsigned int value, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->set(key, value, mode);
}

bool Registry::set(const char* key, float value, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->set(key, value, mode);
}

bool Registry::remove(const char* key, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->remove(key, mode);
}

bool Registry::removeSubKey(const char* key, eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->removeSubKey(key, mode);
}

bool Registry::removeAll(eSetMode mode)
{
    return s_pImpl != nullptr && s_pImpl->removeAll(mode);
}

bool Registry::flush()
{
    return s_pImpl != nullptr && s_pImpl->flush();
}

} // namespace QV::GP
